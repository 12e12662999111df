/*
 * Decodes the compact date and time codes of key cards and encodes a moment as minutes since 2000.
 * The decoders cut digits by position, build the day with FechaSerial and place the time on it
 * through EnMinuto. FechaCompactaAFecha joins the day-of-year and quarter-hour decoders. Results
 * depend on today's date for the four-year cycle, and on the shared two-digit-year window for
 * FechaDennhhDDMMAA.
 */
#include "shared/FechaTarjeta.h"

#include "shared/FechaHora.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"

#include <QTime>

#include <cmath>
#include <limits>

namespace {

constexpr int kMinutosDia = 24 * 60;

// A date at a number of minutes after its midnight, built from fields so that no time
// zone rule moves it.
QDateTime EnMinuto(const QDate& fecha, qint64 minutos) {
  // Rounds down for negative counts too, so the remainder stays in 0-1439: minute -1 is 23:59 of
  // the day before.
  const qint64 dias = minutos >= 0 ? minutos / kMinutosDia : (minutos - kMinutosDia + 1) / kMinutosDia;
  const int resto = static_cast<int>(minutos - dias * kMinutosDia);
  return QDateTime(fecha.addDays(dias), QTime(resto / 60, resto % 60));
}

}  // namespace

QDate DiaCero() { return QDate(1899, 12, 30); }

QDate DiaDelAnioAFecha(const QString& yddd) {
  // Tested before any parsing, since "9999" would otherwise be read as year digit 9 and day 999.
  if (yddd.left(4) == u"9999") return QDate(9999, 1, 1);
  const QString origen = QStringLiteral("DiaDelAnioAFecha");
  const int hoy = Ahora().date().year();
  // In 2026 the cycle starts in 2024, so digit 2 means 2026.
  const int anio = hoy - hoy % 4 + CampoNumerico(QStringView(yddd).mid(0, 1), origen);
  // The day of the year is passed as a day of January and carries: "2074" in 2026 is 15 March.
  return FechaSerial(anio, 1, CampoNumerico(QStringView(yddd).mid(1, 3), origen));
}

QDateTime CuartosDeHoraAHora(const QString& cuartos) {
  bool ok = false;
  const double q = cuartos.trimmed().toDouble(&ok);
  // The bound keeps the product below within a qint64. Fractions and negative counts pass: -1 is
  // 23:45 on the day before day zero.
  if (!ok || !std::isfinite(q) || std::abs(q) > 1e9) {
    throw ErrorEstandar(Errores::TiposNoCoinciden, QStringLiteral("CuartosDeHoraAHora"));
  }
  // Halves go to the even neighbour; whole counts are exact.
  return EnMinuto(DiaCero(), static_cast<qint64>(std::nearbyint(q * 15)));
}

QDateTime FechaCompactaAFecha(const QString& ydddqq) {
  const QDate fecha = DiaDelAnioAFecha(ydddqq.left(4));
  const QDateTime hora = CuartosDeHoraAHora(ydddqq.right(2));
  // A count of 96 or more carries a day, which a time of day cannot take.
  if (hora.date() != DiaCero()) throw ErrorEstandar(Errores::TiposNoCoinciden, QStringLiteral("FechaCompactaAFecha"));
  return QDateTime(fecha, hora.time());
}

QDateTime FechaDennhhDDMMAA(const QString& codigo) {
  // The open limits are matched first: ten zeros would otherwise carry back to a day in November,
  // and ten nines would fail the time check.
  if (codigo.isEmpty() || codigo == u"0000000000") return QDateTime(QDate(1950, 1, 1), QTime(0, 0));
  if (codigo == u"9999999999") return QDateTime(QDate(2999, 12, 31), QTime(0, 0));
  const QString origen = QStringLiteral("FechaDennhhDDMMAA");
  const QStringView c(codigo);
  const int minuto = CampoNumerico(c.mid(0, 2), origen);
  const int hora = CampoNumerico(c.mid(2, 2), origen);
  const int dia = CampoNumerico(c.mid(4, 2), origen);
  const int mes = CampoNumerico(c.mid(6, 2), origen);
  const int anio = AnioDeDosCifras(CampoNumerico(c.mid(8, 2), origen));
  const QDate fecha = FechaSerial(anio, mes, dia);
  const int minutos = hora * 60 + minuto;
  // The total is checked, not each field, so minute 90 with hour 01 is accepted as 02:30.
  if (minutos < 0 || minutos >= kMinutosDia) throw ErrorEstandar(Errores::TiposNoCoinciden, origen);
  return EnMinuto(fecha, minutos);
}

QString MinutosDesde2000Hex(const QDateTime& momento) {
  // Counted from calendar days and clock fields, so daylight saving adds no hour, and seconds are
  // dropped. 2 January 2000 00:01 is 1441, or 000005A1; 31 December 1999 23:59 is -1, or FFFFFFFF.
  const qint64 minutos = QDate(2000, 1, 1).daysTo(momento.date()) * kMinutosDia + momento.time().hour() * 60 +
                         momento.time().minute();
  if (minutos < std::numeric_limits<qint32>::min() || minutos > std::numeric_limits<qint32>::max()) {
    throw ErrorEstandar(Errores::Desbordamiento, QStringLiteral("MinutosDesde2000Hex"));
  }
  const auto enDosComplemento = static_cast<quint32>(static_cast<qint32>(minutos));
  return QString::number(enDosComplemento, 16).toUpper().rightJustified(8, u'0');
}
