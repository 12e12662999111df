#include "lockdb/AjustesSitio.h"
#include "lockdb/Checkin.h"
#include "lockdb/ConsultasHabitacion.h"
#include "lockdb/ConsultasTarjeta.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"
#include "tests/support/SitioBD.h"

#include <set>
#include <vector>

namespace {

class ConsultasHabitacion : public PruebaBD {};
EN_AMBOS_MOTORES(ConsultasHabitacion);

TEST_P(ConsultasHabitacion, RoomsAliasesPrivacyAndFloorsOfTheDemoHotel) {
  EXPECT_TRUE(ExisteHabitacion("0101"));
  EXPECT_FALSE(ExisteHabitacion("101"));
  EXPECT_FALSE(ExisteHabitacion("0101' OR '1'='1"));

  QString hab = "previous";
  EXPECT_TRUE(HabitacionDeAlias("SUITE201", hab));
  EXPECT_EQ(hab, "0201");
  EXPECT_FALSE(HabitacionDeAlias("NOSUCH", hab));
  EXPECT_EQ(hab, "");

  EXPECT_TRUE(HabitacionPrivada("0107"));
  EXPECT_FALSE(HabitacionPrivada("0101"));
  EXPECT_FALSE(HabitacionPrivada("9999"));

  EXPECT_EQ(CampoHabitacion("0105", "TipoDispositivo").toString(), "L");
  EXPECT_EQ(CampoHabitacion("0105", "uiddsp").toLongLong(), 5);
  EXPECT_TRUE(CampoHabitacion("0101", "ifcalias").isNull());
  EXPECT_EQ(CampoHabitacion("9999", "uiddsp"), QVariant(QString("")));
  try {
    CampoHabitacion("0101", "numhab FROM habitacion; DROP TABLE habitacion; --");
    FAIL() << "an unknown column must raise";
  } catch (const RtError& e) {
    EXPECT_EQ(e.Numero, 3265);
  }
  EXPECT_TRUE(ExisteHabitacion("0101"));

  EXPECT_EQ(PisoHabitacion("0203"), 2);
  EXPECT_EQ(PosicionPiso(3), 3);
  EXPECT_EQ(PosicionPiso(7), 4);  // not there: the number of floors plus one
}

TEST_P(ConsultasHabitacion, EmptyFloorAndRoomTablesAreFailures) {
  Ejecuta("DELETE FROM piso");
  EXPECT_THROW(PosicionPiso(1), RtError);
  Ejecuta("DELETE FROM habitacion");
  EXPECT_THROW(PisoHabitacion("0101"), RtError);
}

struct CasoSecuencia {
  const char* nombre;
  const char* habitacion;
  const char* secuencia;   // stored in habitacion.secuencia (nullptr: leave it)
  const char* checkin;     // numsec of a check-in that started yesterday at 00:00 (nullptr: none)
  const char* checkinH;    // the same in the history
  const char* esperada;
};

const CasoSecuencia kSecuencias[] = {
    {"StoredSequenceWithoutCheckins", "0101", "00000007", nullptr, nullptr, "00000007"},
    {"LaterCheckinWins", "0101", "00000007", "00000009", nullptr, "00000009"},
    {"TextOrderNotNumeric", "0101", "00000010", nullptr, "9", "00000009"},
    {"LRoomAbove255StartsAgain", "0105", "00000300", nullptr, nullptr, "00000001"},
    {"LRoom255Stays", "0105", "00000255", nullptr, nullptr, "00000255"},
    {"LRoomNotANumber", "0105", "ABC", nullptr, nullptr, "00000001"},
    {"LRoomCounterAboveItsCheckinsAsANumber", "0105", "00000043", "42", nullptr, "00000043"},
    {"LRoomCheckinAboveTheCounter", "0105", "00000043", "44", nullptr, "00000044"},
    {"ZeroBecomesOne", "0101", "0", nullptr, nullptr, "00000001"},
    {"ThreeZerosStay", "0101", "000", "000", nullptr, "00000000"},
    {"GroupedRoom", "0302", "00000050", nullptr, nullptr, "00000001"},
    {"RoomWithBeds", "0306", "00000050", nullptr, nullptr, "00000001"},
    {"UnknownRoom", "9999", nullptr, nullptr, nullptr, "00000000"},
};

TEST_P(ConsultasHabitacion, SecuenciaHabitacionFollowsStoredAndCheckinSequences) {
  FijaRelojEn(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
  Ajustes().ControlSecuencia = true;
  for (const CasoSecuencia& c : kSecuencias) {
    SCOPED_TRACE(c.nombre);
    Ejecuta("DELETE FROM checkin");
    Ejecuta("DELETE FROM checkinh");
    if (c.secuencia) Ejecuta("UPDATE habitacion SET secuencia = ? WHERE numhab = ?", {c.secuencia, c.habitacion});
    const QVariantList fila{c.habitacion, QDate(2026, 3, 9), "00:00"};
    if (c.checkin)
      Ejecuta("INSERT INTO checkin (habitacion, camanumero, fecha_in, hora_in, numsec) VALUES (?, 0, ?, ?, ?)",
              fila + QVariantList{c.checkin});
    if (c.checkinH)
      Ejecuta("INSERT INTO checkinh (habitacion, camanumero, fecha_in, hora_in, numsec) VALUES (?, 0, ?, ?, ?)",
              fila + QVariantList{c.checkinH});
    EXPECT_EQ(SecuenciaHabitacion(c.habitacion), c.esperada);
  }
}

TEST_P(ConsultasHabitacion, SequenceControlOffGivesTheFixedSequence) {
  Ajustes().ControlSecuencia = false;
  EXPECT_EQ(SecuenciaHabitacion("0105"), "00009999");
}

// A stay counts once it has arrived: its day and time of arrival are one instant, compared
// with the current minute. Stays are written as a hand-made row would write them (a day at
// midnight, a time "hh:mm"), and one with the day alone.
TEST_P(ConsultasHabitacion, AStayCountsFromItsArrivalToTheMinute) {
  struct Caso {
    const char* nombre;
    int dia;           // days from today
    const char* hora;  // arrival time
    bool soloFecha;    // fecha_in kept as the day alone
    const char* esperada;
  };
  const Caso casos[] = {
      {"yesterday, later in the day than now", -1, "13:00", false, "00000050"},
      {"yesterday, earlier in the day than now", -1, "11:00", false, "00000050"},
      {"today, earlier than now", 0, "11:59", false, "00000050"},
      {"today, this very minute", 0, "12:00", false, "00000050"},
      {"today, kept as the day alone", 0, "11:00", true, "00000050"},
      {"today, later than now", 0, "12:01", false, "00000001"},
      {"today, later than now, kept as the day alone", 0, "12:01", true, "00000001"},
      {"tomorrow, earlier in the day than now", 1, "08:00", false, "00000001"},
  };
  const QDate hoy(2026, 3, 10);
  FijaRelojEn(QDateTime(hoy, QTime(12, 0, 40)));
  for (const char* tabla : {"checkin", "checkinh"}) {
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(tabla) + ": " + c.nombre);
      Ejecuta("DELETE FROM checkin");
      Ejecuta("DELETE FROM checkinh");
      const QString dia = hoy.addDays(c.dia).toString(Qt::ISODate);
      Ejecuta(QStringLiteral("INSERT INTO %1 (habitacion, camanumero, fecha_in, hora_in, numsec) "
                             "VALUES ('0101', 0, ?, ?, '00000050')")
                  .arg(QLatin1String(tabla)),
              {c.soloFecha ? dia : dia + " 00:00:00", QString::fromLatin1(c.hora)});
      EXPECT_EQ(SecuenciaCheckins("0101"), c.esperada);
    }
  }
}

