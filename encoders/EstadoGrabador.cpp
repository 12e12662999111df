#include "encoders/EstadoGrabador.h"

namespace {
EstadoGrabador estado;
}

EstadoGrabador& Grabador() { return estado; }

void ReiniciaEstadoGrabador() { estado = EstadoGrabador{}; }
