#include "issuing/PreparaDatosTarjeta.h"

#include "issuing/CadenaTarjeta.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/CodigosCampo.h"
#include "issuing/ServicioPendiente.h"
#include "lockdb/AjustesSitio.h"

namespace {

// The operations that the local encoder writes although the site has the encoder service.
bool SoloImagen() {
  const QString codigo = CamposTarjeta[8], tipoOperacion = CamposTarjeta[6], dispositivo = CamposTarjeta[18];
  if (codigo == QLatin1String("I") && EsUnoDe(tipoOperacion, {"L", "A", "S"})) return true;
  if (codigo == QLatin1String("22") && tipoOperacion == QLatin1String("L")) return true;
  if (EsUnoDe(codigo, {"60", "24"}) && EsUnoDe(dispositivo, {"L", "A", "E"})) return true;
  if (EsUnoDe(codigo, {"D", "AS", "V"})) return true;
  if (codigo == QLatin1String("8") && EsUnoDe(dispositivo, {"L", "A", "S"})) return true;
  if (codigo == QLatin1String("7") && CamposTarjeta[9] != QLatin1String("file:")) return true;
  if (EsUnoDe(codigo, {"7C", "LC", "12C", "SR"})) return true;
  if (EsUnoDe(codigo, {"C3D", "C3B", "C3S"})) return true;
  return codigo == QLatin1String("A");
}

}  // namespace

void PreparaDatosTarjeta() {
  if (!Ajustes().SistemaQuilta) {
    Genera_CadenaTarjeta();
    return;
  }
  if (SoloImagen()) {
    Genera_CadenaTarjeta();
    return;
  }
  GeneraTareaQuilta();
  // These operations also carry a card image besides the task.
  const QString codigo = CamposTarjeta[8];
  if (EsUnoDe(codigo, {"4", "01", "3", "12"}) || (codigo == QLatin1String("22") && CamposTarjeta[6] != QLatin1String("L")))
    Genera_CadenaTarjeta();
}
