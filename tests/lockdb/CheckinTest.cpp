#include "lockdb/Checkin.h"

#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Recordset.h"
#include "lockdb/ZR_DB.h"
#include "shared/RtError.h"
#include "tests/support/SitioBD.h"

#include <QDate>
#include <QElapsedTimer>
#include <QTime>

#include <gtest/gtest.h>

namespace {

class CheckinTest : public PruebaBD {
 protected:
  Recordset Filas(const QString& sql, const QVariantList& p = {}) {
    return BaseDatosActual().OpenRecordset_Error(sql, p);
  }
  qlonglong Numero(const QString& sql, const QVariantList& p = {}) { return Filas(sql, p).Campo(0).toLongLong(); }
  void Reserva(const char* habitacion, QDate dia, int numero, int cama = 0) {
    Ejecuta(QStringLiteral("insert into reservas (habitacion, camanumero, dia, estado, numreserva) values (?, ?, ?, 2, ?)"),
            {QLatin1String(habitacion), cama, dia, numero});
  }
  void Estancia(const char* habitacion, QDate entrada, int numero) {
    Ejecuta(QStringLiteral("insert into checkin (habitacion, camanumero, fecha_in, numreserva) values (?, 0, ?, ?)"),
            {QLatin1String(habitacion), entrada, numero});
  }
  void Registra(const char* entrada, const char* salida, const char* habitacion = "0101") {
    InsertaCheckin(QLatin1String(habitacion), QLatin1String(entrada), QStringLiteral("1430"),
                   QLatin1String(salida), QStringLiteral("1200"), QString(), QStringLiteral("202"),
                   QStringLiteral("00000003 000 000"), 2, QStringLiteral("00C37BA2"));
  }
};

TEST_P(CheckinTest, NextReservationNumberIsAboveBothTables) {
  EXPECT_EQ(SiguienteNumeroReserva(QStringLiteral("D")), 1);
  Estancia("0101", QDate(2024, 1, 1), 7);
  Reserva("0102", QDate(2024, 1, 1), 9);
  EXPECT_EQ(SiguienteNumeroReserva(QStringLiteral("D")), 10);
  Estancia("0103", QDate(2024, 1, 1), 9);
  EXPECT_EQ(SiguienteNumeroReserva(QStringLiteral("D")), 10);
  // The history tables are numbered on their own.
  EXPECT_EQ(SiguienteNumeroReserva(QStringLiteral("H")), 1);
  Ejecuta(QStringLiteral("insert into reservash (habitacion, camanumero, dia, numreserva) values ('0101', 0, ?, 40)"),
          {QDate(2023, 1, 1)});
  EXPECT_EQ(SiguienteNumeroReserva(QStringLiteral("H")), 41);
}

TEST_P(CheckinTest, AStayWritesItsRowAndOneReservationPerNight) {
  Registra("20240510", "20240513");
  Recordset c = Filas(QStringLiteral("select * from checkin"));
  ASSERT_EQ(c.RecordCount(), 1);
  EXPECT_EQ(c.Campo(QStringLiteral("habitacion")).toString(), QLatin1String("0101"));
  EXPECT_EQ(c.Campo(QStringLiteral("camanumero")).toLongLong(), 0);
  EXPECT_EQ(c.Campo(QStringLiteral("fecha_in")).toDateTime().date(), QDate(2024, 5, 10));
  EXPECT_EQ(c.Campo(QStringLiteral("hora_in")).toTime(), QTime(14, 30));
  EXPECT_EQ(c.Campo(QStringLiteral("fecha_out")).toDateTime().date(), QDate(2024, 5, 13));
  EXPECT_EQ(c.Campo(QStringLiteral("hora_out")).toTime(), QTime(12, 0));
  // Stored as the text hh:mm: the file database keeps it so (as the log's hora), the
  // server as its time of day.
  if (GetParam() == MotorBD::SQLite) {
    EXPECT_EQ(Filas(QStringLiteral("select hora_in || '|' || hora_out from checkin")).Campo(0).toString(),
              QLatin1String("14:30|12:00"));
  }
  EXPECT_EQ(c.Campo(QStringLiteral("dni")).toString(), QLatin1String(" "));
  EXPECT_EQ(c.Campo(QStringLiteral("numtarj")).toLongLong(), 2);
  EXPECT_EQ(c.Campo(QStringLiteral("estancia")).toLongLong(), 3);
  EXPECT_EQ(c.Campo(QStringLiteral("areas")).toString(), QLatin1String("00000003 000 000"));
  EXPECT_EQ(c.Campo(QStringLiteral("numsec")).toString(), QLatin1String("00C37BA2"));
  EXPECT_EQ(c.Campo(QStringLiteral("hab2")).toString(), QLatin1String("0000"));  // an empty room field
  EXPECT_EQ(c.Campo(QStringLiteral("hab3")).toString(), QLatin1String("0202"));
  EXPECT_EQ(c.Campo(QStringLiteral("numreserva")).toLongLong(), 1);
  EXPECT_NE(c.Campo(QStringLiteral("emitida")).toLongLong(), 0);
  EXPECT_NE(c.Campo(QStringLiteral("rele2sel")).toLongLong(), 0);
  Recordset r = Filas(QStringLiteral("select dia, estado, numreserva from reservas order by dia"));
  ASSERT_EQ(r.RecordCount(), 3);
  for (int i = 0; i < 3; ++i, r.MoveNext()) {
    EXPECT_EQ(r.Campo(0).toDateTime().date(), QDate(2024, 5, 10 + i));
    EXPECT_EQ(r.Campo(1).toLongLong(), 2);
    EXPECT_EQ(r.Campo(2).toLongLong(), 1);
  }
  // Seconds in the request's time are dropped.
  InsertaCheckin(QStringLiteral("0102"), QStringLiteral("20240510"), QStringLiteral("143015"), QStringLiteral("20240511"),
                 QStringLiteral("120059"), QString(), QString(), QString(), 1, QString());
  EXPECT_EQ(Filas(QStringLiteral("select hora_in from checkin where habitacion = '0102'")).Campo(0).toTime(),
            QTime(14, 30));
}

// A stay as long as the two-digit-year window allows (an arrival in 1950) writes every
// night, well within the PMS's time, replacing a reservation it overlaps.
TEST_P(CheckinTest, AVeryLongStayWritesEveryNightQuickly) {
  Reserva("0101", QDate(1987, 6, 5), 3);
  QElapsedTimer reloj;
  reloj.start();
  InsertaCheckin(QStringLiteral("0101"), QStringLiteral("19500101"), QStringLiteral("1400"), QStringLiteral("20261218"),
                 QStringLiteral("1200"), QString(), QString(), QString(), 1, QString());
  EXPECT_LT(reloj.elapsed(), 2000);
  const qlonglong noches = QDate(1950, 1, 1).daysTo(QDate(2026, 12, 18));
  EXPECT_EQ(Numero(QStringLiteral("select estancia from checkin where numreserva = 4")), noches);
  // The night held before was a reservation overlapping the stay: it was replaced.
  EXPECT_EQ(Numero(QStringLiteral("select count(*) from reservas where numreserva = 4")), noches);
  Recordset extremos = Filas(QStringLiteral("select min(dia), max(dia) from reservas where numreserva = 4"));
  EXPECT_EQ(extremos.Campo(0).toDateTime().date(), QDate(1950, 1, 1));
  EXPECT_EQ(extremos.Campo(1).toDateTime().date(), QDate(2026, 12, 17));
}

TEST_P(CheckinTest, AStayOfNoNightWritesNoReservationAndRemovesNone) {
  Reserva("0101", QDate(2024, 5, 10), 5);
  Registra("20240510", "20240510");
  EXPECT_EQ(Numero(QStringLiteral("select estancia from checkin where numreserva = 6")), 0);
  EXPECT_EQ(Numero(QStringLiteral("select count(*) from reservas")), 1);
}

TEST_P(CheckinTest, OverlappingStaysOfTheRoomAreReplaced) {
  Reserva("0101", QDate(2024, 5, 12), 5);
  Reserva("0101", QDate(2024, 5, 13), 5);
  Estancia("0101", QDate(2024, 5, 12), 5);
  Reserva("0101", QDate(2024, 5, 14), 6);  // starts on the new stay's last day: kept
  Reserva("0102", QDate(2024, 5, 12), 8);  // another room: kept
  Registra("20240511", "20240514");
  EXPECT_EQ(Numero(QStringLiteral("select count(*) from reservas where numreserva = 5")), 0);
  EXPECT_EQ(Numero(QStringLiteral("select count(*) from checkin where numreserva = 5")), 0);
  EXPECT_EQ(Numero(QStringLiteral("select count(*) from reservas where numreserva in (6, 8)")), 2);
  // Numbered before the removal: 5 is not handed out again.
  EXPECT_EQ(Numero(QStringLiteral("select numreserva from checkin")), 9);
  EXPECT_EQ(Numero(QStringLiteral("select count(*) from reservas where numreserva = 9")), 3);
}

// A day-use stay has no nightly rows; a later stay with the same start replaces it
// instead of failing on the room's stay key.
TEST_P(CheckinTest, ADayUseStayIsReplacedByAStayWithTheSameStart) {
  struct Caso {
    const char* nombre;
    const char* primeraSalida;
  } casos[] = {{"departure on arrival", "20240510"}, {"departure before arrival", "20240509"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Ejecuta(QStringLiteral("delete from checkin"));
    Ejecuta(QStringLiteral("delete from reservas"));
    Registra("20240510", c.primeraSalida);
    ASSERT_NO_THROW(Registra("20240510", "20240512"));
    EXPECT_EQ(Numero(QStringLiteral("select count(*) from checkin where habitacion = '0101'")), 1);
    EXPECT_EQ(Numero(QStringLiteral("select estancia from checkin where habitacion = '0101'")), 2);
    EXPECT_EQ(Numero(QStringLiteral("select count(*) from reservas where habitacion = '0101'")), 2);
  }
  // Another room's day-use stay with the same start is left alone.
  Registra("20240510", "20240510", "0102");
  Registra("20240510", "20240511");
  EXPECT_EQ(Numero(QStringLiteral("select count(*) from checkin where habitacion = '0102'")), 1);
}

TEST_P(CheckinTest, ANightTheRoomAlreadyHasIsSkipped) {
  // A night of another stay that the overlap rule does not remove (a bed-1 row while the
  // new stay is on bed 1 too, numbered apart) makes that one night be skipped.
  Ajustes().QuiltaCamas = true;
  Ejecuta(QStringLiteral("insert into habitcamas (habitacion, camanumero, camanombre) values ('0101', 1, '')"));
  InsertaDiasReserva(QDate(2024, 5, 10), QStringLiteral("0101"), 3, 1, QString());
  InsertaDiasReserva(QDate(2024, 5, 10), QStringLiteral("0101"), 4, 3, QString());
  EXPECT_EQ(Numero(QStringLiteral("select count(*) from reservas where numreserva = 3")), 1);
  EXPECT_EQ(Numero(QStringLiteral("select count(*) from reservas where numreserva = 4")), 2);
  EXPECT_EQ(Filas(QStringLiteral("select dia from reservas where numreserva = 4 order by dia"))
                .Campo(0).toDateTime().date(),
            QDate(2024, 5, 11));
}

TEST_P(CheckinTest, BedNumbersOnlyWhileBedsAreInUse) {
  Ejecuta(QStringLiteral("insert into habitcamas (habitacion, camanumero, camanombre) values ('0101', 3, '')"));
  Ajustes().QuiltaCamas = false;
  EXPECT_EQ(NumeroCama(QStringLiteral("0101"), QString()), 0);
  Ajustes().QuiltaCamas = true;
  EXPECT_EQ(NumeroCama(QStringLiteral("0101"), QString()), 3);
  EXPECT_EQ(NumeroCama(QStringLiteral("0306"), QStringLiteral("Bed B")), 2);
  EXPECT_EQ(NumeroCama(QStringLiteral("0306"), QStringLiteral("Bed C")), 0);
  Registra("20240510", "20240511");
  EXPECT_EQ(Numero(QStringLiteral("select camanumero from checkin")), 3);
  EXPECT_EQ(Numero(QStringLiteral("select camanumero from reservas")), 3);
}

// The overlapping stay is removed and the new one written in one transaction: when the
// new row or one of its nights cannot be written, the stay fails whole and the earlier stay
// is still there.
TEST_P(CheckinTest, AFailedStayLeavesTheEarlierOneIntact) {
  for (const char* tabla : {"checkin", "reservas"}) {
    SCOPED_TRACE(tabla);
    PruebaBD::TearDown();
    PruebaBD::SetUp();
    Reserva("0101", QDate(2024, 5, 10), 5);
    Reserva("0101", QDate(2024, 5, 11), 5);
    Estancia("0101", QDate(2024, 5, 9), 5);
    Estancia("0101", QDate(2024, 5, 10), 7);  // same room, bed and start as the new stay
    Sitio().RechazaFilasNuevas(QLatin1String(tabla));
    EXPECT_THROW(Registra("20240510", "20240512"), RtError);
    EXPECT_EQ(Numero(QStringLiteral("select count(*) from reservas where numreserva = 5")), 2);
    EXPECT_EQ(Numero(QStringLiteral("select count(*) from reservas")), 2);
    EXPECT_EQ(Numero(QStringLiteral("select count(*) from checkin")), 2);
    EXPECT_FALSE(BaseDatosActual().EnTransaccion());
  }
}

TEST_P(CheckinTest, MalformedDatesAndTimesAreRefused) {
  EXPECT_THROW(Registra("2024XX10", "20240512"), RtError);
  EXPECT_THROW(InsertaCheckin(QStringLiteral("0101"), QStringLiteral("20240510"), QStringLiteral("25"),
                              QStringLiteral("20240512"), QStringLiteral("1200"), QString(), QString(), QString(), 1,
                              QString()),
               RtError);
  EXPECT_EQ(Numero(QStringLiteral("select count(*) from checkin")), 0);
}

}  // namespace

EN_AMBOS_MOTORES(CheckinTest);
