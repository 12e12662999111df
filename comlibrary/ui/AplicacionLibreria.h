#pragma once

#include <QProcessEnvironment>

// The application object the library makes for a host that has none. A window needs a GUI
// application, and a GUI application on a platform that cannot open a display ends the whole
// process; so the library makes one only where a GUI platform can be used, and otherwise a
// core application (the ticket window then refuses with a logged error).

// The GUI platform the environment allows to start, "" for none. With QT_QPA_PLATFORM set, its
// first entry that names an installed platform known to open here: one that opens nothing
// (offscreen, minimal), Qt's X platform where the X display opens, Qt's Wayland platform
// where the compositor answers (the programs' display check, platform/Pantalla.h). Any other
// platform opens a device of the machine that cannot be checked beforehand, and Qt ends the
// process when it cannot open it: it is never started. Without QT_QPA_PLATFORM, "wayland" or
// "xcb" under the same checks. When QT_QPA_PLATFORM names platforms and none can start,
// `motivo` gets why, entry by entry.
QString PlataformaGrafica(const QProcessEnvironment& entorno, QString* motivo = nullptr);

// Creates the application object (never deleted) when the process has none. Where the host's
// QT_QPA_PLATFORM names no platform that can start, says so once on standard error.
void CreaAplicacionLibreria();

// In a desktop host the library speaks to the desk as the interface program does: on the
// host's GUI thread its message boxes, insert-card prompts, encoder progress and
// encoder-service window are windows. Every other host thread, and a host without a usable
// screen, keeps the headless answers (texts logged, default buttons, no progress). Installs
// them for the calling thread only.
void InstalaVentanasLibreria();
