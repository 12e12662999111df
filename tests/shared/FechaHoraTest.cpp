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
  Locale("/", ".", false);
  EXPECT_EQ(HoraSQL(MomentoLocal(2026, 3, 15, 9, 5)), "09:05");
}

TEST_F(FechaHoraSql, FechaAMD) {
  EXPECT_EQ(FechaAMD("12/31/2026 23:59"), "2026-12-31 23:59");
  EXPECT_EQ(FechaAMD("1/5/2026"), "2026-1-5");
  Locale(".", ":", false);
  EXPECT_EQ(FechaAMD("12.31.2026"), "2026-12-31");
  EXPECT_EQ(FechaAMD("12/31/2026"), "2026-12-31");  // the locale's separator absent: "/"
  EXPECT_EQ(NumeroDeError([] { FechaAMD("12/31"); }), 5);
}

TEST(FechaHoraCampos, DatesFromCardFields) {
  EXPECT_EQ(FechaDeAAAAMMDD("20261215"), QDate(2026, 12, 15));
  EXPECT_EQ(FechaDeAAAAMMDD("20261300"), QDate(2026, 12, 31));  // month 13, day 0
  EXPECT_EQ(FechaDeAAAAMMDD("20260230"), QDate(2026, 3, 2));
  EXPECT_EQ(FechaDeAAMMDDhhmm("0001010000"), QDate(1950, 1, 1));
  EXPECT_EQ(FechaDeAAMMDDhhmm("9912312359"), QDate(2999, 12, 31));
  EXPECT_EQ(FechaDeAAMMDDhhmm("2612151052"), QDate(2026, 12, 15));
  EXPECT_EQ(FechaDeAAMMDDhhmm("3001010000"), QDate(1930, 1, 1));
  EXPECT_EQ(FechaDeAAMMDDhhmm("2901010000"), QDate(2029, 1, 1));
  EXPECT_EQ(NumeroDeError([] { FechaDeAAAAMMDD("2026AB01"); }), 13);
  EXPECT_EQ(NumeroDeError([] { FechaDeAAAAMMDD("2026"); }), 13);
  EXPECT_EQ(NumeroDeError([] { FechaDeAAMMDDhhmm("26x2151052"); }), 13);
}

TEST(FechaHoraCampos, TimeTexts) {
  EXPECT_EQ(HoraDeHHMM("0930"), "09:30");
  EXPECT_EQ(FormatoAAAAMMDD(QDate(2026, 3, 5)), "20260305");
  EXPECT_EQ(FormatoHHmm(QStringLiteral("13:45")), "1345");
  EXPECT_EQ(FormatoHHmm(QStringLiteral("9:05:30")), "0905");
  EXPECT_EQ(FormatoHHmm(QStringLiteral("15/12/2026 08:05")), "0805");
  EXPECT_EQ(NumeroDeError([] { FormatoHHmm(QStringLiteral("later")); }), 13);
  EXPECT_EQ(HoraValidez(MomentoLocal(2999, 12, 31, 23, 59)), "0000");
  EXPECT_EQ(HoraValidez(MomentoLocal(2026, 12, 15, 8, 5)), "0805");
}

TEST(FechaHoraCampos, FechaEnHex) {
  EXPECT_EQ(FechaEnHex(MomentoLocal(2026, 12, 15, 1, 52)), "1A 0C 0F 01 34");
  EXPECT_EQ(FechaEnHex(MomentoLocal(2000, 1, 1)), "00 01 01 00 00");
  EXPECT_EQ(FechaEnHex(MomentoLocal(2024, 5, 7, 14, 30)), "18 05 07 0E 1E");
}

TEST(FechaHoraLocalTime, FechaUnixHexConvertsLocalTimeToUtc) {
  EXPECT_EQ(FechaUnixHex(Utc(1970, 1, 1).toLocalTime()), "00 00 00 00");
  // Midday of 1 July 2026 is 10:00 UTC in Madrid (summer time) and 12:00 UTC under UTC.
  EXPECT_EQ(FechaUnixHex(MomentoLocal(2026, 7, 1, 12)), EnMadrid() ? "20 E5 44 6A" : "40 01 45 6A");
  EXPECT_EQ(MilisegundosUnix(Utc(2026, 7, 1, 12)), "1782907200000");
}

// Unsigned 32-bit seconds keep working after 19 January 2038, up to 7 February 2106.
TEST(FechaHoraLocalTime, FechaUnixHexRunsTo2106) {
  EXPECT_EQ(FechaUnixHex(Utc(2038, 1, 19, 3, 14, 8).toLocalTime()), "00 00 00 80");
  EXPECT_EQ(FechaUnixHex(Utc(2106, 2, 7, 6, 28, 15).toLocalTime()), "FF FF FF FF");
  EXPECT_EQ(NumeroDeError([] { FechaUnixHex(Utc(2106, 2, 7, 6, 28, 16).toLocalTime()); }), 6);
  EXPECT_EQ(NumeroDeError([] { FechaUnixHex(MomentoLocal(2999, 12, 31)); }), 6);
  EXPECT_EQ(NumeroDeError([] { FechaUnixHex(Utc(1969, 12, 31, 23, 59, 59)); }), 6);
}

TEST(FechaHoraLocalTime, OffsetAndDaylightTimeFollowTheClock) {
  FijaRelojEn(MomentoLocal(2026, 1, 15, 12));
  EXPECT_EQ(Diferencia_UTC_Minutos(), EnMadrid() ? -60 : 0);
  EXPECT_FALSE(Es_Horario_Verano());
  FijaRelojEn(MomentoLocal(2026, 7, 15, 12));
  EXPECT_EQ(Diferencia_UTC_Minutos(), EnMadrid() ? -120 : 0);
  EXPECT_EQ(Es_Horario_Verano(), EnMadrid());
  RestauraReloj();
}

}  // namespace
