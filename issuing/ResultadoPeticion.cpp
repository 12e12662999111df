#include "issuing/ResultadoPeticion.h"

#include "shared/EstadoPrograma.h"

ErrorPeticion UltimoErrorRegistrado() {
  const EstadoPrograma& e = Estado();
  return {e.ErrorUltimoProcedimiento, e.ErrorUltimoNumero, e.ErrorUltimoTexto};
}

QString TextoNingunaTarjeta(const QString& porque) { return QStringLiteral("No card made: ") + porque; }
