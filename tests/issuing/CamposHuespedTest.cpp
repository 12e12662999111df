/*
 * Checks how LlenaCamposHuesped turns a guest record into the numbered text slots of the shared
 * CamposTarjeta array. Each test starts from the same valid record, changes the fields it is
 * about, fills the slots and reads them back. The start date and time in slots 2 and 4 get the
 * closest look, because they depend on the lock type, the kind of issue and the current time. For
 * that reason the clock is fixed before each test and released after it.
 */
#include "issuing/CamposHuesped.h"

#include "issuing/CamposTarjeta.h"
#include "issuing/OperacionTarjeta.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

DatosHuesped Huesped() {
  // Dates come in as yyyymmdd and times as hhmm, while the slots hold dd/mm/yyyy and hh:mm. Type C
  // takes the two-hour shift, so this 14:00 arrival is expected as 12:00 in slot 4.
  DatosHuesped d;
  d.codigoHotel = QStringLiteral("1234");
  d.habitacion = QStringLiteral("0301");
  d.habitacionTarjeta = QStringLiteral("03010003");
  d.fechaEntrada = QStringLiteral("20240510");
  d.horaEntrada = QStringLiteral("1400");
  d.fechaSalida = QStringLiteral("20240512");
  d.horaSalida = QStringLiteral("1200");
  d.codigo = QStringLiteral("01");
  d.secuencia = QStringLiteral("0001F2A3");
  d.uidDispositivo = QStringLiteral("15");
  d.tipoDispositivo = QStringLiteral("C");
  d.resultadoTipo = QStringLiteral("N");
  d.mascaraAreas = QStringLiteral("00000003 000");
  d.listaAreas = QStringLiteral("101 102");
  d.listaAscensores = QStringLiteral("01111");
  return d;
}

class CamposHuespedTest : public ::testing::Test {
 protected:
  // The L lock rules compare the stay with the present, so their expected times hold only at this
  // moment. The 20 seconds must not show in the slots: now less a minute is 15:29.
  void SetUp() override { FijaRelojEn(QDateTime(QDate(2024, 5, 10), QTime(15, 30, 20))); }
  void TearDown() override {
    RestauraReloj();
    ReiniciaOperacionTarjeta();
  }
};

TEST_F(CamposHuespedTest, EverySlotOfAGuestCard) {
  // Stale text in a slot that a guest card leaves empty shows that the fill clears the array
  // first.
  CamposTarjeta[40] = QStringLiteral("left over");
  DatosHuesped d = Huesped();
  d.horarioVerano = true;
  LlenaCamposHuesped(d);
  const std::pair<int, const char*> esperados[] = {
      {0, "1234"},          {1, "03010003"},  {2, "10/05/2024"}, {3, ""},       {4, "12:00"},
      {5, "12/05/2024"},    {6, "1"},         {7, "12:00"},      {8, "01"},     {9, "0001F2A3"},
      {10, "15"},           {11, ""},         {12, "00000003 000"}, {13, "2"},  {14, ""},
      {15, "1"},            {16, "01111"},    {17, "0"},         {18, "C"},     {19, "0301"},
      {20, "N"},            {21, "101 102"},  {40, ""},
  };
  for (const auto& [slot, valor] : esperados) EXPECT_EQ(CamposTarjeta[slot], QLatin1String(valor)) << slot;
  // The second fill runs over the first one's slots, so slot 13 must be rewritten from 2 to 0, not
  // left alone.
  d.horarioVerano = false;
  LlenaCamposHuesped(d);
  EXPECT_EQ(CamposTarjeta[13], QLatin1String("0"));
}