// The stays' sequence is the latest arrival's, over both tables, whatever the numbers: a
// stay of 185 is not below a history of "99".
TEST_P(ConsultasHabitacion, SecuenciaCheckinsIsTheLatestArrival) {
  struct Caso {
    const char* nombre;
    const char* historia;  // numsec of a past stay that arrived at horaHistoria yesterday
    const char* horaHistoria;
    const char* actual;  // numsec of a current stay that arrived at 10:00 yesterday
    const char* esperada;
  };
  const Caso casos[] = {
      {"history of 99 before a stay of 185", "99", "08:00", "185", "185"},
      {"same arrival: the current stay", "99", "10:00", "185", "185"},
      {"history arrived later", "99", "11:00", "185", "99"},
      {"9 before 00000010", "9", "08:00", "00000010", "00000010"},
      {"only a history", "250", "08:00", nullptr, "250"},
      {"nothing", nullptr, nullptr, nullptr, "00000001"},
  };
  FijaRelojEn(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Ejecuta("DELETE FROM checkin");
    Ejecuta("DELETE FROM checkinh");
    if (c.historia)
      Ejecuta("INSERT INTO checkinh (habitacion, camanumero, fecha_in, hora_in, numsec) VALUES ('0105', 0, ?, ?, ?)",
              {QDate(2026, 3, 9), c.horaHistoria, c.historia});
    if (c.actual)
      Ejecuta("INSERT INTO checkin (habitacion, camanumero, fecha_in, hora_in, numsec) VALUES ('0105', 0, ?, '10:00', ?)",
              {QDate(2026, 3, 9), c.actual});
    EXPECT_EQ(SecuenciaCheckins("0105"), c.esperada);
  }
}

