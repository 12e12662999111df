#include "issuing/EsperaTarjeta.h"

#include "encoders/EstadoGrabador.h"
#include "encoders/OperacionesTarjeta.h"
#include "issuing/DialogosEmision.h"
#include "lockdb/Idiomas.h"
#include "shared/CajaMensaje.h"
#include "shared/EstadoPrograma.h"
#include "shared/Utilidades.h"

qint16 EsperaTarjeta(qint16 numeroTarjeta) {
  EstadoPrograma& estado = Estado();
  for (;;) {
    if (estado.MostrarMensajes == QLatin1String("0") || estado.AvisoTarjetaMostrado) return 1;
    const int resultado = Dialogos().InsertaTarjeta(TextosAviso::InsertaTarjetaHuesped, numeroTarjeta);
    estado.AvisoTarjetaMostrado = true;
    if (resultado != 1) return 2;
    if (RF_DetectaTarjeta() == ResultadoTarjeta::TarjetaDeOtroTipo) {
      const int texto = Grabador().TipoTarjetaEsperada == EstadoGrabador::Mifare4K ? 1092 : 1093;
      Mensaje(TextoIdioma(texto), Caja::Critical, QStringLiteral("Error"));
      estado.AvisoTarjetaMostrado = false;
    }
    // Any other answer (no card, an encoder that cannot tell) goes on with the write.
  }
}
