/*
 * Pins the exact text, date or error number the date helpers give for SQL literals, two-digit
 * years, card fields and hex time stamps. The helpers depend on process-wide state, namely the
 * settings behind AjustesFechas and a clock that can be fixed, so tests that change either put it
 * back. Inputs that must be refused run inside NumeroDeError, which turns the error into a number
 * to compare. Results that depend on local time are chosen by the TZ variable.
 */
#include "shared/FechaHora.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"

#include <QTimeZone>
#include "tests/support/Comprobaciones.h"

#include <gtest/gtest.h>

namespace {

QDateTime Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}
// The expectations know two cases, Madrid and a zone without offset; under any other zone the
// local time tests fail.
bool EnMadrid() { return qgetenv("TZ") == "Europe/Madrid"; }

class FechaHoraSql : public testing::Test {
 protected:
  void SetUp() override { ReiniciaAjustesFecha(); }
  void TearDown() override { ReiniciaAjustesFecha(); }
  void Locale(const char* fecha, const char* hora, bool mysql) {
    AjustesFechas().SeparadorFecha = QString::fromLatin1(fecha);
    AjustesFechas().SeparadorHora = QString::fromLatin1(hora);
    AjustesFechas().ModoMySQL = mysql;
  }
};

TEST_F(FechaHoraSql, LiteralsOnAnyLocale) {
  struct Caso {
    const char* fecha;
    const char* hora;
    bool mysql;
    const char* fechaSql;
    const char* fechaHoraSql;
  };
  // FechaSQL gives month, day, year with slashes and no padding in every row. FechaHoraSQL changes
  // with the mode: year first and with seconds for MySQL, otherwise month first and cut at the
  // minute.
  const Caso casos[] = {
      {"/", ":", true, "3/15/2026", "2026-12-15 01:52:08"},
      {"/", ":", false, "3/15/2026", "12/15/2026 01:52"},
      {".", ":", false, "3/15/2026", "12/15/2026 01:52"},
      // The date separator goes back to "/" in the MySQL form too.
      {"-", ":", true, "3/15/2026", "2026/12/15 01:52:08"},
      // The time keeps the locale's separator.
      {"/", ".", true, "3/15/2026", "2026-12-15 01.52.08"},
  };
  for (const Caso& c : casos) {
    Locale(c.fecha, c.hora, c.mysql);
    SCOPED_TRACE(std::string(c.fecha) + c.hora);
    EXPECT_EQ(FechaSQL(QDate(2026, 3, 15)), c.fechaSql);
    EXPECT_EQ(FechaHoraSQL(MomentoLocal(2026, 12, 15, 1, 52, 8)), c.fechaHoraSql);
  }
  // HoraSQL writes a colon even though the locale's separator is a dot, unlike the MySQL date and
  // time above.
  Locale("/", ".", false);
  EXPECT_EQ(HoraSQL(MomentoLocal(2026, 3, 15, 9, 5)), "09:05");
}

TEST_F(FechaHoraSql, FechaAMD) {
  EXPECT_EQ(FechaAMD("12/31/2026 23:59"), "2026-12-31 23:59");
  // The parts are moved as they stand: 1 and 5 get no leading zero.
  EXPECT_EQ(FechaAMD("1/5/2026"), "2026-1-5");
  Locale(".", ":", false);
  EXPECT_EQ(FechaAMD("12.31.2026"), "2026-12-31");
  EXPECT_EQ(FechaAMD("12/31/2026"), "2026-12-31");  // the locale's separator absent: "/"
  EXPECT_EQ(NumeroDeError([] { FechaAMD("12/31"); }), 5);
}

// The clock and the window as a test sets them, put back when it ends.
class DosCifras : public testing::Test {
 protected:
  void SetUp() override { ReiniciaAjustesFecha(); }
  void TearDown() override {
    ReiniciaAjustesFecha();
    RestauraReloj();
  }
  // Noon in mid-June, so no zone offset can move the clock into another year.
  void Hoy(int anio) { FijaRelojEn(MomentoLocal(anio, 6, 15, 12, 0)); }
  // A failed ASSERT leaves only this helper: the test goes on with the window it had before.
  void Ventana(const char* texto) {
    const auto v = VentanaDeTexto(QString::fromLatin1(texto));
    ASSERT_TRUE(v.has_value()) << texto;
    AjustesFechas().VentanaDosCifras = *v;
  }
};

