#pragma once

#include <QString>

// SQL script files run with the mysql client on the site's lock database (the settings'
// server, port, database and user; the root account and its password with comoRoot). The
// client is started with an argument vector, never through a shell; the password goes in
// a private options file, never on the command line; the wait is bounded and the exit
// status checked. Each raises RtError (source origen) on any failure.

// The mysql client program (tests point it elsewhere) and the longest it may run; an
// empty program and a limit of 0 put back the defaults.
void FijaClienteMySQL(const QString& programa, int esperaMaximaMs);

// Runs the script file.
void CorreScriptMySQL(const QString& fichero, bool comoRoot, const QString& origen);
// Runs a script file kept enciphered: deciphered in memory and fed to the client through
// its standard input, never written to disk in clear.
void CorreScriptCifradoMySQL(const QString& fichero, bool comoRoot, const QString& origen);
