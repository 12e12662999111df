#pragma once

#include <QtGlobal>

struct RtError;

// What the lock database meets while a request runs, told to the request the moment it
// happens: the request's outcome is made of these facts, never of counters or last errors
// compared afterwards. A request installs its listener (EscuchaBD) for its own duration;
// with none installed the facts go nowhere.
class OyenteBD {
 public:
  virtual ~OyenteBD() = default;
  // A statement found the server gone: the step it served failed, whatever a reconnection
  // does for the steps after it.
  virtual void ConexionPerdida(const RtError& e) = 0;
  // The connection could not be restored: the program's action for a lost database ran.
  virtual void BaseDatosAbandonada() = 0;
  // An operation-log row did not go in. incierta: its write met the server gone once sent,
  // so it may be in all the same.
  virtual void FilaLogFallida(const RtError& e, bool incierta) = 0;
  // The stay (its row, its nights and what shared its transaction) went in whole.
  virtual void EstanciaGuardada() = 0;
  // The stay did not go in, and why. incierta: its COMMIT met the server gone once sent, so
  // it may be in all the same.
  virtual void EstanciaFallida(const RtError& e, bool incierta) = 0;
};

// Installs a listener for this apartment while the object lives (the one before it is
// put back after).
class EscuchaBD final {
 public:
  explicit EscuchaBD(OyenteBD& oyente);
  ~EscuchaBD();
  Q_DISABLE_COPY_MOVE(EscuchaBD)

 private:
  OyenteBD* anterior_;
};

// For the database layer: tells the listener installed, if any.
void AvisaConexionPerdida(const RtError& e);
void AvisaBaseDatosAbandonada();
void AvisaFilaLogFallida(const RtError& e, bool incierta);
void AvisaEstanciaGuardada();
void AvisaEstanciaFallida(const RtError& e, bool incierta);
