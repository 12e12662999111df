#include "lockdb/ConsultasHabitacion.h"

#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/ConsultaBD.h"
#include "lockdb/GruposCamas.h"
#include "lockdb/ZR_DB.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <optional>

using namespace ConsultaBD;

namespace {

RtError SinRegistro(const QString& origen) {
  return RtError(ErroresBD::SinRegistroActual, QStringLiteral("No current record."), origen);
}

// The room's row: the card operation reads several of its columns, one look-up each.
const Recordset& FilaHabitacion(const QString& habitacion) {
  return LeeConservada(QStringLiteral("SELECT * FROM habitacion WHERE numhab = ?"), {habitacion});
}

bool EsCeroSecuencia(const QString& s) { return s == QLatin1String("0") || s == QLatin1String("00000000"); }

std::optional<qlonglong> Numero(const QString& s) {
  bool numero = false;
  const qlonglong n = s.trimmed().toLongLong(&numero);
  return numero ? std::optional<qlonglong>(n) : std::nullopt;
}

// The sequence the room's row gives, after its check-ins (the steps after sequence control
// and room groups). A counter (device type L) is compared with the check-ins' as a number:
// their rows keep it without leading zeros ("42"), which as a text would pass "00000043"
// and send the room's counter back. Hex minute counts have eight digits and compare as texts.
QString SecuenciaDeFila(const QString& habitacion, const Recordset& rs) {
  if (rs.Vacio()) return QStringLiteral("00000000");
  QString s = Texto(rs.Campo(QStringLiteral("secuencia")), QStringLiteral("SecuenciaHabitacion"));
  const bool decimal = rs.Campo(QStringLiteral("tipodispositivo")).toString() == QLatin1String("L");
  const QString h = SecuenciaCheckins(habitacion);
  const std::optional<qlonglong> ns = decimal ? Numero(s) : std::nullopt;
  const std::optional<qlonglong> nh = decimal ? Numero(h) : std::nullopt;
  if (ns && nh ? *ns < *nh : QString::compare(s, h) < 0) s = h;
  if (decimal) {
    bool numero = false;
    const double v = s.trimmed().toDouble(&numero);
    if (!numero || v > 255) s = QStringLiteral("1");
  }
  if (EsCeroSecuencia(s)) s = QStringLiteral("00000001");
  return RellenaCerosIzq(s, 8);
}

QString UltimaSecuencia(const QString& tabla, const QString& habitacion, const QDate& hoy, const QTime& ahora) {
  const Recordset rs = Lee(QStringLiteral("SELECT numsec FROM ") + tabla +
                               QStringLiteral(" WHERE habitacion = ? AND fecha_in <= ? AND hora_in <= ? "
                                              "ORDER BY fecha_in DESC, hora_in DESC"),
                           {habitacion, hoy, ahora});
  return rs.Vacio() ? QStringLiteral("0") : Texto(rs.Campo(0), QStringLiteral("SecuenciaCheckins"));
}

}  // namespace

bool ExisteHabitacion(const QString& habitacion) {
  return !FilaHabitacion(habitacion).Vacio();
}

bool HabitacionDeAlias(const QString& alias, QString& habitacion) {
  habitacion.clear();
  const Recordset rs = Lee(QStringLiteral("SELECT numhab FROM habitacion WHERE ifcalias = ? ORDER BY numhab"), {alias});
  if (rs.Vacio()) return false;
  habitacion = Texto(rs.Campo(0), QStringLiteral("HabitacionDeAlias"));
  return true;
}

bool HabitacionPrivada(const QString& habitacion) {
  const Recordset& rs = FilaHabitacion(habitacion);
  return rs.Vacio() ? false : Verdad(rs.Campo(QStringLiteral("privateroom")), QStringLiteral("HabitacionPrivada"));
}

QVariant CampoHabitacion(const QString& habitacion, const QString& columna) {
  ZR_DB& bd = BaseDatosActual();
  const QString real = bd.ColumnaValida(QStringLiteral("habitacion"), columna);
  if (real.isEmpty())
    throw RtError(ErroresBD::ElementoNoEncontrado,
                  QStringLiteral("Item not found in this collection: habitacion.") + columna,
                  QStringLiteral("CampoHabitacion"));
  const Recordset& rs = FilaHabitacion(habitacion);
  return rs.Vacio() ? QVariant(QStringLiteral("")) : rs.Campo(real);
}

