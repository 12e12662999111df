/*
 * Pins the exact text that the serial, lift, locker and Brisk builders return: upper-case hex,
 * eight digits in a row for the next serial and spaced bytes elsewhere. Literals go in and
 * characters are compared, so padding side, byte order and even a trailing space count. Malformed
 * input has to end in RtError. The test of the locker marker file also needs a site folder and a
 * mode switch, which it puts back.
 */
#include "issuing/CadenasDispositivos.h"

#include "issuing/ContadorRF.h"
#include "lockdb/AbreBD.h"
#include "shared/RtError.h"
#include "tests/support/SitioBD.h"

#include <gtest/gtest.h>

namespace {

TEST(ContadorRF, NextSerialWrapsOnEightDigits) {
  struct Caso {
    const char* actual;
    const char* siguiente;
  } casos[] = {{"0000000F", "00000010"}, {"F", "00000010"}, {"FFFFFFFF", "00000000"}, {"7FFFFFFF", "80000000"},
               {"0000012a", "0000012B"}};
  // Short input is widened first, so F counts as 0000000F and gives 00000010. 7FFFFFFF must step
  // to 80000000 without overflowing at the sign bit of a 32-bit integer.
  for (const auto& c : casos) EXPECT_EQ(SiguienteContadorRF(QLatin1String(c.actual)), QLatin1String(c.siguiente)) << c.actual;
  EXPECT_THROW(SiguienteContadorRF(QString()), RtError);
  EXPECT_THROW(SiguienteContadorRF(QStringLiteral("12G")), RtError);
}

TEST(ContadorRF, SerialAndHexFieldsAreSpacedBytes) {
  // A named variable is used because the call also widens its argument in place, from 1A to
  // 0000001A.
  QString serie = QStringLiteral("1A");
  EXPECT_EQ(SerieConEspacios(serie), QStringLiteral("00 00 00 1A"));
  EXPECT_EQ(serie, QStringLiteral("0000001A"));
  EXPECT_EQ(SerieConEspacios(QStringLiteral("123456789")), QStringLiteral("23 45 67 89"));
  // The width is in bytes: three bytes are six digits, so 1A2 becomes 0001A2. With "der" the zeros
  // go on the right, 1A2000, and the digits fall into different bytes.
  EXPECT_EQ(FormateaHex(QStringLiteral("1A2"), 3), QStringLiteral("00 01 A2"));
  EXPECT_EQ(FormateaHex(QStringLiteral("1A2"), 3, QStringLiteral("der")), QStringLiteral("1A 20 00"));
  EXPECT_EQ(FormateaHex(QStringLiteral("1A2"), 0), QString());
  EXPECT_EQ(FormateaHex(QStringLiteral("ABCDEF"), 2), QStringLiteral("CD EF"));
}

TEST(CadenasDispositivos, FloorBitsAreReversedOnlyForLiftVersionOne) {
  // The bits go in groups of eight, 10000000 and 01. Version 2 reads them as 80 and 01; version 1
  // reverses each group first, to 00000001 and 10, which gives 01 and 02.
  EXPECT_EQ(CadenaBitsInvertida(QStringLiteral("1000000001"), 1), QStringLiteral("01 02"));
  EXPECT_EQ(CadenaBitsInvertida(QStringLiteral("1000000001"), 2), QStringLiteral("80 01"));
  EXPECT_EQ(CadenaBitsInvertida(QString(), 2), QString());
}

TEST(CadenasDispositivos, SixteenByteFloorMapPlacesEachLiftAtItsPosition) {
  // 999 stands for a lift without a position.
  const auto posicion = [](int codigo) { return codigo == 3 ? 1 : codigo == 1 ? 0 : 999; };
  EXPECT_EQ(ListaRellenaDerCon(QString(), 2, 2, posicion), QStringLiteral("00 ").repeated(16));
  // Ten floors: the bits are padded to 16 before they become two bytes.
  EXPECT_EQ(ListaRellenaDerCon(QStringLiteral("031000000001"), 2, 2, posicion),
            QStringLiteral("00 00 80 40 ") + QStringLiteral("00 ").repeated(12));
  // Each entry is a two-digit lift code and its floor bits. A single 1 pads to 80 00, for lift 1
  // in the first two bytes and for lift 3 in the next two.
  EXPECT_EQ(ListaRellenaDerCon(QStringLiteral("011 031"), 2, 2, posicion),
            QStringLiteral("80 00 80 00 ") + QStringLiteral("00 ").repeated(12));
  EXPECT_THROW(ListaRellenaDerCon(QStringLiteral("091"), 2, 2, posicion), RtError) << "an unknown lift";
  EXPECT_THROW(ListaRellenaDerCon(QStringLiteral("X1"), 2, 2, posicion), RtError);
}

TEST(CadenasDispositivos, LockerBlocksByKind) {
  struct Caso {
    const char* nombre;
    const char* tipo;
    bool libre, unUsuario;
    const char* esperado;
  } casos[] = {
      {"room locker", "04", false, false, "04 04 D2 00 00 00 00 00 65 00 00 00 01 00 01"},
      {"room locker, single user, free choice", "04", true, true, "04 04 D2 00 00 00 80 FF FF 00 00 00 01 00 01"},
      {"free choice twice", "08", true, false, "08 04 D2 00 FF FF 01 FF FF 08 00 00 00 00 00 "},
      {"site only", "02", false, false, "02 04 D2 00 00 00 00 00 00 00 00 00 00 00 00 "},
      {"kind only", "01", false, false, "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "},
  };
  // 1234 is 04 D2 in hex and 101 is 65. Free choice puts FF FF where 00 65 would stand, and kind
  // 08 carries it in two places.
  for (const auto& c : casos)
    EXPECT_EQ(Genera_CadenaTaquillaCon(QLatin1String(c.tipo), 1234, 101, QString(), c.libre, c.unUsuario),
              QLatin1String(c.esperado))
        << c.nombre;
  const QString seis = Genera_CadenaTaquillaCon(QStringLiteral("06"), 1, 0, QStringLiteral("15/12/2026"), false, false);
  EXPECT_TRUE(seis.startsWith(QStringLiteral("06 00 01 00 31 35 2F 31 32 2F 32 00 00 00 00 32 00"))) << qPrintable(seis);
  EXPECT_EQ(seis.split(u' ').size(), 48);
  EXPECT_THROW(Genera_CadenaTaquillaCon(QStringLiteral("04"), QStringLiteral("abc"), 1, QString(), false, false), RtError);
}

// With freetq.txt in the program folder the interface program lets the guest choose the
// locker (FF FF); the card-encoding library does not look for the marker.
using TaquillaLibre = PruebaBD;
TEST_P(TaquillaLibre, MarkerFileInTheProgramAndNotInTheLibrary) {
  Sitio().sitio.Escribe("freetq.txt", "");
  struct Caso {
    const char* nombre;
    bool libreria;
    const char* esperado;
  } casos[] = {{"program", false, "04 04 D2 00 00 00 00 FF FF 00 00 00 01 00 01"},
               {"library", true, "04 04 D2 00 00 00 00 00 65 00 00 00 01 00 01"}};
  for (const auto& c : casos) {
    // The builder reads the mode when it runs, so it is set before each call; the marker file is
    // there for both rows.
    FijaModoLibreria(c.libreria);
    EXPECT_EQ(Genera_CadenaTaquilla(QStringLiteral("04"), 1234, 101, QString()), QLatin1String(c.esperado)) << c.nombre;
  }
  // Left on, library mode would carry over into later tests of the same process.
  FijaModoLibreria(false);
}
EN_AMBOS_MOTORES(TaquillaLibre);

TEST(CadenasDispositivos, BriskBlocksByKind) {
  EXPECT_EQ(Genera_CadenaBrisk(QStringLiteral("05"), 1234, 101, true, false, 0),
            QStringLiteral("05 04 D2 00 00 65 02 00 00 00 00 00 00 00 00 "));
  // Nine bytes take 26 characters, so the rest of the block is not compared.
  EXPECT_EQ(Genera_CadenaBrisk(QStringLiteral("04"), 1, 2, true, true, 3).left(26),
            QStringLiteral("04 00 01 00 00 02 06 00 03"));
  EXPECT_EQ(Genera_CadenaBrisk(QStringLiteral("0B"), 1, 2, false, false, 0),
            QStringLiteral("0B 00 01 00 02 09 E0 01 03 1E 00 00 00 00 00 "));
  EXPECT_EQ(Genera_BloqueTipo3(1234), QStringLiteral("04 D2 00 00 02 03 00 00 00 00 00 00 "));
  EXPECT_EQ(ConcatenaMid(QStringLiteral("0000000F")), QStringLiteral("00 00 00 0F"));
}

}  // namespace