// A counting lock's takes go round a lap of 255 numbers (2 to 256, then 2 again). The room's
// latest stay brings a counter that was set back forward, when its number lies less than
// half a lap ahead; a number from the lap before lies behind.
TEST_P(ConsultasHabitacion, CounterTakesAcrossTheWrapAndTheLatestStay) {
  struct Estancia {
    const char* tabla;
    int dia;  // days from today
    const char* hora;
    const char* numsec;
  };
  struct Caso {
    const char* nombre;
    const char* contador;
    std::vector<Estancia> estancias;
    std::vector<const char*> tomas;
  };
  const std::vector<Caso> casos = {
      {"no stays", "00000042", {}, {"43", "44"}},
      {"no stays, across the wrap", "00000254", {}, {"255", "256", "2", "3"}},
      {"a stored 256 starts the lap", "00000256", {}, {"2"}},
      {"just below the wrap with a history of 250",
       "00000253",
       {{"checkinh", -1, "00:00", "250"}},
       {"254", "255", "256", "2", "3", "4", "5"}},
      {"after the wrap, the latest stay of 256", "00000002", {{"checkin", -1, "00:00", "256"}}, {"3", "4"}},
      {"after the wrap, a history of 120 from the lap before",
       "00000009",
       {{"checkinh", -2, "00:00", "120"}, {"checkin", -1, "00:00", "9"}},
       {"10", "11"}},
      {"a history of 99 beside a stay of 185",
       "00000150",
       {{"checkinh", -1, "00:00", "99"}, {"checkin", -1, "00:00", "185"}},
       {"186", "187"}},
      {"counter set back behind the latest stay", "00000150", {{"checkin", -1, "00:00", "185"}}, {"186"}},
      {"counter set back behind a past stay", "00000040", {{"checkinh", -2, "09:00", "100"}}, {"101"}},
      {"counter set back across the wrap", "00000250", {{"checkin", -1, "00:00", "10"}}, {"11"}},
      {"counter set back to the wrap", "00000256", {{"checkin", -1, "00:00", "40"}}, {"41"}},
      {"a stay of 256 ahead of the counter stands where 1 does", "00000200", {{"checkin", -1, "00:00", "256"}}, {"2"}},
      {"the latest stay is the later arrival",
       "00000150",
       {{"checkin", -2, "00:00", "185"}, {"checkinh", -1, "00:00", "120"}},
       {"151"}},
      {"the stay came yesterday later in the day than now",
       "00000150",
       {{"checkin", -1, "13:00", "185"}},
       {"186"}},
      {"a stay that arrives later today does not count yet",
       "00000150",
       {{"checkin", 0, "13:00", "185"}},
       {"151"}},
      {"127 ahead is a counter set back", "00000010", {{"checkin", -1, "00:00", "137"}}, {"138"}},
      {"128 ahead lies on the lap before", "00000010", {{"checkin", -1, "00:00", "138"}}, {"11"}},
      {"a stay of the control-off sequence", "00000150", {{"checkin", -1, "00:00", "00009999"}}, {"151"}},
      {"a stay of a minute count", "00000150", {{"checkin", -1, "00:00", "00C37BA1"}}, {"151"}},
      {"a counter that is not a number", "ABC", {}, {"2"}},
  };
  const QDate hoy(2026, 3, 10);
  FijaRelojEn(QDateTime(hoy, QTime(12, 0)));
  Ajustes().ControlSecuencia = true;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Ejecuta("DELETE FROM checkin");
    Ejecuta("DELETE FROM checkinh");
    Ejecuta("UPDATE habitacion SET secuencia = ? WHERE numhab = '0105'", {c.contador});
    for (const Estancia& e : c.estancias)
      Ejecuta(QStringLiteral("INSERT INTO %1 (habitacion, camanumero, fecha_in, hora_in, numsec) "
                             "VALUES ('0105', 0, ?, ?, ?)")
                  .arg(QLatin1String(e.tabla)),
              {hoy.addDays(e.dia).toString(Qt::ISODate) + " 00:00:00", e.hora, e.numsec});
    for (const char* toma : c.tomas) {
      // What the room's cards carry now: the number before the take (1 when the take is 2).
      EXPECT_EQ(SecuenciaHabitacion("0105"), QString::number(QString(toma).toInt() - 1).rightJustified(8, u'0'));
      EXPECT_EQ(TomaSecuenciaHabitacion("0105"), toma);
    }
  }
}

