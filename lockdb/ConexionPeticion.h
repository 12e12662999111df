#pragma once

struct RtError;

// Whether a request lost the lock database on the way is told by its steps as they meet it
// (OyenteBD.h); these are what the request asks itself at its end. A lost database answers
// the request with one status (27), and the program's action for a lost connection (the
// interface program ends once the request is answered) runs once, when nothing has run it
// yet.

// Whether an error says the database is not there: error 0 or 91 (no object, no database
// open), or the server's own word for a lost connection.
bool ErrorDeBaseDatosPerdida(const RtError& e);

// After a request that failed or met the server gone, on a server whose database the
// program has open: whether its connections answer (a lost one is opened again where it
// can be). One that cannot is a connection lost for good: the program's action for it runs
// (ConexionBDPerdida, which tells the request) and the answer is false. True on a file
// database, and for a database the program closed itself or never opened: there is no
// connection to lose.
bool ServidorResponde();
