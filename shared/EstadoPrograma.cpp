/*
 * Hands out the shared operation state through DeApartamento and passes end requests to one
 * process-wide action.
 */
#include "shared/EstadoPrograma.h"

#include "shared/Apartamento.h"
#include "shared/Log.h"

EstadoPrograma& Estado() {
  return DeApartamento<EstadoPrograma>();
}

// Assigned in place, so references already obtained from Estado() see the reset values.
void ReiniciaEstadoPrograma() { Estado() = EstadoPrograma{}; }

namespace {
std::function<void()>& AccionSalida() {
  static std::function<void()> accion;
  return accion;
}
}  // namespace

void FijaAccionSalida(std::function<void()> accion) { AccionSalida() = std::move(accion); }

void PideSalida() {
  if (AccionSalida()) {
    AccionSalida()();
  } else {
    GrabaLog(QStringLiteral("PideSalida"), QStringLiteral("the program was asked to end; nothing here ends it"));
  }
}
