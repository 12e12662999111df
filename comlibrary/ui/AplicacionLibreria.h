#pragma once

#include <QProcessEnvironment>

// The application object the library makes for a host that has none. A window needs a GUI
// application, and a GUI application on a platform that cannot open a display ends the whole
// process; so the library makes one only where a GUI platform can be used, and otherwise a
// core application (the ticket window then refuses with a logged error).

// The GUI platform the environment allows to start, "" for none: the entry of QT_QPA_PLATFORM
// that names an installed platform plugin, else "wayland" for a Wayland socket that answers,
// else "xcb" for an X display that opens (each only with its plugin installed). Wayland and X
// are judged by the programs' display check (platform/Pantalla.h), an entry of QT_QPA_PLATFORM
// that names them too: an X server that refuses, closes or never answers gives none.
QString PlataformaGrafica(const QProcessEnvironment& entorno);

// Creates the application object (never deleted) when the process has none.
void CreaAplicacionLibreria();

// In a desktop host the library speaks to the desk as the interface program does: on the
// host's GUI thread its message boxes, insert-card prompts, encoder progress and
// encoder-service window are windows. Every other host thread, and a host without a usable
// screen, keeps the headless answers (texts logged, default buttons, no progress). Installs
// them for the calling thread only.
void InstalaVentanasLibreria();
