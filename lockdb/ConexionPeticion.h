#pragma once

#include <QtGlobal>

struct RtError;

// Whether a request that went wrong lost the lock database on the way, whichever step met
// it: a read that could not restore its connection, a write, a transaction or a card's
// serial that met the server gone without trying it again, or a later step that found no
// database open. A lost database answers the request with one status (27), and the
// program's action for a lost connection (the interface program ends once the request is
// answered) runs once, when nothing has run it yet.
class ConexionPeticion final {
 public:
  // Taken as the request starts.
  ConexionPeticion();
  Q_DISABLE_COPY_MOVE(ConexionPeticion)

  // After a failure (the error that decided it, or none): true when the database is lost.
  // Nothing is asked of the server when a step of the request already found it gone; else
  // on a server the open database's connections are tried, and opened again where they can
  // be (an error that says the database is gone counts as lost even when they can). A
  // database closed on purpose (the library after a cancelled set-up) is not lost.
  bool Perdida(const RtError* motivo = nullptr) const;

 private:
  quint64 perdidasAlEmpezar_;
};

// Whether an error says the database is not there: error 0 or 91 (no object, no database
// open), or the server's own word for a lost connection.
bool ErrorDeBaseDatosPerdida(const RtError& e);
