#include "issuing/EsperaTarjeta.h"

#include "encoders/ControladorGrabador.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/OperacionesTarjeta.h"
#include "issuing/AnotadorPeticion.h"
#include "issuing/DialogosEmision.h"
#include "lockdb/AbreBD.h"
#include "lockdb/Idiomas.h"
#include "shared/CajaMensaje.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

qint16 EsperaTarjeta(qint16 numeroTarjeta) {
  EstadoPrograma& estado = Estado();
  // The card-encoding library writes the in-memory image encoders (the image types, and the
  // Tapwell link whose encoder program takes the card itself) without an insert-card prompt.
  if (ModoLibreria() && CapacidadesGrabadorActual().imagen) return 1;
  for (int intento = 1;; ++intento) {
    if (estado.MostrarMensajes == QLatin1String("0") || estado.AvisoTarjetaMostrado) return 1;
    const int resultado = Dialogos().InsertaTarjeta(TextosAviso::InsertaTarjetaHuesped, numeroTarjeta);
    estado.AvisoTarjetaMostrado = true;
    if (resultado != 1) return 2;
    if (RF_DetectaTarjeta() == ResultadoTarjeta::TarjetaDeOtroTipo) {
      const int texto = Grabador().TipoTarjetaEsperada == EstadoGrabador::Mifare4K ? 1092 : 1093;
      Mensaje(TextoIdioma(texto), Caja::Critical, QStringLiteral("Error"));
      estado.AvisoTarjetaMostrado = false;
      // Nobody can change the card when the prompt answers by itself: the card is
      // refused after a few detections instead of being asked for without end.
      if (!Dialogos().RespondePersona() && intento >= IntentosSinPersona) {
        estado.TextoResultadoOperacion = TextoIdioma(texto);
        AnotaPorqueTarjeta(estado.TextoResultadoOperacion);
        GrabaError(QStringLiteral("EsperaTarjeta"),
                   RtError(ResultadoTarjeta::TarjetaDeOtroTipo,
                           QStringLiteral("Card of another kind on the encoder; given up after %1 attempts").arg(intento),
                           QStringLiteral("EsperaTarjeta")));
        return 2;
      }
    }
    // Any other answer (no card, an encoder that cannot tell) goes on with the write.
  }
}
