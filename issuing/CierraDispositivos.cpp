#include "issuing/CierraDispositivos.h"

#include "encoders/ControladorGrabador.h"
#include "lockdb/AjustesSitio.h"
#include "shared/CajaMensaje.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

namespace {
constexpr int PuertoYaAbierto = 8005;
}

qint32 CierraDispositivos() {
  try {
    // Each driver brings its own start-up step; a type without a driver has none.
    ControladorGrabador* grabador = ControladorDe(Ajustes().TipoGrabador);
    return grabador != nullptr ? grabador->Inicializa() : 0;
  } catch (...) {
    const RtError e = CapturaError();
    if (e.Numero == PuertoYaAbierto) return PuertoYaAbierto;
    Mensaje(QStringLiteral("Error ") + e.Descripcion, Caja::Critical, QString());
    return 0;
  }
}
