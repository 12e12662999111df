#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

// Whether the X server of a display admits this program, asked in this process and within a
// deadline the way Qt's X platform will ask it: the connection the X client library makes
// for the display name, then the X connection setup with the cookie of the Xauthority file.
// Nothing runs in a child process: in a host with other threads, a child may only call what
// is safe after a fork, and the X client library is not.

// An X display name, "[protocol/][host]:number[.screen]", as the X client library reads it.
struct NombrePantallaX {
  QByteArray protocolo;  // "" when none is named
  QByteArray host;       // "" or "unix": this machine's local socket
  int numero = 0;
  int pantalla = 0;      // the screen
};
std::optional<NombrePantallaX> LeeNombrePantallaX(const QByteArray& nombre);

// Why the X server of display `nombre` does not admit this program within plazoSegundos (with
// the cookie of the Xauthority file that `entorno` names), "" when it does.
QString FalloPantallaX(const QByteArray& nombre, const QProcessEnvironment& entorno, int plazoSegundos);
