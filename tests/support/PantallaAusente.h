#pragma once

#include <QtGlobal>
#include <QProcessEnvironment>
#include <QString>

#include <memory>
#include <string>
#include <vector>

// A display name (":N") that no X server of this machine answers, as a DISPLAY that a
// service inherited from a session long gone: no socket of that number, in the file system
// or the abstract namespace, and nothing on the X port of the loopback. Empty when every
// number tried is in use.
QString PantallaAusente();

// One display a program is given and cannot open.
struct PantallaQueNoAbre {
  std::string nombre;  // what the row shows
  QString display;     // DISPLAY; empty: none at all
  QString motivo;      // why the programs' display check finds no display, its whole text
  // The environment with this display alone: no platform chosen, no Wayland compositor.
  QProcessEnvironment Entorno(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;
};

// The table of displays that cannot be opened, one for the display tests of every program
// and of the card library's host: none named, one that is not there, and X server stand-ins
// that close the connection, refuse it with an X reply ("No protocol specified") or take it
// and never answer (the check's deadline), each over TCP on the loopback and over a local X
// socket. The stand-ins run on a thread of the test process while the table lives; each
// takes a display number that it holds itself (bound in the abstract namespace, on the
// loopback, and in /tmp/.X11-unix where that folder can be written), past the numbers
// PantallaAusente gives, so a real X server of the machine and other test runs are left alone.
class PantallasQueNoAbren final {
 public:
  PantallasQueNoAbren();
  ~PantallasQueNoAbren();
  Q_DISABLE_COPY_MOVE(PantallasQueNoAbren)

  const std::vector<PantallaQueNoAbre>& Filas() const { return filas_; }
  // The other side of the check: a stand-in on a local socket that accepts the connection
  // (a server of one screen), whose display counts as one that opens.
  QString QueAbre() const { return abre_; }
  // Why a stand-in could not be set up; "" when all are.
  QString Error() const { return error_; }

 private:
  class Servidores;
  std::unique_ptr<Servidores> servidores_;
  std::vector<PantallaQueNoAbre> filas_;
  QString abre_;
  QString error_;
};
