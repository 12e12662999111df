#include "lockdb/Checkin.h"

#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/AyudasGenericasBD.h"
#include "lockdb/GruposCamas.h"
#include "lockdb/OyenteBD.h"
#include "lockdb/TextoDePMS.h"
#include "lockdb/ZR_DB.h"
#include "shared/FechaHora.h"
#include "shared/Log.h"
#include "shared/MascaraPistas.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <QTime>

namespace {

// The time goes in as the text "hh:mm", which the server's time column and the file
// database's text compare alike; a time that is no time of day is refused first.
QString HoraDe(const QString& hhmm) {
  const QTime hora = QTime::fromString(hhmm.left(4), QStringLiteral("HHmm"));
  if (!hora.isValid())
    throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Type mismatch: '%1'").arg(EnmascaraPistas(hhmm)),
                  QStringLiteral("InsertaCheckin"));
  return HoraDeHHMM(hhmm);
}

// Inside the stay's transaction the rows read are locked, so two workstations never
// hand out the same number.
Recordset Lee(const QString& sql, const QVariantList& parametros = {}) {
  ZR_DB& bd = BaseDatosActual();
  return bd.EnTransaccion() ? bd.LeeParaActualizar(sql, parametros) : bd.OpenRecordset_Error(sql, parametros);
}

// The highest number of a table: its first row by number, descending; 0 without rows.
QVariant PrimerNumero(const QString& tabla) {
  Recordset filas = Lee(QStringLiteral("select numreserva from ") + tabla +
                        QStringLiteral(" order by numreserva desc limit 1"));
  return filas.Vacio() ? QVariant(0) : filas.Campo(0);
}

// Nights written by one statement: within each engine's limits on a statement's values and
// compound selects (SQLite's 500), so that the longest stay takes some tens of trips.
int NochesPorSentencia(MotorBD motor) { return motor == MotorBD::SQLite ? 500 : 4000; }

// The statement that adds n nights of a stay (room, bed, number, then the n days, then the
// room and bed again), each unless the room and bed already hold it.
QString InsertaNoches(int n) {
  QString dias = QStringLiteral("select ? as dia");
  for (int i = 1; i < n; ++i) dias += QStringLiteral(" union all select ?");
  return QStringLiteral("insert into reservas (habitacion, camanumero, dia, estado, numreserva) select ?, ?, d.dia, 2, ? "
                        "from (") +
         dias +
         QStringLiteral(") d where not exists (select 1 from reservas r where r.habitacion = ? and r.camanumero = ? "
                        "and r.dia = d.dia)");
}

void BorraReservaEnCurso(qint32 numero) {
  ZR_DB& bd = BaseDatosActual();
  bd.Execute_Error(QStringLiteral("delete from reservas where numreserva = ?"), {numero});
  bd.Execute_Error(QStringLiteral("delete from checkin where numreserva = ?"), {numero});
}

}  // namespace

qint32 SiguienteNumeroReserva(const QString& tipo) {
  const bool historia = tipo == QLatin1String("H");
  const QVariant a = PrimerNumero(historia ? QStringLiteral("checkinh") : QStringLiteral("checkin"));
  if (a.isNull()) throw ErrorEstandar(Errores::UsoNoValidoDeNull, QStringLiteral("SiguienteNumeroReserva"));
  const QVariant b = PrimerNumero(historia ? QStringLiteral("reservash") : QStringLiteral("reservas"));
  qint32 n = static_cast<qint32>(a.toLongLong());
  if (!b.isNull() && b.toLongLong() > n) n = static_cast<qint32>(b.toLongLong());
  return n + 1;
}

void BorraReserva(qint32 numero) {
  if (BaseDatosActual().EnTransaccion())
    BorraReservaEnCurso(numero);
  else
    BaseDatosActual().Transaccion([&] { BorraReservaEnCurso(numero); });
}

void BorraReservasSolapadas(const QString& habitacion, const QDate& entrada, const QDate& salida) {
  Recordset filas = BaseDatosActual().OpenRecordset_Error(
      QStringLiteral("select numreserva from reservas where habitacion = ? and dia >= ? and dia < ? "
                     "group by numreserva"),
      {habitacion, entrada, salida});
  for (; !filas.Eof(); filas.MoveNext())
    BorraReserva(static_cast<qint32>(filas.Campo(0).toLongLong()));
}

void BorraEstanciasSinNoches(const QString& habitacion, qint32 cama, const QDate& entrada) {
  Recordset filas = BaseDatosActual().OpenRecordset_Error(
      QStringLiteral("select numreserva from checkin where habitacion = ? and camanumero = ? and fecha_in = ?"),
      {habitacion, cama, entrada});
  for (; !filas.Eof(); filas.MoveNext())
    BorraReserva(static_cast<qint32>(filas.Campo(0).toLongLong()));
}