// A lap of earlier stays in the history, one a day, the newest (yesterday) 120, and a counter
// set back to 50. Each take's stay is recorded as a guest card's is, all arriving today: the
// first take comes after the history's 120, and then 300 takes follow one another round the
// lap, so that no number comes twice within 255 takes and none goes back.
TEST_P(ConsultasHabitacion, ThreeHundredTakesOverALapOfHistory) {
  const QDate hoy(2026, 3, 10);
  FijaRelojEn(QDateTime(hoy, QTime(12, 0)));
  Ajustes().ControlSecuencia = true;
  // Some 800 transactions: on the file, without waiting for the disk at each (nothing here
  // is about what a crash keeps).
  if (GetParam() == MotorBD::SQLite) Ejecuta("PRAGMA synchronous = OFF");
  for (int dias = 1; dias <= 255; ++dias)
    Ejecuta("INSERT INTO checkinh (habitacion, camanumero, fecha_in, hora_in, fecha_out, hora_out, numsec) "
            "VALUES ('0105', 0, ?, '14:00', ?, '11:00', ?)",
            {hoy.addDays(-dias), hoy.addDays(1 - dias), QString::number((120 - dias + 1 - 2 + 255) % 255 + 2)});
  Ejecuta("UPDATE habitacion SET secuencia = '00000050' WHERE numhab = '0105'");
  std::vector<int> tomas;
  for (int i = 0; i < 300; ++i) {
    const QString toma = TomaSecuenciaHabitacion("0105");
    InsertaCheckin("0105", "20260310", "0000", "20260312", "1100", "0", "0", "0000", 1, toma);
    tomas.push_back(toma.toInt());
  }
  ASSERT_EQ(tomas.front(), 121);
  for (size_t i = 1; i < tomas.size(); ++i)
    ASSERT_EQ(tomas[i], tomas[i - 1] == 256 ? 2 : tomas[i - 1] + 1) << "take " << i;
  for (size_t i = 0; i + 255 <= tomas.size(); ++i)
    ASSERT_EQ(std::set<int>(tomas.begin() + i, tomas.begin() + i + 255).size(), 255u) << "from take " << i;
}

