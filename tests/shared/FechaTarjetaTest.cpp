/*
 * Checks the conversions between card date codes and dates or times, with refused input told by
 * its error number. A compact code has a single digit for the year, so its result depends on
 * today: those tests use the fixture, which pins the clock before a conversion and restores it
 * afterwards. The quarter-hour, ten-digit and minute-count tests pin no clock.
 */
#include "shared/FechaTarjeta.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"
#include "tests/support/Comprobaciones.h"

#include <gtest/gtest.h>

namespace {

class FechaTarjetaLocalTime : public testing::Test {
 protected:
  // Without this the pinned year would carry over into later tests of the same process.
  void TearDown() override { RestauraReloj(); }
  void Hoy(int anio) { FijaRelojEn(MomentoLocal(anio, 6, 1, 12)); }
};

TEST_F(FechaTarjetaLocalTime, CompactCodesResolveInTodaysCycle) {
  struct Caso {
    int hoy;
    const char* codigo;
    QDateTime esperado;
  };
  // The first digit counts from the last year divisible by 4. With today in 2027, 103234 starts
  // from 2024: digit 1 gives 2025, day 032 is 1 February and 34 quarters are 8:30. In 2028 a new
  // cycle begins, so the same code falls in 2029.
  const Caso casos[] = {
      {2024, "103234", MomentoLocal(2025, 2, 1, 8, 30)}, {2027, "103234", MomentoLocal(2025, 2, 1, 8, 30)},
      {2028, "103234", MomentoLocal(2029, 2, 1, 8, 30)}, {2026, "999995", MomentoLocal(9999, 1, 1, 23, 45)},
      {2026, "000100", MomentoLocal(2024, 1, 1)},
  };
  for (const Caso& c : casos) {
    Hoy(c.hoy);
    EXPECT_EQ(FechaCompactaAFecha(c.codigo), c.esperado) << c.codigo << " in " << c.hoy;
  }
  Hoy(2026);
  EXPECT_EQ(DiaDelAnioAFecha("0001"), QDate(2024, 1, 1));
  EXPECT_EQ(DiaDelAnioAFecha("0366"), QDate(2024, 12, 31));
  // Day numbers roll over: 2025 has 365 days, so its day 366 is 1 January 2026, and its day 000 is
  // the last day of 2024.
  EXPECT_EQ(DiaDelAnioAFecha("1366"), QDate(2026, 1, 1));
  EXPECT_EQ(DiaDelAnioAFecha("1000"), QDate(2024, 12, 31));
}

TEST_F(FechaTarjetaLocalTime, CompactCodeErrors) {
  Hoy(2026);
  EXPECT_EQ(NumeroDeError([] { FechaCompactaAFecha("103296"); }), 13);  // 24:00 has a day part
  EXPECT_EQ(NumeroDeError([] { FechaCompactaAFecha("1A3234"); }), 13);
  EXPECT_EQ(NumeroDeError([] { FechaCompactaAFecha("1032xx"); }), 13);
}

TEST(FechaTarjeta, QuarterHours) {
  EXPECT_EQ(CuartosDeHoraAHora("00"), QDateTime(DiaCero(), QTime(0, 0)));
  EXPECT_EQ(CuartosDeHoraAHora("95"), QDateTime(DiaCero(), QTime(23, 45)));
  EXPECT_EQ(CuartosDeHoraAHora("96"), QDateTime(DiaCero().addDays(1), QTime(0, 0)));
  // 0.1 quarter is 1.5 minutes, which goes to the even 2; 0.3 is 4.5, which goes to 4.
  EXPECT_EQ(CuartosDeHoraAHora("0.1"), QDateTime(DiaCero(), QTime(0, 2)));
  EXPECT_EQ(CuartosDeHoraAHora("0.3"), QDateTime(DiaCero(), QTime(0, 4)));
  EXPECT_EQ(NumeroDeError([] { CuartosDeHoraAHora("x"); }), 13);
}

TEST(FechaTarjeta, TenDigitCodeIsMinuteFirst) {
  struct Caso {
    const char* codigo;
    QDateTime esperado;
  };
  // Eleven zeros are read field by field: month 0 of 2000 is December 1999, and day 0 of that
  // month is 30 November.
  const Caso casos[] = {
      {"3014251223", MomentoLocal(2023, 12, 25, 14, 30)}, {"", MomentoLocal(1950, 1, 1)},
      {"0000000000", MomentoLocal(1950, 1, 1)},           {"9999999999", MomentoLocal(2999, 12, 31)},
      {"0000321226", MomentoLocal(2027, 1, 1)},            // day 32 of December
      {"0000011326", MomentoLocal(2027, 1, 1)},            // month 13
      {"7510010126", MomentoLocal(2026, 1, 1, 11, 15)},    // 75 minutes carry into the hour
      {"00000000000", MomentoLocal(1999, 11, 30)},         // only the whole code is a sentinel
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(FechaDennhhDDMMAA(c.codigo), c.esperado) << c.codigo;
  }
  EXPECT_EQ(NumeroDeError([] { FechaDennhhDDMMAA("0024010126"); }), 13);
  EXPECT_EQ(NumeroDeError([] { FechaDennhhDDMMAA("6023010126"); }), 13);  // 23:60 is 24:00
  EXPECT_EQ(NumeroDeError([] { FechaDennhhDDMMAA("00000000"); }), 13);    // no year field
}

TEST(FechaTarjeta, MinutesSince2000) {
  EXPECT_EQ(MinutosDesde2000Hex(MomentoLocal(2000, 1, 1, 0, 0, 59)), "00000000");
  EXPECT_EQ(MinutosDesde2000Hex(MomentoLocal(2024, 1, 1)), "00C09CC0");
  // One minute before 2000 is -1, written as 32 bits in two's complement.
  EXPECT_EQ(MinutosDesde2000Hex(MomentoLocal(1999, 12, 31, 23, 59)), "FFFFFFFF");
  // Some 4200 million minutes exceed the signed 32-bit limit of 2147483647, so the overflow error
  // 6 is expected, not a wrapped count.
  EXPECT_EQ(NumeroDeError([] { MinutosDesde2000Hex(MomentoLocal(9999, 1, 1)); }), 6);
}

}  // namespace
