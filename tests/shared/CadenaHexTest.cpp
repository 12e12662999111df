/*
 * Exercises CadenaHex as one value with several views: plain text, spaced hex, unspaced hex and
 * bytes. A value is set through one view and read back through the others, with the length and the
 * first byte checked beside them. The first table covers sets that succeed, the second sets that
 * fail and must leave the earlier value in place.
 */
#include "shared/CadenaHex.h"
#include "shared/RtError.h"
#include "tests/support/Comprobaciones.h"

#include <gtest/gtest.h>

namespace {

struct CasoVista {
  const char* nombre;
  enum { Str, HexSep, Hex } vista;
  const char* entrada;
  const char* hexSep;
  const char* hex;
  QByteArray bytes;
  // Not always the size of bytes: five plain digits count as 5 / 2 = 2 though they give three
  // bytes, and the empty cases hold one zero byte with length 0.
  int leng;
};

class CadenaHexVistas : public testing::TestWithParam<CasoVista> {};
// GoogleTest finds this by argument lookup and prints the case name on failure instead of the raw
// bytes of the struct.
void PrintTo(const CasoVista& c, std::ostream* os) { *os << c.nombre; }

TEST_P(CadenaHexVistas, SetOneViewReadAll) {
  const CasoVista& c = GetParam();
  CadenaHex h;
  const QString entrada = QString::fromLatin1(c.entrada);
  switch (c.vista) {
    case CasoVista::Str: h.TipoStr(entrada); break;
    case CasoVista::HexSep: h.TipoHexSep(entrada); break;
    case CasoVista::Hex: h.TipoHex(entrada); break;
  }
  EXPECT_EQ(h.TipoHexSep(), QString::fromLatin1(c.hexSep));
  EXPECT_EQ(h.TipoHex(), QString::fromLatin1(c.hex));
  EXPECT_EQ(h.TabByte(), c.bytes);
  EXPECT_EQ(h.Leng(), c.leng);
  // Indexing is valid because the rows for empty text still carry one zero byte. The cast keeps
  // bytes such as 0xAB from turning negative where char is signed.
  EXPECT_EQ(h.PrimerByte(), static_cast<unsigned char>(c.bytes[0]));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, CadenaHexVistas,
    testing::Values(
        CasoVista{"TextAB", CasoVista::Str, "AB", "41 42", "4142", QByteArray("AB"), 2},
        CasoVista{"LowerCaseSpacedIsUpperCased", CasoVista::HexSep, "0a 1b", "0A 1B", "0A1B", QByteArray("\x0A\x1B"), 2},
        CasoVista{"OuterBlanksTrimmed", CasoVista::HexSep, "  0A 1B ", "0A 1B", "0A1B", QByteArray("\x0A\x1B"), 2},
        // The set view keeps the caller's text; groups start at 0 and 3, separators unread.
        CasoVista{"SpacedWithoutBlankKeepsText", CasoVista::HexSep, "0A1B", "0A1B", "0A1B", QByteArray("\x0A\x0B"), 2},
        CasoVista{"PlainOddDigitIsOwnByte", CasoVista::Hex, "ABCDE", "AB CD 0E", "ABCDE", QByteArray("\xAB\xCD\x0E"), 2},
        CasoVista{"PlainThreeDigitsLengTwo", CasoVista::Hex, "abc", "AB 0C", "ABC", QByteArray("\xAB\x0C"), 2},
        CasoVista{"EmptyTextHoldsOneZeroByte", CasoVista::Str, "", "", "", QByteArray(1, '\0'), 0},
        CasoVista{"EmptySpacedHoldsOneZeroByte", CasoVista::HexSep, "", "", "", QByteArray(1, '\0'), 0}),
    NombreDeCaso{});

TEST(CadenaHex, NewInstanceHoldsOneZeroByte) {
  CadenaHex h;
  EXPECT_EQ(h.TabByte(), QByteArray(1, '\0'));
  EXPECT_EQ(h.Leng(), 0);
  EXPECT_EQ(h.PrimerByte(), 0);
  EXPECT_TRUE(h.TipoHexSep().isEmpty());
}

TEST(CadenaHex, BlockThroughBytesGivesCanonicalViews) {
  QByteArray bloque;
  for (int i = 0; i < 16; ++i) bloque.append(static_cast<char>(0xF0 + i));
  CadenaHex h;
  h.TabByte(bloque);
  // Sixteen pairs and fifteen blanks: 16 * 2 + 15 = 47; without the blanks, 32.
  EXPECT_EQ(h.TipoHexSep().size(), 47);
  EXPECT_TRUE(h.TipoHexSep().startsWith("F0 F1 "));
  EXPECT_EQ(h.TipoHex().size(), 32);
  EXPECT_EQ(h.Leng(), 16);
  // Every byte has a character and back (Windows-1252, euro sign at 0x80).
  CadenaHex otra;
  otra.TipoStr(h.TipoStr());
  EXPECT_EQ(otra.TabByte(), bloque);
}

TEST(CadenaHex, TextViewUsesAnsiCodePage) {
  CadenaHex h;
  h.TipoHexSep("80 E9");
  EXPECT_EQ(h.TipoStr(), QString::fromUtf16(u"\u20AC\u00E9"));
}

TEST(CadenaHex, EmptyArrayThroughBytesStaysEmpty) {
  CadenaHex h;
  h.TabByte(QByteArray());
  EXPECT_TRUE(h.TabByte().isEmpty());
  EXPECT_EQ(h.Leng(), 0);
  EXPECT_TRUE(h.TipoHexSep().isEmpty());
  // With no bytes there is no first one to return, so this raises 9; a new instance, which holds
  // one zero byte, returns 0.
  EXPECT_EQ(NumeroDeError([&] { h.PrimerByte(); }), 9);
}

struct CasoFallo {
  const char* nombre;
  bool espaciado;
  const char* entrada;
};

class CadenaHexFallos : public testing::TestWithParam<CasoFallo> {};
void PrintTo(const CasoFallo& c, std::ostream* os) { *os << c.nombre; }

// A set that fails raises 13 and leaves all four views and the length as they were.
TEST_P(CadenaHexFallos, FailedSetChangesNothing) {
  CadenaHex h;
  h.TipoHexSep("41 42 43");
  const QString entrada = QString::fromLatin1(GetParam().entrada);
  EXPECT_EQ(NumeroDeError([&] { GetParam().espaciado ? h.TipoHexSep(entrada) : h.TipoHex(entrada); }), 13);
  EXPECT_EQ(h.TipoHexSep(), "41 42 43");
  EXPECT_EQ(h.TipoHex(), "414243");
  EXPECT_EQ(h.TipoStr(), "ABC");
  EXPECT_EQ(h.TabByte(), QByteArray("ABC"));
  EXPECT_EQ(h.Leng(), 3);
}

// Spaced text of n pairs takes 3n - 1 characters. A length of 3n, as in 414, means that a further
// group starts right past the end and is empty.
INSTANTIATE_TEST_SUITE_P(Casos, CadenaHexFallos,
                         testing::Values(CasoFallo{"LengthMultipleOfThree", true, "414"},
                                         // Two blanks leave the group at position 6 empty.
                                         CasoFallo{"DoubleBlankLeavesEmptyGroup", true, "0A  1B"},
                                         CasoFallo{"NonHexGroup", true, "0A ZZ"},
                                         CasoFallo{"NonHexPair", false, "0G"},
                                         CasoFallo{"BlankInsidePlainHex", false, "0A 1B"}),
                         NombreDeCaso{});

TEST(CadenaHex, CharacterOutsideCodePageIsOverflowAndChangesNothing) {
  CadenaHex h;
  h.TipoStr("AB");
  // The A alone would convert, but U+2713 has no place in the code page; the set is refused as a
  // whole, so no half-converted value remains.
  EXPECT_EQ(NumeroDeError([&] { h.TipoStr(QString::fromUtf16(u"A\u2713")); }), 6);
  EXPECT_EQ(h.TipoStr(), "AB");
  EXPECT_EQ(h.TipoHexSep(), "41 42");
}

}  // namespace
