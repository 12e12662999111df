#pragma once

#include <QProcessEnvironment>

// The application object the library makes for a host that has none. A window needs a GUI
// application, and a GUI application on a platform that cannot open a display ends the whole
// process; so the library makes one only where a GUI platform can be used, and otherwise a
// core application (the ticket window then refuses with a logged error).

// The GUI platform the environment allows to start, "" for none: by the programs' platform
// rule (platform/PlataformaQt.h) for what the host's QT_QPA_PLATFORM names, or Qt's Wayland or
// X platform when it names none. When QT_QPA_PLATFORM names platforms and none can start,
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
