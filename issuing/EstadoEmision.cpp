/*
 * Hands out the issuing state by reference and resets it in place.
 */
#include "issuing/EstadoEmision.h"
#include "shared/Apartamento.h"

EstadoEmision& EstadoEmisionActual() {
  return DeApartamento<EstadoEmision>();
}

void ReiniciaEstadoEmision() { EstadoEmisionActual() = EstadoEmision{}; }