TEST_F(CamposHuespedTest, StartTimeRules) {
  struct Caso {
    const char* nombre;
    const char* tipo;
    // For an L lock this sets how much is taken off: one minute for N, two for D or an empty text.
    // A start of 15:29 is still close enough to 15:30 to be kept, and N makes it 15:28. The stay
    // that is over has an empty kind, so 10:00 becomes 09:58. Type C loses two hours with N and D
    // alike.
    const char* emision;
    const char* fechaIn;
    const char* horaIn;
    const char* fechaOut;
    const char* horaOut;
    const char* fecha;
    const char* hora;
  };
  // Now is 10/05/2024 15:30.
  const Caso casos[] = {
      {"other locks start two hours early", "C", "N", "20240510", "1400", "20240512", "1200", "10/05/2024", "12:00"},
      {"two hours early across midnight", "C", "D", "20240510", "0100", "20240512", "1200", "09/05/2024", "23:00"},
      {"day 00 is the last day of the month before", "A", "N", "20240300", "1200", "20240301", "1200", "29/02/2024",
       "10:00"},
      {"L lock, start past and end ahead: now less a minute", "L", "N", "20240510", "1430", "20240511", "1200",
       "10/05/2024", "15:29"},
      {"L lock, duplicate: now less two minutes", "L", "D", "20240510", "1430", "20240511", "1200", "10/05/2024",
       "15:28"},
      {"L lock, start within two minutes stays", "L", "N", "20240510", "1529", "20240511", "1200", "10/05/2024",
       "15:28"},
      {"L lock, start ahead keeps its time", "L", "N", "20240511", "0000", "20240512", "1200", "10/05/2024", "23:59"},
      {"L lock, stay already over keeps its start", "L", "", "20240501", "1000", "20240502", "1000", "01/05/2024",
       "09:58"},
  };
  for (const Caso& c : casos) {
    DatosHuesped d = Huesped();
    d.tipoDispositivo = QLatin1String(c.tipo);
    d.resultadoTipo = QLatin1String(c.emision);
    d.fechaEntrada = QLatin1String(c.fechaIn);
    d.horaEntrada = QLatin1String(c.horaIn);
    d.fechaSalida = QLatin1String(c.fechaOut);
    d.horaSalida = QLatin1String(c.horaOut);
    LlenaCamposHuesped(d);
    // Date and time are checked together because the shift can cross midnight: 01:00 less two
    // hours is 23:00 on the day before.
    EXPECT_EQ(CamposTarjeta[2], QLatin1String(c.fecha)) << c.nombre;
    EXPECT_EQ(CamposTarjeta[4], QLatin1String(c.hora)) << c.nombre;
  }
}

TEST_F(CamposHuespedTest, MalformedDatesAreTypeMismatches) {
  // Each pair has one bad part: letters in the month, hour 25, a time without minutes, and a long
  // digit text that must not appear readable in the error message.
  for (auto [fecha, hora] : {std::pair{"2024XX10", "1400"}, std::pair{"20240510", "2500"},
                             std::pair{"20240510", "14"}, std::pair{"20240510", "4168765432109876 D"}}) {
    DatosHuesped d = Huesped();
    d.fechaEntrada = QLatin1String(fecha);
    d.horaEntrada = QLatin1String(hora);
    try {
      LlenaCamposHuesped(d);
      ADD_FAILURE() << fecha << ' ' << hora;
    } catch (const RtError& e) {
      EXPECT_EQ(e.Numero, Errores::TiposNoCoinciden) << fecha << ' ' << hora;
      // The text quotes the value masked within its own bounds, not cut short by the quote.
      EXPECT_FALSE(e.Descripcion.contains(u"41687654")) << e.Descripcion.toStdString();
    }
  }
}

// Card times are wall-clock times: two hours before 03:30 on the night the clocks go
// forward is 01:30, whatever the zone did in between.
TEST_F(CamposHuespedTest, ShiftIgnoresDaylightSavingJumpLocalTime) {
  DatosHuesped d = Huesped();
  d.fechaEntrada = QStringLiteral("20240331");
  d.horaEntrada = QStringLiteral("0330");
  // Counted in elapsed time, two hours before 03:30 would be 00:30 in a zone that skips from 02:00
  // to 03:00 that night.
  LlenaCamposHuesped(d);
  EXPECT_EQ(CamposTarjeta[2], QLatin1String("31/03/2024"));
  EXPECT_EQ(CamposTarjeta[4], QLatin1String("01:30"));
}

}  // namespace
