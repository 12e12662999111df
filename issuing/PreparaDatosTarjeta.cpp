#include "issuing/PreparaDatosTarjeta.h"

#include "issuing/CadenaTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "issuing/ServicioPendiente.h"
#include "pmslink/CamposTarjeta.h"

namespace {

bool Es(const QString& texto, std::initializer_list<const char*> valores) {
  for (const char* v : valores)
    if (texto == QLatin1String(v)) return true;
  return false;
}

// The operations that the local encoder writes although the site has the encoder service.
bool SoloImagen() {
  const QString codigo = CamposTarjeta[8], tipoOperacion = CamposTarjeta[6], dispositivo = CamposTarjeta[18];
  if (codigo == QLatin1String("I") && Es(tipoOperacion, {"L", "A", "S"})) return true;
  if (codigo == QLatin1String("22") && tipoOperacion == QLatin1String("L")) return true;
  if (Es(codigo, {"60", "24"}) && Es(dispositivo, {"L", "A", "E"})) return true;
  if (Es(codigo, {"D", "AS", "V"})) return true;
  if (codigo == QLatin1String("8") && Es(dispositivo, {"L", "A", "S"})) return true;
  if (codigo == QLatin1String("7") && CamposTarjeta[9] != QLatin1String("file:")) return true;
  if (Es(codigo, {"7C", "LC", "12C", "SR"})) return true;
  if (Es(codigo, {"C3D", "C3B", "C3S"})) return true;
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
  if (Es(codigo, {"4", "01", "3", "12"}) || (codigo == QLatin1String("22") && CamposTarjeta[6] != QLatin1String("L")))
    Genera_CadenaTarjeta();
}
