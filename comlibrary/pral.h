#pragma once

#include <QObject>
#include <QtGlobal>

#include <functional>

class QTimer;

// The library's hidden host window: what stands in for the interface program's main window
// where the shared card code needs one. It is never shown and holds no widget, because a
// host may have no display and the library then makes only a QCoreApplication; so it is a
// plain object with the two controls the shared code uses. There is one per host thread,
// made by the first use in that thread and kept until the thread ends.

// The serial-port control: the library never opens it, it only holds the MSR100 encoder's
// port number.
class MSComm {
 public:
  // The number a new control holds, used while the encoder-port setting is not above 0.
  static constexpr qint16 PuertoInicial = 1;
  qint16 CommPort() const { return puerto_; }
  void setCommPort(qint16 puerto) { puerto_ = puerto; }

 private:
  qint16 puerto_ = PuertoInicial;
};

class pral final : public QObject {
 public:
  pral();
  ~pral() override;
  Q_DISABLE_COPY_MOVE(pral)

  MSComm MSComm1;
  // The pause timer: disabled, 350 ms, one tick each time Pausa starts it.
  QTimer* TimerPausa;
};

// The calling thread's window, made on first use.
pral& Pral();
// Whether the calling thread has made its window.
bool PralCargado();
// Unloads the calling thread's window; the next use makes a new one (tests).
void DescargaPral();

// Installs the seams through which the shared code reaches the library's host: the pause
// timer and the MSR100's port live in the thread's window, and where the interface program
// would end the process (the operator stopping after a failed log write, a lost database
// connection that cannot be restored) the library asks for its close-all routine instead.
// The seams are the process's: installed once, each reaches the calling thread's window.
void InstalaHostLibreria(std::function<void()> cierraTodo);

// Run as each host call ends: when the call asked to end, the card operation has made no
// further card and the databases are closed now, when nothing uses them any more; the host
// goes on. Never raises.
void TrasLlamadaLibreria();

// The same, as a guard for the whole call (it runs when the call ends either way).
struct CierreTrasLlamada {
  CierreTrasLlamada() = default;
  ~CierreTrasLlamada() { TrasLlamadaLibreria(); }
  Q_DISABLE_COPY_MOVE(CierreTrasLlamada)
};
