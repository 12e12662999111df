#include "issuing/PreparaDatosTarjeta.h"

#include "issuing/CadenaTarjeta.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/CodigosTarjeta.h"
#include "issuing/ServicioEncoder.h"
#include "lockdb/AjustesSitio.h"

void PreparaDatosTarjeta() {
  const CodigoTarjeta& codigo = DatosCodigo(CamposTarjeta[8]);
  // On an encoder-service site some operations are still written by the local encoder.
  if (!Ajustes().SistemaQuilta || EscribeLocal(codigo)) {
    Genera_CadenaTarjeta();
    return;
  }
  GeneraTareaQuilta();
  if (codigo.imagenTambien) Genera_CadenaTarjeta();
}