qint16 PisoHabitacion(const QString& habitacion) {
  const Recordset& rs = FilaHabitacion(habitacion);
  if (!rs.Vacio()) return Entero16(rs.Campo(QStringLiteral("piso")), QStringLiteral("PisoHabitacion"));
  if (Lee(QStringLiteral("SELECT numhab FROM habitacion LIMIT 1")).Vacio()) throw SinRegistro(QStringLiteral("PisoHabitacion"));
  return 0;
}

qint16 PosicionPiso(qint16 piso) {
  Recordset rs = LeeConservada(QStringLiteral("SELECT piso FROM piso ORDER BY piso"));
  if (rs.Vacio()) throw SinRegistro(QStringLiteral("PosicionPiso"));
  qint16 n = 1;
  for (; !rs.Eof(); rs.MoveNext()) {
    if (Entero16(rs.Campo(0), QStringLiteral("PosicionPiso")) == piso) break;
    ++n;
  }
  return n;
}

QString SecuenciaHabitacion(const QString& habitacion) {
  if (!Ajustes().ControlSecuencia) return RellenaCerosIzq(QStringLiteral("9999"), 8);
  if (GrupoDeHabitacion(habitacion) > 0 || CamasDeHabitacion(habitacion)) return QStringLiteral("00000001");
  return SecuenciaDeFila(habitacion, FilaHabitacion(habitacion));
}

QString TomaSecuenciaHabitacion(const QString& habitacion) {
  const QString origen = QStringLiteral("TomaSecuenciaHabitacion");
  ZR_DB& bd = BaseDatosActual();
  QString tomada;
  bd.Transaccion([&] {
    const Recordset fila = bd.LeeParaActualizar(
        QStringLiteral("SELECT secuencia, tipodispositivo FROM habitacion WHERE numhab = ?"), {habitacion});
    if (fila.Vacio()) throw SinRegistro(origen);
    const QString actual =
        Ajustes().ControlSecuencia ? SecuenciaDeFila(habitacion, fila) : RellenaCerosIzq(QStringLiteral("9999"), 8);
    const std::optional<qlonglong> n = Numero(actual);
    if (!n)
      throw RtError(Errores::TiposNoCoinciden,
                    QStringLiteral("Room %1 holds a sequence that is not a number: %2").arg(habitacion, actual), origen);
    tomada = QString::number(*n + 1);
    Cambia(QStringLiteral("UPDATE habitacion SET secuencia = ? WHERE numhab = ?"),
           {tomada.rightJustified(8, u'0'), habitacion});
  });
  return tomada;
}

QString SecuenciaCheckins(const QString& habitacion) {
  const QDateTime ahora = Ahora();
  const QTime minuto(ahora.time().hour(), ahora.time().minute());
  const QString h1 = UltimaSecuencia(QStringLiteral("checkinh"), habitacion, ahora.date(), minuto);
  const QString h2 = UltimaSecuencia(QStringLiteral("checkin"), habitacion, ahora.date(), minuto);
  // Compared as texts, code unit by code unit: "9" is above "00000010".
  QString r = QString::compare(h1, h2) > 0 ? h1 : h2;
  if (EsCeroSecuencia(r)) r = QStringLiteral("00000001");
  return r;
}

void GuardaSecuenciaHabitacion(const QString& habitacion, const QString& secuencia) {
  if (Cambia(QStringLiteral("UPDATE habitacion SET secuencia = ? WHERE numhab = ?"), {secuencia, habitacion}) == 0)
    throw SinRegistro(QStringLiteral("GuardaSecuenciaHabitacion"));
}

void SubeSecuenciaHabitacion(const QString& habitacion, const QString& secuencia) {
  // Compared as the reading compares them: as texts, which orders eight hex digits. The
  // same value again (another card of the same minute) finds its row.
  if (Cambia(QStringLiteral("UPDATE habitacion SET secuencia = ? WHERE numhab = ? AND "
                            "(secuencia IS NULL OR secuencia <= ?)"),
             {secuencia, habitacion, secuencia}) > 0)
    return;
  if (Lee(QStringLiteral("SELECT numhab FROM habitacion WHERE numhab = ?"), {habitacion}).Vacio())
    throw SinRegistro(QStringLiteral("SubeSecuenciaHabitacion"));
}
