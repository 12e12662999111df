#include "issuing/CargaTipo.h"

#include "issuing/DialogosEmision.h"
#include "issuing/EstadoEmision.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgTablas.h"
#include "shared/EstadoPrograma.h"

namespace {

bool Verdadero(const QVariant& valor) {
  if (valor.isNull()) return false;
  bool numero = false;
  const double n = valor.toDouble(&numero);
  if (numero) return n != 0;
  return valor.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

}  // namespace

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
  peticion.nuevaPreseleccionada = clase == QLatin1String("H") && Verdadero(Lee_CFG(QStringLiteral("DefNueva")));
  peticion.avisoDispositivo = (clase == QLatin1String("E") || clase == QLatin1String("S")) && sitio.Dispositivo == 0;
  if (Estado().MostrarMensajes == QLatin1String("0")) {
    resultado = peticion.nuevaPreseleccionada ? QStringLiteral("N") : QStringLiteral("D");
    return;
  }
  const QString eleccion = Dialogos().TipoEmision(peticion);
  if (!eleccion.isEmpty()) resultado = eleccion;
}
