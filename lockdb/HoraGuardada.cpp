/*
 * Chooses a reading by the type of the stored value and reduces it to a time of day. Whole numbers
 * and digit texts share one digit reader; other texts lose any leading date and are then matched
 * as a clock time. Both paths end in Hora, which refuses parts out of range.
 */
#include "lockdb/HoraGuardada.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace {

std::optional<QTime> Hora(int h, int m, int s = 0, int ms = 0) {
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return std::nullopt;
  return QTime(h, m, s, ms);
}

// "hhmm" or "hhmmss" (leading zeros may be missing, as a number keeps them).
std::optional<QTime> HoraDeDigitos(const QString& digitos) {
  // Up to four digits are read as hhmm, and five or six as hhmmss: 930 is 09:30, 5 is 00:05 and
  // 93005 is 09:30:05.
  if (digitos.size() > 6) return std::nullopt;
  const QString d = digitos.rightJustified(digitos.size() <= 4 ? 4 : 6, u'0');
  return Hora(d.mid(0, 2).toInt(), d.mid(2, 2).toInt(), d.size() == 6 ? d.mid(4, 2).toInt() : 0);
}

std::optional<QTime> HoraDeTexto(const QString& texto) {
  static const QRegularExpression fecha(QStringLiteral(
      "^(?:\\d{4}-\\d{1,2}-\\d{1,2}|\\d{1,2}/\\d{1,2}/\\d{2,4})(?:(?:T|\\s+)(.*))?$"));
  static const QRegularExpression hora(QStringLiteral(
      "^(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?(?:\\s*([ap])\\.?\\s?m\\.?)?$"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression digitos(QStringLiteral("^\\d{3,6}$"));
  QString t = texto.trimmed();
  if (const QRegularExpressionMatch m = fecha.match(t); m.hasMatch()) {
    if (m.captured(1).isEmpty()) return QTime(0, 0);
    t = m.captured(1);
  }
  if (digitos.match(t).hasMatch()) return HoraDeDigitos(t);
  const QRegularExpressionMatch m = hora.match(t);
  if (!m.hasMatch()) return std::nullopt;
  int h = m.captured(1).toInt();
  const QString ampm = m.captured(5).toLower();
  if (!ampm.isEmpty()) {
    // A twelve-hour clock: 12 AM is midnight and 12 PM noon.
    if (h < 1 || h > 12) return std::nullopt;
    // The remainder turns 12 into 0 before the afternoon's 12 hours are added: 12 AM gives 0, 12
    // PM 12 and 1 PM 13.
    h = h % 12 + (ampm == u"p" ? 12 : 0);
  }
  // The fraction is padded or cut to three digits to make milliseconds: ".5" is 500 and ".1239" is
  // 123. Parts missing from the text count as 0.
  return Hora(h, m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).left(3).leftJustified(3, u'0').toInt());
}

}  // namespace

std::optional<QTime> HoraGuardada(const QVariant& valor) {
  if (valor.isNull()) return QTime(0, 0);
  switch (valor.metaType().id()) {
    case QMetaType::QTime:
      return valor.toTime().isValid() ? std::optional<QTime>(valor.toTime()) : std::nullopt;
    case QMetaType::QDateTime:
      return valor.toDateTime().isValid() ? std::optional<QTime>(valor.toDateTime().time()) : std::nullopt;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
      const qlonglong n = valor.toLongLong();
      return n < 0 ? std::nullopt : HoraDeDigitos(QString::number(n));
    }
    case QMetaType::Double: {
      // A desktop database keeps a time as days since its zero date: the fraction is the time.
      const double dias = valor.toDouble();
      if (!std::isfinite(dias) || dias < 0) return std::nullopt;
      const double fraccion = dias - std::floor(dias);
      // 0.25 gives 06:00. A fraction just below 1 can round up to 86400000, one past the day's
      // last millisecond, hence the cap.
      return QTime::fromMSecsSinceStartOfDay(
          static_cast<int>(std::min<double>(std::round(fraccion * 86400000.0), 86399999.0)));
    }
    case QMetaType::QString: {
      const QString texto = valor.toString();
      return texto.trimmed().isEmpty() ? std::optional<QTime>(QTime(0, 0)) : HoraDeTexto(texto);
    }
    default:
      return std::nullopt;
  }
}
