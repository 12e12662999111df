#include "lockdb/ConsultasHabitacion.h"

#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/ConsultaBD.h"
#include "lockdb/GruposCamas.h"
#include "lockdb/HoraGuardada.h"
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

// A counting lock's numbers go round a ring: a new card takes the number after the room's
// current one, and a current one above 255 reads as 1, so cards carry 2 to 256, and 256
// stands where 1 does. A lap is 255 cards.
constexpr qlonglong kVuelta = 255;

// The room's counter as a place on the ring (1..255): above 255, below 1 or not a number
// reads as 1, where the next card starts a lap.
qlonglong LugarContador(const QString& s) {
  const std::optional<qlonglong> n = Numero(s);
  return n && *n >= 1 && *n <= kVuelta ? *n : 1;
}

// The place of a stay's number, when a counter handed it out (2..256); a stay of another
// kind of sequence (a minute count, 9999, 1) says nothing about the counter.
std::optional<qlonglong> LugarEstancia(const QString& s) {
  const std::optional<qlonglong> n = Numero(s);
  if (!n || *n < 2 || *n > kVuelta + 1) return std::nullopt;
  return *n > kVuelta ? 1 : *n;
}

// The counter once a number handed out at `lugar` of the ring is known: a number less than
// half a lap ahead brings a counter that was set back (a restored database) forward to it; a
// number half a lap or more ahead lies behind, on the lap before: the counter has gone round
// since. The take reads the latest stay so, and a card read judges a card so.
qlonglong ContadorTras(qlonglong contador, qlonglong lugar) {
  const qlonglong delante = ((lugar - contador) % kVuelta + kVuelta) % kVuelta;
  return delante >= 1 && delante <= kVuelta / 2 ? lugar : contador;
}

// The number of the room's stay that arrived last, by now, in one of the stay tables.
struct UltimaEstancia {
  QDateTime llegada;
  QString numero;
};

// The stays of one day of one table that have arrived by now (the current minute), and the
// one among them that arrived last. The time of arrival is read from whatever form it is kept
// in; one that cannot be read is refused: taken as midnight, a stay could fall behind an
// earlier one of its day and its card number be handed out again.
std::optional<UltimaEstancia> UltimaLlegadaDelDia(const QString& tabla, const QString& habitacion, const QDate& dia,
                                                  const QDateTime& ahora) {
  Recordset rs = Lee(QStringLiteral("SELECT numsec, hora_in FROM ") + tabla +
                         QStringLiteral(" WHERE habitacion = ? AND fecha_in >= ? AND fecha_in < ?"),
                     {habitacion, dia.toString(Qt::ISODate), dia.addDays(1).toString(Qt::ISODate)});
  const QTime minuto(ahora.time().hour(), ahora.time().minute());
  std::optional<UltimaEstancia> ultima;
  for (; !rs.Eof(); rs.MoveNext()) {
    const std::optional<QTime> hora = HoraGuardada(rs.Campo(1));
    if (!hora)
      throw RtError(Errores::TiposNoCoinciden,
                    QStringLiteral("Room %1 has a stay in %2 of %3 whose time of arrival cannot be read: \"%4\"")
                        .arg(habitacion, tabla, dia.toString(Qt::ISODate), rs.Campo(1).toString()),
                    QStringLiteral("SecuenciaCheckins"));
    if (dia == ahora.date() && *hora > minuto) continue;
    const QDateTime llego(dia, *hora);
    if (!ultima || llego > ultima->llegada)
      ultima = UltimaEstancia{llego, Texto(rs.Campo(0), QStringLiteral("SecuenciaCheckins"))};
  }
  return ultima;
}

// The room's stay in one table that arrived last, by now. Days are bound as their bare
// "yyyy-mm-dd" text, below every time of that day: the server reads it as the day at
// midnight, and on the file a day kept as "yyyy-mm-dd" or as "yyyy-mm-dd 00:00:00" sorts on
// the same side of it. The times are compared here, not by the engine (the file orders its
// forms of a time as texts), so the read goes along the index a day at a time: the latest
// day up to today, and when none of today's stays has arrived yet, the latest day before.
std::optional<UltimaEstancia> UltimaEstanciaDe(const QString& tabla, const QString& habitacion,
                                               const QDateTime& ahora) {
  const QDate hoy = ahora.date();
  for (const QDate antesDe : {hoy.addDays(1), hoy}) {
    const Recordset ultimo = Lee(QStringLiteral("SELECT fecha_in FROM ") + tabla +
                                     QStringLiteral(" WHERE habitacion = ? AND fecha_in < ?"
                                                    " ORDER BY fecha_in DESC LIMIT 1"),
                                 {habitacion, antesDe.toString(Qt::ISODate)});
    if (ultimo.Vacio()) return std::nullopt;
    const QDate dia = ultimo.Campo(0).toDateTime().date();
    std::optional<UltimaEstancia> ultima = UltimaLlegadaDelDia(tabla, habitacion, dia, ahora);
    if (ultima || dia != hoy) return ultima;
  }
  return std::nullopt;
}

