#include "shared/CajaMensaje.h"

#include "shared/Apartamento.h"
#include "shared/CarpetaPrograma.h"
#include "shared/Log.h"

#include <array>
#include <cstdio>

namespace {

// No display: the text goes to the trace log and standard error, and the box answers
// as if the operator had pressed its default button.
class SumideroSinPantalla final : public SumideroMensajes {
 public:
  int Muestra(const QString& texto, int estilo, const QString& titulo) override {
    const int respuesta = RespuestaPorDefecto(estilo);
    GrabaLog(QStringLiteral("MessageBox"), titulo + QStringLiteral(": ") + texto);
    // Straight to the descriptor: a service manager's journal keeps it whatever Qt's
    // logging rules say.
    std::fprintf(stderr, "[%s] %s -> answer %d\n", qPrintable(titulo), qPrintable(texto), respuesta);
    std::fflush(stderr);
    return respuesta;
  }
  bool RespondePersona() const override { return false; }
};

SumideroSinPantalla& SinPantalla() {
  static SumideroSinPantalla sumidero;
  return sumidero;
}

// Per apartment: in the library only the host's GUI thread shows windows; its other threads
// keep the headless sink.
SumideroMensajes*& SumideroActual() {
  struct MarcaSumidero;
  return DeApartamento<SumideroMensajes*, MarcaSumidero>();
}

QString& TituloFijado() {
  static QString titulo;
  return titulo;
}

}  // namespace

int MuestraCaja(const QString& texto, int estilo, const QString& titulo) {
  SumideroMensajes* sumidero = SumideroActual() ? SumideroActual() : &SinPantalla();
  return sumidero->Muestra(texto, estilo, titulo.isEmpty() ? TituloAplicacion() : titulo);
}

void FijaSumideroMensajes(SumideroMensajes* sumidero) { SumideroActual() = sumidero; }

bool CajasConPersona() { return SumideroActual() != nullptr && SumideroActual()->RespondePersona(); }

int RespuestaPorDefecto(int estilo) {
  static const std::array<std::array<int, 3>, 6> botones = {{
      {Caja::RespOK, Caja::RespOK, Caja::RespOK},
      {Caja::RespOK, Caja::RespCancel, Caja::RespCancel},
      {Caja::RespAbort, Caja::RespRetry, Caja::RespIgnore},
      {Caja::RespYes, Caja::RespNo, Caja::RespCancel},
      {Caja::RespYes, Caja::RespNo, Caja::RespNo},
      {Caja::RespRetry, Caja::RespCancel, Caja::RespCancel},
  }};
  const int conjunto = estilo & 7;
  if (conjunto >= static_cast<int>(botones.size())) return Caja::RespOK;
  const int posicion = (estilo & Caja::DefaultButton3) ? 2 : (estilo & Caja::DefaultButton2) ? 1 : 0;
  return botones[conjunto][posicion];
}

QString TituloAplicacion() { return TituloFijado().isEmpty() ? NombrePrograma() : TituloFijado(); }

void FijaTituloAplicacion(const QString& titulo) { TituloFijado() = titulo; }