// Two stays of one table arrived on the same day, one kept as the program writes a day and one
// as another tool may ("yyyy-mm-dd"): the later arrival is the one with the later time of day,
// whichever form its day is kept in.
TEST_P(ConsultasHabitacion, TheLatestStayOfADayIsTheLaterTimeWhateverFormItsDayIsKeptIn) {
  struct Caso {
    const char* nombre;
    const char* diaA;  // fecha_in of the stay of 185 at 00:00 ("D": the day)
    const char* diaB;  // fecha_in of the stay of 190 at 01:00
    const char* toma;
  };
  const Caso casos[] = {
      {"the earlier with the time, the later with the day alone", "D 00:00:00", "D", "191"},
      {"the earlier with the day alone, the later with the time", "D", "D 00:00:00", "191"},
      {"both with the time", "D 00:00:00", "D 00:00:00", "191"},
  };
  const QDate hoy(2026, 3, 10);
  FijaRelojEn(QDateTime(hoy, QTime(12, 0)));
  Ajustes().ControlSecuencia = true;
  const QString ayer = hoy.addDays(-1).toString(Qt::ISODate);
  for (const char* tabla : {"checkin", "checkinh"}) {
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(tabla) + ": " + c.nombre);
      Ejecuta("DELETE FROM checkin");
      Ejecuta("DELETE FROM checkinh");
      Ejecuta("UPDATE habitacion SET secuencia = '00000150' WHERE numhab = '0105'");
      const auto dia = [&](const char* forma) { return QString::fromLatin1(forma).replace(u'D', ayer); };
      // Two beds, so that both forms of the day are rows of their own on either engine.
      Ejecuta(QStringLiteral("INSERT INTO %1 (habitacion, camanumero, fecha_in, hora_in, numsec) "
                             "VALUES ('0105', 1, ?, '00:00', '185'), ('0105', 2, ?, '01:00', '190')")
                  .arg(QLatin1String(tabla)),
              {dia(c.diaA), dia(c.diaB)});
      EXPECT_EQ(SecuenciaCheckins("0105").toStdString(), "190");
      EXPECT_EQ(TomaSecuenciaHabitacion("0105").toStdString(), c.toma);
    }
  }
}

