/*
 * Settles whether a card is issued as new or as a duplicate and leaves the answer in the shared
 * issue state: classes that need no question get "D" at once, the others go to the operator's
 * dialog or, with messages off, to its preselected option.
 */
#include "issuing/CargaTipo.h"

#include "issuing/ContadorRF.h"
#include "issuing/DialogosEmision.h"
#include "issuing/EstadoEmision.h"
#include "lockdb/AjustesSitio.h"
#include "shared/EstadoPrograma.h"

void CargaTipo(const QString& clase) {
  const AjustesSitio& sitio = Ajustes();
  const bool pregunta = (clase == QLatin1String("H") && sitio.ControlSecuencia) ||
                        (clase == QLatin1String("S") && sitio.ControlSecServ) ||
                        (clase == QLatin1String("E") && sitio.ControlSecEmer) || clase == QLatin1String("M") ||
                        clase == QLatin1String("G");
  QString& resultado = EstadoEmisionActual().ResultadoTipo;
  if (!pregunta) {
    resultado = QStringLiteral("D");
    return;
  }
  DialogosEmision::PeticionTipo peticion;
  peticion.clase = clase;
  peticion.nuevaPreseleccionada = clase == QLatin1String("H") && InterruptorCfg(QStringLiteral("DefNueva"));
  peticion.avisoDispositivo = (clase == QLatin1String("E") || clase == QLatin1String("S")) && sitio.Dispositivo == 0;
  // Tested after the request is built because the preselection stands in for the answer: class "H"
  // with DefNueva on gives "N", class "M" gives "D".
  if (Estado().MostrarMensajes == QLatin1String("0")) {
    resultado = peticion.nuevaPreseleccionada ? QStringLiteral("N") : QStringLiteral("D");
    return;
  }
  const QString eleccion = Dialogos().TipoEmision(peticion);
  if (!eleccion.isEmpty()) resultado = eleccion;
}
