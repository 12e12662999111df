#include "lockdb/AjustesSitio.h"
#include "lockdb/ConsultasHabitacion.h"
#include "lockdb/ConsultasTarjeta.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"
#include "tests/support/SitioBD.h"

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

TEST_P(ConsultasHabitacion, CheckinsLaterInTheDayOrLaterDatesAreLeftOut) {
  FijaRelojEn(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
  Ejecuta("INSERT INTO checkin (habitacion, camanumero, fecha_in, hora_in, numsec) VALUES ('0101', 0, ?, '13:00', '00000050')",
          {QDate(2026, 3, 9)});
  Ejecuta("INSERT INTO checkin (habitacion, camanumero, fecha_in, hora_in, numsec) VALUES ('0101', 1, ?, '08:00', '00000070')",
          {QDate(2026, 3, 11)});
  EXPECT_EQ(SecuenciaCheckins("0101"), "00000001");
  Ejecuta("INSERT INTO checkinh (habitacion, camanumero, fecha_in, hora_in, numsec) VALUES ('0101', 0, ?, '11:59', '00000030')",
          {QDate(2026, 3, 10)});
  EXPECT_EQ(SecuenciaCheckins("0101"), "00000030");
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
