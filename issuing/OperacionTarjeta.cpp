/*
 * Marks a card operation as running and clears what the previous one left behind. Building a
 * GuardaOperacionTarjeta tests the flag, raises it and runs the reset; its destructor lowers it.
 * The reset also gives the operation log a descriptor, through which that lower layer calls back
 * into the card interpretation here.
 */
#include "issuing/OperacionTarjeta.h"

#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "issuing/CadenaTarjeta.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/EstadoEmision.h"
#include "issuing/InterpretaTarjeta.h"
#include "issuing/TiposTarjeta.h"
#include "lockdb/LogOperacion.h"
#include "shared/Apartamento.h"
#include "shared/EstadoPrograma.h"

#include <memory>

namespace {

// The local tag type gives this flag its own instantiation of DeApartamento, apart from other
// bools kept that way.
bool& EnCurso() {
  struct MarcaEnCurso;
  return DeApartamento<bool, MarcaEnCurso>();
}

// How the operation log, below this layer, describes the card being written.
class DescriptorIssuing final : public DescriptorTarjetasLog {
 public:
  Descripcion Interpreta(QString& datos) override {
    Descripcion d;
    InterpretaTarjeta(datos, false, 0, 0, d.codigo, d.textoTipo, d.titular, d.extra);
    return d;
  }
  QString DescripcionTipo(const QString& codigo) override { return DescripcionTipoTarjeta(codigo); }
  QString DescripcionEspecial(const QString& codigo) override { return DescripcionTarjetaEspecial(codigo); }
  QString Propietario(QString& estado, const QString& codigoTarjeta) override {
    return PropietarioTarjeta(QString(), estado, codigoTarjeta);
  }
  QString Campo(int n) override { return CamposTarjeta[n]; }
  int NumeroCampos() override { return ArrayCamposTarjeta::NumeroCampos; }
};

}  // namespace

void ReiniciaOperacionTarjeta() {
  LimpiaParametros();
  ReiniciaBuffers();
  ReiniciaClaves();
  ReiniciaEstadoGrabador();
  ReiniciaEstadoEmision();
  EstadoPrograma& estado = Estado();
  estado.TiempoAgotado = false;
  estado.Cancelado = false;
  estado.AvisoTarjetaMostrado = false;
  estado.HabitacionActual.clear();
  estado.TextoResultadoOperacion.clear();
  // Built at the first reset and shared by later ones, which only install it again.
  static const auto descriptor = std::make_shared<DescriptorIssuing>();
  FijaDescriptorTarjetasLog(descriptor);
}

bool OperacionTarjetaEnCurso() { return EnCurso(); }

// A nested guard finds the flag up and returns before the reset, so the outer operation keeps its
// state.
GuardaOperacionTarjeta::GuardaOperacionTarjeta() : obtenida_(!EnCurso()) {
  if (!obtenida_) return;
  EnCurso() = true;
  ReiniciaOperacionTarjeta();
}

// A refused guard must leave the flag alone, or its end would open the way for a second operation.
GuardaOperacionTarjeta::~GuardaOperacionTarjeta() {
  if (obtenida_) EnCurso() = false;
}
