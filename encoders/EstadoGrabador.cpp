/*
 * Hands out the encoder state of the current apartment; a reset assigns over it, so references
 * already taken stay valid.
 */
#include "encoders/EstadoGrabador.h"
#include "shared/Apartamento.h"

namespace {
// The encoder state of the current apartment.
struct EstadoGrabadorApartamento {
  EstadoGrabador estado;
};

EstadoGrabadorApartamento& Modulo() { return DeApartamento<EstadoGrabadorApartamento>(); }
}

EstadoGrabador& Grabador() { return Modulo().estado; }

void ReiniciaEstadoGrabador() { Modulo().estado = EstadoGrabador{}; }
