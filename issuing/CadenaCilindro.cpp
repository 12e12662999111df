#include "issuing/CadenaCilindro.h"

#include "shared/RtError.h"

namespace {
RtError NoDisponible(const char* origen) {
  return RtError(Errores::LlamadaNoValida, QStringLiteral("Cylinder cards are not available in this installation"),
                 QString::fromLatin1(origen));
}
}  // namespace

QString Genera_CadenaCilindro(const QString&) { throw NoDisponible("Genera_CadenaCilindro"); }
QString Genera_CadenaCilindro_R4(const QString&) { throw NoDisponible("Genera_CadenaCilindro_R4"); }
QString Genera_TarjetaRayo(const QString&) { throw NoDisponible("Genera_TarjetaRayo"); }
