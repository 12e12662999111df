#include "lockdb/ValoresMotor.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {

// A date or time that SQLite keeps as text; text that is neither stays as it is.
QVariant FechaDeTexto(const QString& texto, char tipo) {
  if (tipo == 'T') {
    for (const char* f : {"hh:mm:ss", "hh:mm", "h:mm"}) {
      const QTime t = QTime::fromString(texto, QLatin1String(f));
      if (t.isValid()) return t;
    }
    return texto;
  }
  for (const char* f : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-ddThh:mm:ss"}) {
    const QDateTime d = QDateTime::fromString(texto, QLatin1String(f));
    if (d.isValid()) return d;
  }
  const QDate d = QDate::fromString(texto, QStringLiteral("yyyy-MM-dd"));
  if (d.isValid()) return QDateTime(d, QTime(0, 0));
  return texto;
}

// The schema's date or time kind of a column ('D', 'T') whose values SQLite keeps as text;
// 0 for any other column, and for every column on MariaDB (its driver gives dates).
char FechaDeColumna(MotorBD motor, const QString& campo) {
  if (motor != MotorBD::SQLite) return 0;
  return ColumnasFechaEsquema().value(campo.toLower(), 0);
}

}  // namespace

QVariant ValorParaMotor(MotorBD motor, const QVariant& v) {
  if (v.isNull()) return v;
  switch (v.typeId()) {
    case QMetaType::Bool:
      return v.toBool() ? 1 : 0;
    case QMetaType::QDateTime:
      if (motor == MotorBD::SQLite) return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
      return v;
    case QMetaType::QDate:
      if (motor == MotorBD::SQLite) return v.toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
      return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime:
      if (motor == MotorBD::SQLite) return v.toTime().toString(QStringLiteral("hh:mm:ss"));
      return v;
    default:
      return v;
  }
}

QVariant ValorLeido(MotorBD motor, const QString& campo, signed char& tipoFecha, const QVariant& v) {
  if (v.isNull()) return QVariant();
  switch (v.typeId()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return v.toLongLong();
    case QMetaType::QString:
      if (tipoFecha < 0) tipoFecha = static_cast<signed char>(FechaDeColumna(motor, campo));
      if (tipoFecha != 0) return FechaDeTexto(v.toString(), static_cast<char>(tipoFecha));
      return v;
    default:
      return v;
  }
}
