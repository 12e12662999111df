#pragma once

#include <functional>

class QTimer;

// The program's event-pumping wait: starts the one pause timer of the process with the
// given interval (restarting it when a wait is already running) and handles events until
// that timer has ticked once. All waits share the timer, so a wait started inside another
// one ends both at its tick: a 1000 ms wait inside a 2000 ms wait cuts the outer one
// short, a 2000 ms wait inside a 1000 ms one lengthens it.
void Pausa(int milisegundos);

// Where the pause timer lives: by default one timer of the application object; the
// card-encoding library installs the timer of its hidden host window (one per host
// thread). nullptr from the source: no wait.
void FijaTimerPausa(std::function<QTimer*()> fuente);

// Whether a Pausa is waiting now (tests, and shut-down when it must not nest).
bool PausaEnCurso();