// Two stays of a counting lock's room (counter 150) on one day, their times of arrival kept in
// the forms the file may hold (a tool, a desktop database carried over; "0100" is kept as a
// number by the column): the later arrival is the latest stay whatever its form, a time not
// yet come today does not count, and a time that cannot be read is refused in words, never
// taken as midnight. No time at all (Null, blanks) is the start of the day.
TEST_P(ConsultasHabitacion, TheLatestStayIsReadFromEveryFormOfTimeTheFileKeeps) {
  if (GetParam() != MotorBD::SQLite) GTEST_SKIP() << "the server's time column keeps one form";
  struct Caso {
    const char* nombre;
    int dia;  // days from today, both stays
    QVariant hora185;
    QVariant hora190;
    const char* toma;  // nullptr: refused
  };
  const QVariant nulo(QMetaType(QMetaType::QString));
  const Caso casos[] = {
      {"a desktop database's date and time", -1, "00:00", "1899-12-30 01:00:00", "191"},
      {"a trailing blank", -1, "00:00", "01:00 ", "191"},
      {"blanks around", -1, "00:00", "  01:00\t", "191"},
      {"four digits", -1, "00:00", "0100", "191"},
      {"six digits", -1, "00:00", "010000", "191"},
      {"a whole number", -1, "00:00", 100, "191"},
      {"a twelve-hour clock", -1, "00:00", "1:00 AM", "191"},
      {"a twelve-hour clock with points", -1, "00:00", "1:00 a.m.", "191"},
      {"seconds and milliseconds", -1, "00:00", "01:00:00.000", "191"},
      {"one digit of hour", -1, "00:00", "1:00", "191"},
      {"a date with T", -1, "00:00", "2026-03-09T01:00:00", "191"},
      {"a day first date", -1, "00:00", "09/03/2026 01:00", "191"},
      {"a desktop database's fraction of a day", -1, "00:00", 1.0 / 24, "191"},
      {"a desktop database's days and fraction", -1, "00:00", 46090.0 + 1.0 / 24, "191"},
      {"midnight as 12 AM, the later at 12:30 AM", -1, "12:00 AM", "12:30 AM", "191"},
      {"noon as 12 PM, the later at 1 PM", -1, "12:00 PM", "1:00 PM", "191"},
      {"the earlier kept as a desktop database's zero date", -1, "1899-12-30", "01:00", "191"},
      {"the earlier a whole number 0", -1, 0, "0100", "191"},
      {"185 is the later, at 1:00 AM", -1, "1:00 AM", "00:00", "186"},
      {"185 is the later, at 0100", -1, "0100", "00:00", "186"},
      {"185 is the later, of a date and time", -1, "1899-12-30 13:00:00", "12:59", "186"},
      {"no time kept is the start of the day", -1, "01:00", nulo, "186"},
      {"blanks are no time kept", -1, "01:00", "  ", "186"},
      {"today, 190 arrived at 11 AM", 0, "00:00", "11:00 AM", "191"},
      {"today, 190 arrives at 1 PM", 0, "00:00", "1:00 PM", "186"},
      {"today, 190 arrives at 1300", 0, "00:00", "1300", "186"},
      {"today, 190 arrives at a date and 13:00", 0, "00:00", "1899-12-30 13:00:00", "186"},
      {"today, only 190, not yet come: yesterday's none", 0, "13:00", "1300", "151"},
      {"an hour past the day", -1, "00:00", "25:00", nullptr},
      {"a minute past the hour", -1, "00:00", "01:60", nullptr},
      {"13 PM", -1, "00:00", "13:00 PM", nullptr},
      {"words", -1, "00:00", "one o'clock", nullptr},
      {"a time with its zone", -1, "00:00", "01:00Z", nullptr},
      {"seven digits", -1, "00:00", 1000000, nullptr},
      {"a negative number", -1, "00:00", -1, nullptr},
  };
  const QDate hoy(2026, 3, 10);
  FijaRelojEn(QDateTime(hoy, QTime(12, 0)));
  Ajustes().ControlSecuencia = true;
  // Some 400 statements: without waiting for the disk at each (nothing here is about what a
  // crash keeps).
  Ejecuta("PRAGMA synchronous = OFF");
  for (const char* tabla : {"checkin", "checkinh"}) {
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(tabla) + ": " + c.nombre);
      Ejecuta("DELETE FROM checkin");
      Ejecuta("DELETE FROM checkinh");
      Ejecuta("UPDATE habitacion SET secuencia = '00000150' WHERE numhab = '0105'");
      const QString dia = hoy.addDays(c.dia).toString(Qt::ISODate) + " 00:00:00";
      const QString sql = QStringLiteral("INSERT INTO %1 (habitacion, camanumero, fecha_in, hora_in, numsec) "
                                         "VALUES ('0105', ?, ?, ?, ?)")
                              .arg(QLatin1String(tabla));
      if (std::string_view(c.nombre).find("only 190") == std::string_view::npos)
        Ejecuta(sql, {1, dia, c.hora185, "185"});
      Ejecuta(sql, {2, dia, c.hora190, "190"});
      if (c.toma) {
        EXPECT_EQ(TomaSecuenciaHabitacion("0105").toStdString(), c.toma);
        continue;
      }
      try {
        TomaSecuenciaHabitacion("0105");
        ADD_FAILURE() << "a time that cannot be read was taken";
      } catch (const RtError& e) {
        // The words name the room, the table, the day and the value as kept.
        EXPECT_EQ(e.Numero, 13);
        for (const QString& dicho : {QStringLiteral("0105"), QString::fromLatin1(tabla), QStringLiteral("2026-03-09"),
                                     c.hora190.toString()})
          EXPECT_TRUE(e.Descripcion.contains(dicho)) << e.Descripcion.toStdString() << " lacks " << dicho.toStdString();
      }
      EXPECT_EQ(CampoHabitacion("0105", "secuencia").toString(), "00000150") << "a refused take stores nothing";
    }
  }
}

