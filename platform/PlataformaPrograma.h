#pragma once

#include <QString>

// How a program starts its window runtime, by the one platform rule (platform/PlataformaQt.h):
// the platform that the command line or QT_QPA_PLATFORM names, or Qt's desktop one, where it
// was checked that it can start, else the offscreen platform (headless). Never Qt's abort,
// never a wait without end on a display that does not answer.
struct ArranquePlataforma {
  bool sinPantalla = false;  // no platform could start: the offscreen platform is used
  bool nombrada = false;     // the user named the platforms that cannot start
  // Without a platform: why, one line (naming QT_QPA_PLATFORM or -platform and each entry
  // when the user named them).
  QString motivo;
  QString plataforma;        // what Qt was told to start
};

// Before the QApplication is made: decides, and adds "-platform <what may start>" to the
// command line, replacing argc and argv (kept for the life of the process) so that Qt starts
// that and nothing else; the environment is left as it is for the programs this one starts.
ArranquePlataforma EligePlataforma(int& argc, char**& argv);

// For a program that runs headless: where the user named platforms that cannot start, says
// so on standard error in one line ("<programa>: QT_QPA_PLATFORM=eglfs names no platform that
// can start here (eglfs: ...); it runs headless").
void AvisaPlataforma(const char* programa, const ArranquePlataforma& arranque);
