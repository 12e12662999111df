#pragma once

#include "tests/support/PantallaAusente.h"
#include "tests/support/WaylandFalso.h"
#include "tests/support/XvfbPrueba.h"

#include <QtGlobal>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// The display states a program or the card library's host may be started in, for the tables
// of platforms: in each, the X display and the Wayland compositor that the environment names
// behave alike. None named; named and not there; refusing the connection; taking it and never
// answering; working (a real X server of the test's own, Xvfb, and a compositor stand-in
// that answers the first round trip).
enum class EstadoPantalla { Ninguna, Muerta, Rechaza, Calla, Funciona };

inline constexpr struct {
  EstadoPantalla estado;
  const char* nombre;
} kEstadosPantalla[] = {
    {EstadoPantalla::Ninguna, "no display"},
    {EstadoPantalla::Muerta, "a display that is not there"},
    {EstadoPantalla::Rechaza, "a display that refuses the program"},
    {EstadoPantalla::Calla, "a display that never answers"},
    {EstadoPantalla::Funciona, "a working display"},
};

// One platform name a program or the host may be given, and what the platform rule makes of
// it: whether a window platform starts in each state (in kEstadosPantalla's order), and what
// the one line on standard error says otherwise (its part after "names no platform that can
// start here (").
struct FilaPlataforma {
  const char* nombre;
  const char* plataforma;  // QT_QPA_PLATFORM; "" for none
  bool arranca[5];
  const char* motivo;      // the line's reason starts so; "" when no line is ever said
  const char* motivoFunciona = nullptr;  // in the working state, when it has one of its own
};

// The table: Qt's X platform (with options, in lists), Qt's Wayland platforms (not installed
// here; wayland-egl as a plugin whose EGL integration is missing, one that loads and creates
// no platform), platforms that open a device of the machine, an unknown name, and none.
inline constexpr FilaPlataforma kFilasPlataforma[] = {
    {"offscreen", "offscreen", {true, true, true, true, true}, ""},
    {"xcb", "xcb", {false, false, false, false, true}, "xcb: "},
    {"xcb with an option", "xcb:foo=1", {false, false, false, false, true}, "xcb: "},
    {"xcb, else offscreen", "xcb;offscreen", {true, true, true, true, true}, ""},
    {"wayland, else xcb", "wayland;xcb", {false, false, false, false, true}, "wayland: "},
    {"wayland", "wayland", {false, false, false, false, false}, "wayland: "},
    {"wayland-egl without its EGL integration", "wayland-egl", {false, false, false, false, false}, "wayland-egl: ",
     "wayland-egl: its plugin cannot be loaded: "},
    {"wayland-egl without its EGL integration, else offscreen", "wayland-egl;offscreen",
     {true, true, true, true, true}, ""},
    {"a plugin that creates no platform", "wayland-vacia", {false, false, false, false, true}, "wayland-vacia: "},
    {"eglfs", "eglfs", {false, false, false, false, false}, "eglfs: whether it opens cannot be checked"},
    {"minimalegl", "minimalegl", {false, false, false, false, false}, "minimalegl: whether it opens cannot be checked"},
    {"an unknown name", "nosuch", {false, false, false, false, false}, "nosuch: no such platform plugin"},
    {"none named", "", {false, false, false, false, true}, ""},
};

class EstadosPantalla final {
 public:
  EstadosPantalla();
  ~EstadosPantalla();
  Q_DISABLE_COPY_MOVE(EstadosPantalla)

  // Why a state could not be set up; "" when all are.
  const QString& Error() const { return error_; }
  // The environment of a program started in that state, with that platform named ("" for
  // none) and the test's platform plugins in its plugin path; its runtime folder the test's.
  QProcessEnvironment Entorno(EstadoPantalla estado, const QString& plataforma,
                              QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;
  // The line a program or host says when the platform named cannot start in that state must
  // begin with this reason ("" when it says none).
  QString Motivo(const FilaPlataforma& fila, EstadoPantalla estado) const;
  // The whole line that begins so: "QT_QPA_PLATFORM=<platform> names no platform that can
  // start here (<reason>" ("" when none is said).
  QString Linea(const FilaPlataforma& fila, EstadoPantalla estado) const;

 private:
  PantallasQueNoAbren x_;
  std::unique_ptr<XvfbPrueba> xvfb_;
  QTemporaryDir ejecucion_;  // XDG_RUNTIME_DIR: the compositor stand-ins' sockets
  std::unique_ptr<WaylandFalso> cierra_, calla_, responde_;
  QTemporaryDir plugins_;    // QT_PLUGIN_PATH
  QString error_;
};