// A counting lock's card is current when it carries the room's number now, or a number less
// than half a lap ahead of it (a card made after the counter was set back, as the take reads
// it) unless the room's latest stay arrived after the card's start (the card is a lap old); a
// card behind the counter is not, however its number compares. Other rooms' cards compare
// their eight digits with the room's, whatever their dates.
TEST_P(ConsultasHabitacion, ACardIsCurrentByTheRingOfItsRoomAndItsStays) {
  const QDate hoy(2026, 3, 10);
  const QDateTime ayer(hoy.addDays(-1), QTime(14, 0));  // the card's start, unless said
  struct Caso {
    const char* nombre;
    const char* habitacion;
    const char* secuencia;  // the room's stored sequence
    const char* tarjeta;    // the card's eight digits
    const char* estancia;   // numsec of the room's one stay (nullptr: none)
    QDateTime llegada;      // its arrival
    bool vigente;
  };
  const Caso casos[] = {
      {"counter 3, a card 250 of the lap before", "0105", "00000003", "00000250", nullptr, {}, false},
      {"counter 3, the card before its own", "0105", "00000003", "00000002", nullptr, {}, false},
      {"counter 3, its own card", "0105", "00000003", "00000003", nullptr, {}, true},
      {"counter 250, a card a step ahead", "0105", "00000250", "00000251", nullptr, {}, true},
      {"counter 256, its own card", "0105", "00000256", "00000256", nullptr, {}, true},
      {"counter 256, the card before its own", "0105", "00000256", "00000255", nullptr, {}, false},
      {"counter 256, a card half a lap behind", "0105", "00000256", "00000129", nullptr, {}, false},
      {"counter 256, a card a step ahead", "0105", "00000256", "00000002", nullptr, {}, true},
      {"counter 2, the card 256 before its own", "0105", "00000002", "00000256", nullptr, {}, false},
      {"counter 10, a card 127 ahead", "0105", "00000010", "00000137", nullptr, {}, true},
      {"counter 10, a card 128 ahead lies on the lap before", "0105", "00000010", "00000138", nullptr, {}, false},
      {"counter 3, a card without sequence", "0105", "00000003", "FFFFFFFF", nullptr, {}, true},
      // The stays tell a card a lap old from one made after a restore.
      {"counter 3, a card 128 older, its stay arrived after the card's start", "0105", "00000003", "00000130", "3",
       ayer.addSecs(60), false},
      {"counter 3, a card 128 older, its stay arrived at the card's start", "0105", "00000003", "00000130", "3", ayer,
       true},
      {"counter 3, a card 128 older, its stay arrived before the card's start", "0105", "00000003", "00000130", "3",
       ayer.addDays(-1), true},
      {"counter 250, a card 248 older across the wrap, a later stay", "0105", "00000250", "00000002", "250",
       ayer.addSecs(3600), false},
      {"counter 250, a card 254 older, a later stay in a minute count", "0105", "00000250", "00000251", "00C37BA1",
       ayer.addSecs(3600), false},
      {"a later stay of 10 brings the counter to it: its own card", "0105", "00000003", "00000010", "10",
       ayer.addSecs(3600), true},
      {"a later stay of 10 brings the counter to it: a card a step ahead", "0105", "00000003", "00000011", "10",
       ayer.addSecs(3600), false},
      {"a later stay of 10 brings the counter to it: a card behind", "0105", "00000003", "00000005", "10",
       ayer.addDays(-1), false},
      {"counter 3, its own card, a later stay of its number", "0105", "00000003", "00000003", "3", ayer.addSecs(60),
       true},
      {"counter 3, a card 128 older, a stay not yet arrived", "0105", "00000003", "00000130", "3",
       QDateTime(hoy, QTime(13, 0)), true},
      {"a minute count below the room's", "0101", "00C37BA2", "00C37BA1", nullptr, {}, false},
      {"a minute count at the room's", "0101", "00C37BA2", "00C37BA2", nullptr, {}, true},
      {"a minute count at the room's, a later stay", "0101", "00C37BA2", "00C37BA2", "00C37BA2", ayer.addSecs(60),
       true},
      {"a minute count above 255 in a minute-count room", "0101", "00000003", "00000250", nullptr, {}, true},
  };
  FijaRelojEn(QDateTime(hoy, QTime(12, 0)));
  Ajustes().ControlSecuencia = true;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Ejecuta("DELETE FROM checkin");
    Ejecuta("DELETE FROM checkinh");
    Ejecuta("UPDATE habitacion SET secuencia = ? WHERE numhab = ?", {c.secuencia, c.habitacion});
    if (c.estancia)
      Ejecuta("INSERT INTO checkinh (habitacion, camanumero, fecha_in, hora_in, numsec) VALUES (?, 0, ?, ?, ?)",
              {c.habitacion, c.llegada.date().toString(Qt::ISODate) + " 00:00:00", c.llegada.time().toString("hh:mm"),
               c.estancia});
    EXPECT_EQ(SecuenciaVigente(c.habitacion, c.tarjeta, ayer), c.vigente);
  }
}

