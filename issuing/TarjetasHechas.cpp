/*
 * Reports the cards of a request whose records are incomplete: one line per card for the error log
 * and standard error, and one short phrase for the answer. Both work from the collected cards and
 * the caller's word on the stay, whose failure counts against all the cards at once.
 */
#include "issuing/TarjetasHechas.h"

#include "issuing/CamposTarjeta.h"
#include "shared/Log.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>

bool TarjetasHechas::FaltanFilasLog() const {
  return std::any_of(tarjetas_.begin(), tarjetas_.end(), [](const TarjetaHecha& t) { return t.sinFilasLog; });
}

void TarjetasHechas::Nombra(int pedidas, const QString& habitacion, bool sinEstancia, bool secuenciaGuardada) const {
  const QString validez = QStringLiteral("valid from %1 %2 to %3 %4")
                              .arg(CamposTarjeta[2], CamposTarjeta[4], CamposTarjeta[5], CamposTarjeta[7]);
  for (const TarjetaHecha& t : tarjetas_) {
    // A failed stay is missing for each card, log rows card by card: of three cards with one
    // flagged and the stay stored, only that one gets a line.
    QStringList falta;
    if (t.sinFilasLog) falta << QStringLiteral("its operation-log rows");
    if (sinEstancia)
      falta << (secuenciaGuardada ? QStringLiteral("the stay") : QStringLiteral("the stay and the room's sequence"));
    if (falta.isEmpty()) continue;
    const QString linea = QStringLiteral("Card %1 of %2 made and not recorded (%3): room %4, UID %5, %6")
                              .arg(t.numero)
                              .arg(pedidas)
                              .arg(falta.join(QStringLiteral(", ")), habitacion,
                                   t.uid.isEmpty() ? QStringLiteral("none reported") : t.uid, validez);
    GrabaError(QStringLiteral("TarjetaUsuario"), linea);
    std::fprintf(stderr, "%s\n", qPrintable(linea));
  }
  std::fflush(stderr);
}

QString TarjetasHechas::Texto(bool sinEstancia, const QString& porque) const {
  // Three cards, one of them flagged, count as 3 when the stay failed and as 1 otherwise. Call it
  // only when something is missing, or the phrase speaks of 0 cards.
  const qsizetype n =
      sinEstancia ? static_cast<qsizetype>(tarjetas_.size())
                  : std::count_if(tarjetas_.begin(), tarjetas_.end(), [](const TarjetaHecha& t) { return t.sinFilasLog; });
  const QString hecho =
      sinEstancia ? (n == 1 ? QStringLiteral("1 card made and not recorded")
                            : QStringLiteral("%1 cards made and not recorded").arg(n))
                  : (n == 1 ? QStringLiteral("1 card made, its operation-log rows not recorded")
                            : QStringLiteral("%1 cards made, their operation-log rows not recorded").arg(n));
  return porque.isEmpty() ? hecho : hecho + QStringLiteral(": ") + porque;
}
