#pragma once

#include <QProcessEnvironment>
#include <QString>

// Whether a window can be shown, asked before the window runtime starts: Qt ends the
// process (or worse) when the display it is told to use cannot be opened, as with a
// DISPLAY that a service inherited from a session long gone. The platform rule that the
// programs and the card library share (platform/PlataformaQt.h) asks it. It runs in the
// calling process and starts no other; it needs no X or Wayland library.

// What was found: a display that takes a connection, or why none does.
struct Pantalla {
  bool x = false;        // the X server that DISPLAY names accepts this program
  bool wayland = false;  // the Wayland compositor of WAYLAND_DISPLAY answers this program
  QString motivoX;       // without x: why, naming the display
  QString motivoWayland; // without wayland: why, naming the socket
  QString motivo;        // with neither: why, naming what was tried
};

// How long an X server or a Wayland compositor may take to accept or refuse the connection;
// past it the display counts as one that cannot be opened.
constexpr int kPlazoPantallaSegundos = 3;

// Tries the X display (its connection setup, with the cookie of the Xauthority file) and the
// Wayland compositor (a round trip) that the environment names, each within
// kPlazoPantallaSegundos.
Pantalla BuscaPantalla(const QProcessEnvironment& entorno = QProcessEnvironment::systemEnvironment());