// A two-digit year is read in the hundred years that end at the window's last year: by
// default 20 years ahead of today, so the window moves on with the clock; a site may fix it.
TEST_F(DosCifras, YearsThroughTheWindow) {
  // With today in 2026 and "+20" the window is 1947 to 2046, so 46 gives 2046 and 47 gives 1947.
  // In 2040 it is 1961 to 2060, and 47 becomes 2047. A fixed "2049" means 1950 to 2049 whatever
  // the clock says.
  struct Caso {
    const char* que;
    int hoy;
    const char* ventana;
    int aa;
    int anio;
  } casos[] = {
      {"by default 2030 is a coming stay", 2026, "+20", 30, 2030},
      {"by default the last year is 20 ahead", 2026, "+20", 46, 2046},
      {"by default the year after it is the past", 2026, "+20", 47, 1947},
      {"this year", 2026, "+20", 26, 2026},
      {"the window moves on with the clock", 2040, "+20", 47, 2047},
      {"and leaves the old years behind", 2040, "+20", 60, 2060},
      {"a moved window reads 61 in the past", 2040, "+20", 61, 1961},
      {"no year ahead", 2026, "+0", 27, 1927},
      {"a fixed last year ignores the clock", 2090, "2049", 50, 1950},
      {"the last year of a fixed window", 2090, "2049", 49, 2049},
      {"the classic window reads 30 as 1930", 2026, "2029", 30, 1930},
      {"the classic window reads 29 as 2029", 2026, "2029", 29, 2029},
  };
  for (const Caso& c : casos) {
    Hoy(c.hoy);
    Ventana(c.ventana);
    EXPECT_EQ(AnioDeDosCifras(c.aa), c.anio) << c.que;
  }
  // Values that are not two-digit years pass unchanged.
  EXPECT_EQ(AnioDeDosCifras(2031), 2031);
  EXPECT_EQ(AnioDeDosCifras(-1), -1);
}

// The texts that name a window in the settings, and those that name none.
TEST_F(DosCifras, WindowSettingTexts) {
  // Up to 99, with or without a plus, counts years ahead; four digits without a plus are a fixed
  // last year. Nothing from 100 to 999 is accepted. A fijo of 0 means the window follows the
  // clock, and a fixed year leaves adelante at its default of 20.
  struct Caso {
    const char* texto;
    int adelante;  // -1: no window
    int fijo;
  } casos[] = {
      {"+20", 20, 0}, {"20", 20, 0}, {" +5 ", 5, 0}, {"+0", 0, 0}, {"+99", 99, 0}, {"2049", 20, 2049},
      {"1000", 20, 1000}, {"9999", 20, 9999}, {"", -1, 0}, {"+100", -1, 0}, {"100", -1, 0}, {"999", -1, 0},
      {"-5", -1, 0}, {"2.5", -1, 0}, {"10000", -1, 0}, {"+2049", -1, 0}, {"soon", -1, 0},
  };
  for (const Caso& c : casos) {
    const auto v = VentanaDeTexto(QString::fromLatin1(c.texto));
    ASSERT_EQ(v.has_value(), c.adelante >= 0) << c.texto;
    // Rows without a window end here, before the optional is read.
    if (!v) continue;
    EXPECT_EQ(v->AniosAdelante, c.adelante) << c.texto;
    EXPECT_EQ(v->UltimoAnioFijo, c.fijo) << c.texto;
    // Written out and read back, the window must keep its fixed year.
    EXPECT_EQ(VentanaDeTexto(TextoVentana(*v))->UltimoAnioFijo, c.fijo) << c.texto;
  }
  EXPECT_EQ(TextoVentana(VentanaAnios{}), "+20");
}

// The open limits are sentinels, whatever the window says.
TEST_F(DosCifras, DatesFromCardFields) {
  Hoy(2026);
  EXPECT_EQ(FechaDeAAAAMMDD("20261215"), QDate(2026, 12, 15));
  // Values out of range roll over: month 13 is January 2027, and its day 0 is the day before the
  // first.
  EXPECT_EQ(FechaDeAAAAMMDD("20261300"), QDate(2026, 12, 31));  // month 13, day 0
  // February 2026 has 28 days, so day 30 lands two days into March.
  EXPECT_EQ(FechaDeAAAAMMDD("20260230"), QDate(2026, 3, 2));
  EXPECT_EQ(FechaDeAAMMDDhhmm("0001010000"), QDate(1950, 1, 1));
  // The whole date makes the limit, not the year alone: 99 with 1 January, below, is plain 1999.
  EXPECT_EQ(FechaDeAAMMDDhhmm("9912312359"), QDate(2999, 12, 31));
  EXPECT_EQ(FechaDeAAMMDDhhmm("2612151052"), QDate(2026, 12, 15));
  EXPECT_EQ(FechaDeAAMMDDhhmm("3001010000"), QDate(2030, 1, 1));
  EXPECT_EQ(FechaDeAAMMDDhhmm("9901010000"), QDate(1999, 1, 1));
  Ventana("2029");
  EXPECT_EQ(FechaDeAAMMDDhhmm("3001010000"), QDate(1930, 1, 1));
  EXPECT_EQ(FechaDeAAMMDDhhmm("2901010000"), QDate(2029, 1, 1));
  EXPECT_EQ(FechaDeAAMMDDhhmm("0001010000"), QDate(1950, 1, 1));
  EXPECT_EQ(NumeroDeError([] { FechaDeAAAAMMDD("2026AB01"); }), 13);
  EXPECT_EQ(NumeroDeError([] { FechaDeAAAAMMDD("2026"); }), 13);
  EXPECT_EQ(NumeroDeError([] { FechaDeAAMMDDhhmm("26x2151052"); }), 13);
}

