#pragma once

#include <QProcessEnvironment>
#include <QString>

// Which Qt window platform may be started, decided before the window runtime starts: Qt ends
// the process (status 134) when the platform it is told to start has no plugin, has a plugin
// that cannot be loaded (a library it needs is not installed, such as the EGL client
// integration of wayland-egl), or cannot open its display, and it waits for ever on a display
// that takes the connection and never answers. The card library and every program ask this
// one rule.
//
// A platform is started only where it was checked that it can start here: its plugin (every
// file that carries its name in Qt's plugin folders) loads, and
//  - offscreen and minimal open nothing;
//  - xcb: the X display opens (the display check of platform/Pantalla.h, with its deadline);
//  - wayland and its variants (wayland-egl...): the Wayland compositor answers;
//  - any other (eglfs, minimalegl, linuxfb, vnc...) opens a device of the machine that cannot
//    be checked beforehand, and is never started.

// What the rule found.
struct PlataformaElegida {
  // What to start, as Qt reads it ("name[:options]", a list "a;b" tried in turn): the entry that
  // can start, followed by the offscreen platform should Qt still fail to create it. "" when no
  // platform can start.
  QString plataforma;
  // Without one, when platforms were named: why, entry by entry, naming them.
  QString motivo;
};

// The platforms `nombrada` names (QT_QPA_PLATFORM's or -platform's value; "" for none, when
// Qt's X and Wayland platforms are tried, Wayland first), checked in turn in the environment
// `entorno` (DISPLAY, WAYLAND_DISPLAY, XDG_RUNTIME_DIR, XAUTHORITY, QT_PLUGIN_PATH,
// QT_QPA_PLATFORM_PLUGIN_PATH).
PlataformaElegida PlataformaQueArranca(const QString& nombrada, const QProcessEnvironment& entorno);

// The platform a program's command line or environment names: the value of the last
// -platform (or --platform) argument, else QT_QPA_PLATFORM; "" for none.
QString PlataformaNombrada(int argc, char** argv);
