#include "issuing/CierraDispositivos.h"

#include "encoders/EstadoGrabador.h"
#include "encoders/ImagenTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "shared/CajaMensaje.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

namespace {
constexpr int PuertoYaAbierto = 8005;
}

qint32 CierraDispositivos() {
  try {
    switch (Ajustes().TipoGrabador) {
      case 16:
      case 18:
        return RAW_Inicializar();
      // The serial, USB and dispenser encoders add their start-up steps with their drivers.
      default:
        return 0;
    }
  } catch (...) {
    const RtError e = CapturaError();
    if (e.Numero == PuertoYaAbierto) return PuertoYaAbierto;
    Mensaje(QStringLiteral("Error ") + e.Descripcion, Caja::Critical, QString());
    return 0;
  }
}