TEST_P(ConsultasHabitacion, StoringASequenceNeedsTheRoom) {
  GuardaSecuenciaHabitacion("0105", "00009999");
  EXPECT_EQ(CampoHabitacion("0105", "secuencia").toString(), "00009999");
  GuardaSecuenciaHabitacion("0105", "00009999");  // unchanged value: the row is still found
  EXPECT_THROW(GuardaSecuenciaHabitacion("9999", "00000001"), RtError);
}

// A counter's next number is stored as it is taken; what a later card of the room reads
// as its current sequence follows the same rules.
TEST_P(ConsultasHabitacion, TakingACounterStoresItsNextNumber) {
  FijaRelojEn(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
  Ajustes().ControlSecuencia = true;
  EXPECT_EQ(TomaSecuenciaHabitacion("0105"), "42");
  EXPECT_EQ(TomaSecuenciaHabitacion("0105"), "43");
  EXPECT_EQ(CampoHabitacion("0105", "secuencia").toString(), "00000043");
  Ejecuta("INSERT INTO checkin (habitacion, camanumero, fecha_in, hora_in, numsec) VALUES ('0105', 0, ?, '00:00', '50')",
          {QDate(2026, 3, 9)});
  EXPECT_EQ(TomaSecuenciaHabitacion("0105"), "51");
  Ejecuta("DELETE FROM checkin");
  Ejecuta("UPDATE habitacion SET secuencia = '00000255' WHERE numhab = '0105'");
  EXPECT_EQ(TomaSecuenciaHabitacion("0105"), "256");
  EXPECT_EQ(TomaSecuenciaHabitacion("0105"), "2");  // the lock's counter starts again above 255
  Ajustes().ControlSecuencia = false;
  EXPECT_EQ(TomaSecuenciaHabitacion("0105"), "10000");
  EXPECT_THROW(TomaSecuenciaHabitacion("9999"), RtError);
}

// A minute count is stored only above the room's: a request that began earlier and ends
// later leaves the later one.
TEST_P(ConsultasHabitacion, ARaisedSequenceNeverGoesBack) {
  struct Caso {
    const char* guardada;  // nullptr: Null
    const char* nueva;
    const char* queda;
  };
  const Caso casos[] = {
      {"00C37BA2", "00C37BA1", "00C37BA2"},
      {"00C37BA2", "00C37BA3", "00C37BA3"},
      {"00000000", "00C37BA1", "00C37BA1"},
      {nullptr, "00C37BA1", "00C37BA1"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nueva);
    Ejecuta("UPDATE habitacion SET secuencia = ? WHERE numhab = '0101'",
            {c.guardada ? QVariant(QString::fromLatin1(c.guardada)) : QVariant(QMetaType(QMetaType::QString))});
    SubeSecuenciaHabitacion("0101", c.nueva);
    EXPECT_EQ(CampoHabitacion("0101", "secuencia").toString(), c.queda);
  }
  EXPECT_THROW(SubeSecuenciaHabitacion("9999", "00C37BA1"), RtError);
}

TEST_P(ConsultasHabitacion, NullWhereATextIsNeededIsAFailure) {
  Ajustes().ControlSecuencia = true;
  Ejecuta("UPDATE habitacion SET secuencia = NULL WHERE numhab = '0101'");
  EXPECT_THROW(SecuenciaHabitacion("0101"), RtError);
}

}  // namespace
