/*
 * Forwards the encoder-service calls of the card core to the channel installed with
 * FijaServicioEncoder. The forwarding functions all go through Instalado, which raises RtError
 * with their name when there is none.
 */
#include "issuing/ServicioEncoder.h"

#include "shared/Apartamento.h"
#include "shared/RtError.h"

namespace {

// Not owned: remove it with nullptr before destroying the object, or later calls would reach a
// dead one.
ServicioEncoder* g_servicio = nullptr;

ServicioEncoder& Instalado(const char* procedimiento) {
  if (!g_servicio)
    throw RtError(Errores::ErrorInterno, QStringLiteral("The encoder service link is not available"),
                  QLatin1String(procedimiento));
  return *g_servicio;
}

}  // namespace

void FijaServicioEncoder(ServicioEncoder* servicio) { g_servicio = servicio; }
ServicioEncoder* ServicioEncoderInstalado() { return g_servicio; }

void GeneraTareaQuilta() { Instalado("GeneraTareaQuilta").GeneraTareaQuilta(); }
bool TareaEncoderServicio(qint16 numeroTarjeta) {
  return Instalado("TareaEncoderServicio").TareaEncoderServicio(numeroTarjeta);
}
QString LeeFicheroResultado() { return Instalado("LeeFicheroResultado").LeeFicheroResultado(); }
void LeeTarjetaServicio(clsGrabacion::LecturaServicio& lectura) {
  Instalado("LeeTarjetaServicio").LeeTarjetaServicio(lectura);
}

// Returned by reference, so it can be written as well as read.
QString& RespuestaQuilta() {
  struct MarcaRespuesta;
  return DeApartamento<QString, MarcaRespuesta>();
}