qint32 NumeroCama(const QString& habitacion, const QString& nombreCama) {
  if (!Ajustes().QuiltaCamas) return 0;
  // A bed without a name is stored either as an empty text or as Null; the room's beds are
  // read once for the card operation.
  if (nombreCama.isEmpty()) {
    Recordset camas = CamasHabitacion(habitacion);
    for (; !camas.Eof(); camas.MoveNext()) {
      if (camas.Campo(2).toLongLong() != 0) return static_cast<qint32>(camas.Campo(0).toLongLong());
    }
    return 0;
  }
  const Recordset& filas = BaseDatosActual().LecturaConservada_Error(
      QStringLiteral("select camanumero from habitcamas where habitacion = ? and camanombre = ?"),
      {habitacion, nombreCama});
  if (filas.Vacio()) return 0;
  return static_cast<qint32>(filas.Campo(0).toLongLong());
}

void InsertaDiasReserva(const QDate& entrada, const QString& habitacion, qint32 numero, qint16 noches,
                        const QString& nombreCama) {
  ZR_DB& bd = BaseDatosActual();
  const qint32 cama = NumeroCama(habitacion, nombreCama);
  // The nights go in a run at a time, a night the room and bed already hold skipped in the
  // same statement: a long stay costs a few trips to a server, not one per night.
  const int porSentencia = NochesPorSentencia(bd.Motor());
  for (int desde = 0; desde < noches; desde += porSentencia) {
    const int cuantas = qMin<int>(porSentencia, noches - desde);
    QVariantList valores{habitacion, cama, numero};
    for (int i = 0; i < cuantas; ++i) valores << entrada.addDays(desde + i);
    valores << habitacion << cama;
    bd.Execute_Error(InsertaNoches(cuantas), valores);
  }
}

void InsertaCheckin(const QString& habitacion, const QString& fechaEntrada, const QString& horaEntrada,
                    const QString& fechaSalida, const QString& horaSalida, const QString& habitacion2,
                    const QString& habitacion3, const QString& areas, qint16 tarjetas, const QString& secuencia,
                    const std::function<void()>& escrituraPrevia) {
  // The caller's write on its own, once the stay's failed: the stay's failure is the one
  // raised, and the write tells the caller its own outcome (its failure is logged here).
  const auto previaSola = [&] {
    if (!escrituraPrevia) return;
    try {
      escrituraPrevia();
    } catch (...) {
      GrabaError(QStringLiteral("InsertaCheckin"), CapturaError());
    }
  };
  // Whether the stay's statements all ran: a failure after them is its COMMIT's.
  bool escrita = false;
  try {
    const QDate entrada = FechaDeAAAAMMDD(fechaEntrada);
    const QDate salida = FechaDeAAAAMMDD(fechaSalida);
    const QString horaIn = HoraDe(horaEntrada);
    const QString horaOut = HoraDe(horaSalida);
    const qint16 noches = static_cast<qint16>(entrada.daysTo(salida));
    BaseDatosActual().Transaccion([&] {
      escrita = false;
      if (escrituraPrevia) escrituraPrevia();
      const qint32 numero = SiguienteNumeroReserva(QStringLiteral("D"));
      BorraReservasSolapadas(habitacion, entrada, salida);
      // A stay with no nights (departure on or before arrival) has no nightly rows, so the
      // search above cannot see it; one of this bed with the same start is replaced too,
      // or the new stay could never be recorded.
      BorraEstanciasSinNoches(habitacion, NumeroCama(habitacion, QString()), entrada);
      BaseDatosActual().Execute_Error(
          QStringLiteral("insert into checkin (habitacion, camanumero, fecha_in, hora_in, fecha_out, hora_out, dni, "
                         "numtarj, estancia, areas, numsec, hab2, hab3, numreserva, emitida, rele2sel) "
                         "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          {habitacion, NumeroCama(habitacion, QString()), entrada, horaIn, salida, horaOut, QStringLiteral(" "),
           tarjetas, noches, areas, secuencia,
           TextoDePMS(FormatoHabitacion(habitacion2), AnchoColumna::CheckinHabitacion),
           TextoDePMS(FormatoHabitacion(habitacion3), AnchoColumna::CheckinHabitacion), numero, true, true});
      InsertaDiasReserva(entrada, habitacion, numero, noches, QString());
      escrita = true;
    });
  } catch (...) {
    // Nothing of the transaction was kept, unless its COMMIT reached a server lost before
    // it answered. The caller's write then goes in on its own.
    const RtError e = CapturaError();
    AvisaEstanciaFallida(e, escrita && ModoMySQL() && EscrituraEnDuda(e));
    previaSola();
    throw e;
  }
  AvisaEstanciaGuardada();
}
