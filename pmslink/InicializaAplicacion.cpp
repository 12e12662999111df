/*
 * Logs an internal error and sets EstadoInicio to 27; nothing is returned, so callers must read
 * that status.
 */
#include "pmslink/InicializaAplicacion.h"

#include "pmslink/Pendiente.h"
#include "shared/Log.h"
#include "shared/RtError.h"

void InicializaAplicacion() {
  GrabaError(QStringLiteral("TarjetaUsuario"),
             RtError(Errores::ErrorInterno, QStringLiteral("The lock database access is not available yet")));
  pendiente::Ajustes().EstadoInicio = 27;
}
