#include "shared/EstadoPrograma.h"

EstadoPrograma& Estado() {
  static EstadoPrograma estado;
  return estado;
}

void ReiniciaEstadoPrograma() { Estado() = EstadoPrograma{}; }