TEST(FechaHoraCampos, TimeTexts) {
  EXPECT_EQ(HoraDeHHMM("0930"), "09:30");
  EXPECT_EQ(FormatoAAAAMMDD(QDate(2026, 3, 5)), "20260305");
  EXPECT_EQ(FormatoHHmm(QStringLiteral("13:45")), "1345");
  // Seconds are dropped and the hour is padded to two digits.
  EXPECT_EQ(FormatoHHmm(QStringLiteral("9:05:30")), "0905");
  EXPECT_EQ(FormatoHHmm(QStringLiteral("15/12/2026 08:05")), "0805");
  EXPECT_EQ(NumeroDeError([] { FormatoHHmm(QStringLiteral("later")); }), 13);
  // The open limit gives 0000, although its time is 23:59.
  EXPECT_EQ(HoraValidez(MomentoLocal(2999, 12, 31, 23, 59)), "0000");
  EXPECT_EQ(HoraValidez(MomentoLocal(2026, 12, 15, 8, 5)), "0805");
}

TEST(FechaHoraCampos, FechaEnHex) {
  // One byte each for year less 2000, month, day, hour and minute: 26 is 1A, 12 is 0C, 15 is 0F, 1
  // is 01 and 52 is 34.
  EXPECT_EQ(FechaEnHex(MomentoLocal(2026, 12, 15, 1, 52)), "1A 0C 0F 01 34");
  EXPECT_EQ(FechaEnHex(MomentoLocal(2000, 1, 1)), "00 01 01 00 00");
  EXPECT_EQ(FechaEnHex(MomentoLocal(2024, 5, 7, 14, 30)), "18 05 07 0E 1E");
}

TEST(FechaHoraLocalTime, FechaUnixHexConvertsLocalTimeToUtc) {
  EXPECT_EQ(FechaUnixHex(Utc(1970, 1, 1).toLocalTime()), "00 00 00 00");
  // Midday of 1 July 2026 is 10:00 UTC in Madrid (summer time) and 12:00 UTC under UTC.
  EXPECT_EQ(FechaUnixHex(MomentoLocal(2026, 7, 1, 12)), EnMadrid() ? "20 E5 44 6A" : "40 01 45 6A");
  // The same instant as the UTC result above: 1782907200 seconds is 6A450140 in hex, and
  // FechaUnixHex writes its lowest byte first, 40 01 45 6A.
  EXPECT_EQ(MilisegundosUnix(Utc(2026, 7, 1, 12)), "1782907200000");
}

// Unsigned 32-bit seconds keep working after 19 January 2038, up to 7 February 2106.
TEST(FechaHoraLocalTime, FechaUnixHexRunsTo2106) {
  // This is second 2^31, the first that a signed 32-bit count cannot hold.
  EXPECT_EQ(FechaUnixHex(Utc(2038, 1, 19, 3, 14, 8).toLocalTime()), "00 00 00 80");
  EXPECT_EQ(FechaUnixHex(Utc(2106, 2, 7, 6, 28, 15).toLocalTime()), "FF FF FF FF");
  // One second past 2^32 - 1 gives error 6 instead of wrapping round to zero, and so does a time
  // before 1970.
  EXPECT_EQ(NumeroDeError([] { FechaUnixHex(Utc(2106, 2, 7, 6, 28, 16).toLocalTime()); }), 6);
  EXPECT_EQ(NumeroDeError([] { FechaUnixHex(MomentoLocal(2999, 12, 31)); }), 6);
  EXPECT_EQ(NumeroDeError([] { FechaUnixHex(Utc(1969, 12, 31, 23, 59, 59)); }), 6);
}

TEST(FechaHoraLocalTime, OffsetAndDaylightTimeFollowTheClock) {
  FijaRelojEn(MomentoLocal(2026, 1, 15, 12));
  // The offset is UTC less local time, so a zone ahead of UTC is negative: Madrid is -60 in winter
  // and -120 in summer.
  EXPECT_EQ(Diferencia_UTC_Minutos(), EnMadrid() ? -60 : 0);
  EXPECT_FALSE(Es_Horario_Verano());
  FijaRelojEn(MomentoLocal(2026, 7, 15, 12));
  EXPECT_EQ(Diferencia_UTC_Minutos(), EnMadrid() ? -120 : 0);
  EXPECT_EQ(Es_Horario_Verano(), EnMadrid());
  // No fixture here restores the clock, so the test does it; the EXPECTs above do not return early
  // and cannot skip it.
  RestauraReloj();
}

}  // namespace
