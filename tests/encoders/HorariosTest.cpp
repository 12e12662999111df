/*
 * Checks how a site's opening hours become card data in two forms. RegistrosHorarios turns the
 * rows into a full table of 24 records of 16 bytes, each with a map of quarter-hours and a day
 * mask, while HorarioCorto packs one row into six bytes. Genera_CadenaHorarios and HorarioACadena
 * give the same results from the database, which the last test compares. The helpers build rows
 * whose unused intervals carry a marker date and read the quarter-hours back out of a record.
 */
#include "encoders/Horarios.h"

#include "encoders/OperacionesTarjeta.h"
#include "shared/RtError.h"
#include "tests/support/SitioBD.h"

#include <gtest/gtest.h>

namespace {

// The date is day zero of OLE date values, used for times that have no date of their own.
QDateTime Hora(int h, int m) { return QDateTime(QDate(1899, 12, 30), QTime(h, m)); }
// Marks an interval as unused by its date. The time cannot do it, since 00:00 is a valid start.
const QDateTime SinUso(QDate(2999, 12, 31), QTime(0, 0));

FilaHorario Horario(int codigo, const QString& dias, QDateTime ini1, QDateTime fin1) {
  FilaHorario f;
  f.Codigo = codigo;
  f.DiasSemana = dias;
  // Fills all intervals with the marker first: a default QDateTime is null, which the builders
  // treat as an error and not as unused.
  f.HoraIni.fill(SinUso);
  f.HoraFin.fill(SinUso);
  f.HoraIni[0] = ini1;
  f.HoraFin[0] = fin1;
  return f;
}

// The quarter-hours a record's day map sets.
std::vector<int> Cuartos(const QString& registro) {
  const QStringList b = registro.split(u' ');
  std::vector<int> r;
  // The map takes fields 1 to 12 with its last byte first. Quarter 32 (08:00) has 32 / 8 = 4, so
  // it is bit 0 of field 8; quarter 0 is bit 0 of field 12.
  for (int k = 0; k < 96; ++k)
    if (b[1 + 11 - k / 8].toInt(nullptr, 16) & (1 << (k % 8))) r.push_back(k);
  return r;
}

std::vector<int> Rango(int desde, int hasta) {
  std::vector<int> r;
  for (int k = desde; k <= hasta; ++k) r.push_back(k);
  return r;
}

TEST(Horarios, EmptyTableOpensAlwaysInItsFirstEntryOnly) {
  const QStringList r = RegistrosHorarios({});
  ASSERT_EQ(r.size(), 24);
  // Twelve FF bytes set all 96 quarters and 7F all seven days. The text is 14 bytes, padded to 15,
  // and the CRC makes 16.
  EXPECT_EQ(r[0], PreparaRegistroCRC8(QStringLiteral("01 FF FF FF FF FF FF FF FF FF FF FF FF 7F"), 15));
  EXPECT_EQ(r[1], PreparaRegistroCRC8(QStringLiteral("02") + QStringLiteral(" 00").repeated(13), 15));
  EXPECT_TRUE(r[23].startsWith(QStringLiteral("18 00")));
  for (const QString& e : r) EXPECT_EQ(e.split(u' ').size(), 16);
}

TEST(Horarios, RowsKeepTheirNumbersAndTheRestCountOn) {
  const QStringList r = RegistrosHorarios({Horario(1, "L", Hora(8, 0), Hora(9, 0)), Horario(2, "D", Hora(8, 0), Hora(9, 0)),
                                           Horario(3, "LMXJVSD", Hora(8, 0), Hora(9, 0))});
  EXPECT_TRUE(r[0].startsWith(QStringLiteral("01 ")));
  EXPECT_EQ(r[0].split(u' ')[13], QStringLiteral("02")) << "Monday is bit 1";
  EXPECT_EQ(r[1].split(u' ')[13], QStringLiteral("01")) << "Sunday is bit 0";
  EXPECT_EQ(r[2].split(u' ')[13], QStringLiteral("7F"));
  EXPECT_TRUE(r[3].startsWith(QStringLiteral("04 00 00")));
  EXPECT_TRUE(r[23].startsWith(QStringLiteral("18 ")));
  // The number has one byte in the record, and 300 does not fit.
  EXPECT_THROW(RegistrosHorarios({Horario(300, "L", Hora(8, 0), Hora(9, 0))}), RtError);
}

// 08:00 less sixteen minutes is 07:44, and the first quarter set is 31, which begins at 07:45. A
// start of 00:10 stays put, as moving it would cross into the day before.
TEST(Horarios, IntervalsOpenSixteenMinutesEarlyAndWrapPastMidnight) {
  struct Caso {
    const char* nombre;
    QDateTime ini, fin;
    std::vector<int> cuartos;
  } casos[] = {
      {"08:00-10:00", Hora(8, 0), Hora(10, 0), Rango(31, 39)},
      {"00:10-01:00 is not moved", Hora(0, 10), Hora(1, 0), Rango(1, 3)},
      {"22:00-02:00 runs past midnight", Hora(22, 0), Hora(2, 0), [] {
         // Both stretches land in the same map, listed in ascending order as Cuartos returns them.
         // Quarter 8, from 02:00, is included here, whereas 10:00 in the first case ends at
         // quarter 39.
         auto r = Rango(0, 8);
         auto t = Rango(87, 95);
         r.insert(r.end(), t.begin(), t.end());
         return r;
       }()},
      {"unused interval", SinUso, Hora(2, 0), {}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(Cuartos(RegistrosHorarios({Horario(1, "L", c.ini, c.fin)})[0]), c.cuartos) << c.nombre;
}

TEST(Horarios, ShortFormCountsFromMondayInTenMinuteUnits) {
  // 08:00 is 48 units (30) and 18:30 is 111 (6F), with no early opening. Monday is bit 0 of the
  // day byte, so Saturday is 20, and 80 is added in each case: A0.
  EXPECT_EQ(HorarioCorto(Horario(1, "LMXJVSD", Hora(8, 0), Hora(18, 30))), QStringLiteral("FF 30 6F 00 00 00 "));
  FilaHorario dos = Horario(2, "S", Hora(0, 0), Hora(0, 9));
  dos.HoraIni[1] = Hora(23, 0);
  dos.HoraFin[1] = Hora(23, 59);
  EXPECT_EQ(HorarioCorto(dos), QStringLiteral("A0 00 00 A0 8A 8F "));
}

// A missing time cannot be told from a used one: the builder that tests it raises 94,
// and the short form tests only intervals 1 and 2.
TEST(Horarios, MissingTimeIsAnErrorWhereItIsTested) {
  // Returns the number of the error raised, or 0 if there was none.
  const auto Codigo = [](const auto& construye) {
    try {
      construye();
    } catch (const RtError& e) {
      return e.Numero;
    }
    return 0;
  };
  FilaHorario inicioNulo = Horario(1, "L", Hora(8, 0), Hora(9, 0));
  inicioNulo.HoraIni[1] = QDateTime();
  EXPECT_EQ(Codigo([&] { RegistrosHorarios({inicioNulo}); }), Errores::UsoNoValidoDeNull);
  EXPECT_EQ(Codigo([&] { HorarioCorto(inicioNulo); }), Errores::UsoNoValidoDeNull);
  FilaHorario terceroNulo = Horario(1, "L", Hora(8, 0), Hora(9, 0));
  terceroNulo.HoraFin[2] = QDateTime();
  EXPECT_EQ(Codigo([&] { RegistrosHorarios({terceroNulo}); }), Errores::UsoNoValidoDeNull);
  EXPECT_EQ(HorarioCorto(terceroNulo), QStringLiteral("81 30 36 00 00 00 "));
}

TEST(Horarios, DemoSiteSchedulesFromTheDatabase) {
  SitioBD demo(MotorBD::SQLite);
  demo.Carga();
  EXPECT_EQ(HorarioACadena(1), QStringLiteral("9F 30 78 00 00 00 "));
  EXPECT_EQ(HorarioACadena(2), QStringLiteral("FF 2A 84 00 00 00 "));
  EXPECT_EQ(HorarioACadena(9), QString());
  const QStringList r = Genera_CadenaHorarios();
  EXPECT_EQ(r[0], RegistrosHorarios({Horario(1, "LMXJV", Hora(8, 0), Hora(20, 0))})[0]);
  EXPECT_TRUE(r[2].startsWith(QStringLiteral("03 00 00")));
  // A Null time in the table, and one that is no date-time at all.
  demo.Ejecuta(QStringLiteral("UPDATE horarios SET horafin2 = NULL WHERE codigo = 2"));
  EXPECT_THROW(Genera_CadenaHorarios(), RtError);
  EXPECT_THROW(HorarioACadena(2), RtError);
  // Only the row asked for is read into the short form, so the bad time in schedule 2 does not
  // affect schedule 1.
  EXPECT_EQ(HorarioACadena(1), QStringLiteral("9F 30 78 00 00 00 "));
  demo.Ejecuta(QStringLiteral("UPDATE horarios SET horafin2 = 'never' WHERE codigo = 2"));
  try {
    Genera_CadenaHorarios();
    ADD_FAILURE() << "a time that is no date-time was taken";
  } catch (const RtError& e) {
    EXPECT_EQ(e.Numero, Errores::TiposNoCoinciden);
  }
}

}  // namespace
