#include "encoders/ProgresoGrabador.h"

#include "shared/Apartamento.h"

namespace {

// Per apartment, like the issuing dialogs: windows only on the thread that may show them.
FabricaProgresoGrabador& Fabrica() {
  struct MarcaProgreso;
  return DeApartamento<FabricaProgresoGrabador, MarcaProgreso>();
}

}  // namespace

void FijaFabricaProgresoGrabador(FabricaProgresoGrabador fabrica) { Fabrica() = std::move(fabrica); }

IndicadorProgreso::IndicadorProgreso(int primero, int ultimo) {
  if (Fabrica()) progreso_ = Fabrica()();
  if (progreso_) progreso_->Muestra(primero, ultimo);
}

IndicadorProgreso::~IndicadorProgreso() {
  if (progreso_) progreso_->Oculta();
}

void IndicadorProgreso::Sector(int sector) {
  if (progreso_) progreso_->Sector(sector);
}
