#pragma once

// One card operation at a time in the process. A card operation pumps window events
// while it waits (insert-card prompt, card on the encoder), so socket and timer handlers
// run inside it; none of them may start a second operation, which would reinitialise the
// settings, the key list and the card-field array under the first one. The PMS link asks
// OperacionTarjetaEnCurso() before it takes a request; the API class holds the guard.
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
