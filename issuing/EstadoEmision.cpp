#include "issuing/EstadoEmision.h"

EstadoEmision& EstadoEmisionActual() {
  static EstadoEmision estado;
  return estado;
}

void ReiniciaEstadoEmision() { EstadoEmisionActual() = EstadoEmision{}; }