// The room's stay that arrived last, by now, over current stays and the history; at the
// same arrival the current one, the newer record. None without stays.
std::optional<UltimaEstancia> UltimaEstanciaHabitacion(const QString& habitacion) {
  const QDateTime ahora = Ahora();
  const std::optional<UltimaEstancia> historia = UltimaEstanciaDe(QStringLiteral("checkinh"), habitacion, ahora);
  const std::optional<UltimaEstancia> actual = UltimaEstanciaDe(QStringLiteral("checkin"), habitacion, ahora);
  return actual && (!historia || actual->llegada >= historia->llegada) ? actual : historia;
}

// Whether the room's row is one of a room whose locks count their cards (device type L).
bool CuentaTarjetas(const Recordset& rs) {
  return !rs.Vacio() && rs.Campo(QStringLiteral("tipodispositivo")).toString() == QLatin1String("L");
}

// The sequence the room's cards carry now; for a counting lock's place on the ring, also the
// room's latest stay it was read with.
struct SecuenciaActual {
  QString secuencia;
  bool contador = false;
  std::optional<UltimaEstancia> ultima;
};

// The sequence the room's row gives, after its stays (the steps after sequence control and
// room groups). A counter (device type L) goes by the counting lock's ring; a minute count
// has eight hex digits and is raised to its latest stay's, compared as texts.
SecuenciaActual SecuenciaDeFila(const QString& habitacion, const Recordset& rs) {
  if (rs.Vacio()) return {QStringLiteral("00000000"), false, std::nullopt};
  QString s = Texto(rs.Campo(QStringLiteral("secuencia")), QStringLiteral("SecuenciaHabitacion"));
  if (CuentaTarjetas(rs)) {
    SecuenciaActual actual{QString(), true, UltimaEstanciaHabitacion(habitacion)};
    qlonglong contador = LugarContador(s);
    if (const std::optional<qlonglong> h = actual.ultima ? LugarEstancia(actual.ultima->numero) : std::nullopt)
      contador = ContadorTras(contador, *h);
    actual.secuencia = RellenaCerosIzq(QString::number(contador), 8);
    return actual;
  }
  const QString h = SecuenciaCheckins(habitacion);
  if (QString::compare(s, h) < 0) s = h;
  if (EsCeroSecuencia(s)) s = QStringLiteral("00000001");
  return {RellenaCerosIzq(s, 8), false, std::nullopt};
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

namespace {

SecuenciaActual LeeSecuenciaActual(const QString& habitacion) {
  if (!Ajustes().ControlSecuencia) return {RellenaCerosIzq(QStringLiteral("9999"), 8), false, std::nullopt};
  if (GrupoDeHabitacion(habitacion) > 0 || CamasDeHabitacion(habitacion))
    return {QStringLiteral("00000001"), false, std::nullopt};
  return SecuenciaDeFila(habitacion, FilaHabitacion(habitacion));
}

}  // namespace

QString SecuenciaHabitacion(const QString& habitacion) { return LeeSecuenciaActual(habitacion).secuencia; }

bool SecuenciaVigente(const QString& habitacion, const QString& secuenciaTarjeta, const QDateTime& inicioTarjeta) {
  const SecuenciaActual actual = LeeSecuenciaActual(habitacion);
  // A counting lock's card carries its number in decimal digits; on the ring a lower number
  // may be the newer card and a higher one a card of the lap before, as the take reads them.
  const std::optional<qlonglong> tarjeta = actual.contador ? LugarEstancia(secuenciaTarjeta) : std::nullopt;
  if (!tarjeta) return secuenciaTarjeta.toLongLong(nullptr, 16) >= actual.secuencia.toLongLong(nullptr, 16);
  const qlonglong contador = LugarContador(actual.secuencia);
  if (*tarjeta == contador) return true;
  if (ContadorTras(contador, *tarjeta) != *tarjeta) return false;
  // Less than half a lap ahead of the counter the ring alone cannot tell a card made after
  // the database was set back from one a lap old; the room's stays can: a stay that arrived
  // after the card's start came later than the card, so the card is of the lap before and
  // superseded. With no such stay the card is taken for one made after a restore.
  return !actual.ultima || !inicioTarjeta.isValid() || inicioTarjeta >= actual.ultima->llegada;
}

QString TomaSecuenciaHabitacion(const QString& habitacion) {
  const QString origen = QStringLiteral("TomaSecuenciaHabitacion");
  ZR_DB& bd = BaseDatosActual();
  QString tomada;
  bd.Transaccion([&] {
    const Recordset fila = bd.LeeParaActualizar(
        QStringLiteral("SELECT secuencia, tipodispositivo FROM habitacion WHERE numhab = ?"), {habitacion});
    if (fila.Vacio()) throw SinRegistro(origen);
    const QString actual = Ajustes().ControlSecuencia ? SecuenciaDeFila(habitacion, fila).secuencia
                                                      : RellenaCerosIzq(QStringLiteral("9999"), 8);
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
  const std::optional<UltimaEstancia> ultima = UltimaEstanciaHabitacion(habitacion);
  const QString r = ultima ? ultima->numero : QStringLiteral("0");
  return EsCeroSecuencia(r) ? QStringLiteral("00000001") : r;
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
