#pragma once

// The card operation in progress. Its state lives in several modules (the card-field
// array, the image buffers, the key state, the encoder state, the issue-kind state and the
// per-operation fields of the program state); ReiniciaOperacionTarjeta is the one reset of
// all of it, run when an operation starts and by every test fixture.
void ReiniciaOperacionTarjeta();

// One card operation at a time in the process. A card operation pumps window events
// while it waits (insert-card prompt, card on the encoder), so socket and timer handlers
// run inside it; none of them may start a second operation, which would reinitialise the
// settings, the key list and the card-field array under the first one. The PMS link, the
// card-encoding library and the dialogs ask OperacionTarjetaEnCurso(); the API class
// holds the guard, whose taking starts the operation with the reset above.
bool OperacionTarjetaEnCurso();

class GuardaOperacionTarjeta final {
 public:
  GuardaOperacionTarjeta();
  ~GuardaOperacionTarjeta();
  GuardaOperacionTarjeta(const GuardaOperacionTarjeta&) = delete;
  GuardaOperacionTarjeta& operator=(const GuardaOperacionTarjeta&) = delete;

  // False when another operation was already running: the caller must not go on.
  bool Obtenida() const { return obtenida_; }

 private:
  bool obtenida_;
};
