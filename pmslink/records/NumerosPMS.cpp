/*
 * Reads numbers and dates out of PMS field text: NumeroDeTexto answers bad text with an empty
 * optional, which Entero16DeTexto turns into an error before Entero16 rounds.
 */
#include "pmslink/records/NumerosPMS.h"

#include "shared/FechaHora.h"
#include "shared/RtError.h"

#include <QRegularExpression>

#include <cmath>

std::optional<double> NumeroDeTexto(const QString& texto) {
  static const QRegularExpression numero(
      QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
  if (!numero.match(texto).hasMatch()) return std::nullopt;
  bool ok = false;
  const double valor = texto.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(valor)) return std::nullopt;
  return valor;
}

qint16 Entero16(double valor) {
  const double redondeado = std::nearbyint(valor);  // the default rounding mode: halves to even
  // Written as a negated range test so that NaN fails it too; 32767.5 has become 32768 here and
  // raises.
  if (!(redondeado >= -32768.0 && redondeado <= 32767.0)) throw ErrorEstandar(Errores::Desbordamiento);
  return static_cast<qint16>(redondeado);
}

qint16 Entero16DeTexto(const QString& texto) {
  const auto valor = NumeroDeTexto(texto);
  if (!valor) throw ErrorEstandar(Errores::TiposNoCoinciden);
  return Entero16(*valor);
}

QString FechaPMS(const QString& valor) {
  bool digitos = valor.size() >= 6;
  for (qsizetype i = 0; digitos && i < 6; ++i) digitos = valor[i] >= u'0' && valor[i] <= u'9';
  if (!digitos) throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Type mismatch: ") + valor);
  const auto parte = [&](int desde) { return valor.mid(desde, 2).toInt(); };
  // "240230" is read as 2024, 2, 30 and comes out as 20240301.
  return FormatoAAAAMMDD(FechaSerial(AnioDeDosCifras(parte(0)), parte(2), parte(4)));
}
