#pragma once

#include <functional>

// Waits that keep the program alive: window events, socket events and timer ticks go on
// being handled while the caller waits (a nested event loop with a deadline). Handlers
// that can be reached from inside such a wait must guard against re-entering themselves.

// Returns after the given milliseconds.
void EsperaConEventos(int milisegundos);

// Returns true as soon as the condition holds, false when the deadline passes first.
// The condition is tested after every pass of the event loop (at least every 10 ms).
bool EsperaHasta(const std::function<bool()>& condicion, int milisegundos);

// Handles the events already waiting (socket data, due timer ticks) and returns at once:
// a long task calls it between its steps so that the program keeps answering.
void AtiendeEventosPendientes();
