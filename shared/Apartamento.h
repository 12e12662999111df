#pragma once

// Where the card code keeps its module state (settings read at start-up, the database
// objects, the card fields, the encoder connections...).
//
// A program has one copy for the whole process: its card operations run on its main thread,
// and a helper thread that logs still sees the program's state. The card-encoding library is
// called by host threads, each of them an apartment of its own: there every thread that calls
// it gets its own copy, so two threads have two database connections (a Qt connection serves
// only the thread that opened it), two card-field arrays and two start-up statuses.

// Switched on by the library before its first call runs any card code; never switched off.
void FijaEstadoPorHilo(bool porHilo);
bool EstadoPorHilo();

// The state T of the current apartment. T must be a type of the module that owns the state
// (or Marca a tag of that module), so that two modules never share one copy.
template <typename T, typename Marca = T>
T& DeApartamento() {
  if (EstadoPorHilo()) {
    thread_local T porHilo;
    return porHilo;
  }
  static T global;
  return global;
}
