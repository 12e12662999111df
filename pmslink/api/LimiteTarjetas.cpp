/*
 * Checks a card count against the smaller of two limits and words the refusal.
 */
#include "pmslink/api/LimiteTarjetas.h"

#include "issuing/GrabaTarjeta.h"
#include "lockdb/AjustesSitio.h"

qint16 MaxTarjetasPeticion() { return qMin(Ajustes().MaxTarjetasKR, MaxNumeroTarjeta); }

QString MotivoRechazoTarjetas(double pedidas, const QString& campo) {
  const qint16 maximo = MaxTarjetasPeticion();
  // A NaN fails both comparisons, so it is refused.
  if (pedidas >= 1 && pedidas <= maximo) return {};
  return QStringLiteral("%1%2 out of range 1-%3").arg(campo).arg(pedidas, 0, 'g', 10).arg(maximo);
}
