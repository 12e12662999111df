/*
 * Checks conversions between hex, binary digits, decimal numbers, text and bytes. Two tables cover
 * much of it: one compares returned texts, the other the number of the RtError raised. Rows hold
 * callables, so a conversion runs inside its own test. The later tests cover what a table of
 * results cannot show: arguments that are changed by the call, signed results and round trips over
 * all byte values.
 */
#include "shared/Conversiones.h"
#include "shared/RtError.h"
#include "tests/support/Comprobaciones.h"

#include <gtest/gtest.h>

namespace {

struct CasoTexto {
  const char* nombre;
  // Deferring the call lets a row pass its own argument type, such as int, double or text, and an
  // exception counts against that test instead of breaking the start of the program.
  std::function<QString()> calcula;
  QString esperado;
};

class ConversionesTextos : public testing::TestWithParam<CasoTexto> {};
void PrintTo(const CasoTexto& c, std::ostream* os) { *os << c.nombre; }

TEST_P(ConversionesTextos, GivesExpectedText) { EXPECT_EQ(GetParam().calcula(), GetParam().esperado); }

// The length is given so that zero bytes in the literal are not taken as its end.
QString Bytes(const char* b, int n) { return BytesATexto(QByteArray(b, n)); }

// HexToBin writes four bits a digit and at least eight in all, so 1FF gives 12. BinarioAHex fills
// with zeros on the left up to whole bytes: nine bits become 16, 0100. BinarioAHexByte drops
// characters such as x, so 1x1 is read as 11, 03. DecimalAHex reads the digits and ignores point
// and sign: 1.5 becomes 15, 0F.
INSTANTIATE_TEST_SUITE_P(
    Casos, ConversionesTextos,
    testing::Values(
        CasoTexto{"HexToBinZero", [] { return HexToBin("0"); }, "00000000"},
        CasoTexto{"HexToBinF", [] { return HexToBin("F"); }, "00001111"},
        CasoTexto{"HexToBinA", [] { return HexToBin("a"); }, "00001010"},
        CasoTexto{"HexToBinThreeDigits", [] { return HexToBin("1FF"); }, "000111111111"},
        CasoTexto{"HexToBinEmpty", [] { return HexToBin(""); }, "00000000"},
        CasoTexto{"BinarioAHexEmpty", [] { return BinarioAHex(QString()); }, ""},
        CasoTexto{"BinarioAHexShort", [] { return BinarioAHex(QStringLiteral("101")); }, "05"},
        CasoTexto{"BinarioAHexFull", [] { return BinarioAHex(QStringLiteral("11111111")); }, "FF"},
        CasoTexto{"BinarioAHexNine", [] { return BinarioAHex(QStringLiteral("100000000")); }, "0100"},
        CasoTexto{"BinarioAHexByteSkipsOthers", [] { return BinarioAHexByte("1x1"); }, "03"},
        CasoTexto{"BinarioAHexByteBlankFirst", [] { return BinarioAHexByte(" 1111111"); }, "00"},
        CasoTexto{"BinarioAHexByteBlankThird", [] { return BinarioAHexByte("11 11111"); }, "00"},
        CasoTexto{"BinarioANumero", [] { return BinarioANumero(QStringLiteral("100000001")); }, "257"},
        CasoTexto{"HexEspaciadoATexto", [] { return HexEspaciadoATexto(QStringLiteral(" 41 42 43 ")); }, "ABC"},
        CasoTexto{"HexATextoOddDigit", [] { return HexATexto(QStringLiteral("414")); }, Bytes("A\x04", 2)},
        CasoTexto{"TextoAHexTrimsKeepsInnerBlank", [] { return TextoAHex(QStringLiteral(" A B ")); }, "412042"},
        CasoTexto{"TextoAHexNumber", [] { return TextoAHex(12); }, "3132"},
        CasoTexto{"DecimalAHexFF", [] { return DecimalAHex(255); }, "FF"},
        CasoTexto{"DecimalAHex256", [] { return DecimalAHex(256); }, "0100"},
        CasoTexto{"DecimalAHex65536", [] { return DecimalAHex(QStringLiteral("65536")); }, "010000"},
        CasoTexto{"DecimalAHexZero", [] { return DecimalAHex(0); }, ""},
        CasoTexto{"DecimalAHexScaleIgnored", [] { return DecimalAHex(1.5); }, "0F"},
        CasoTexto{"DecimalAHexSignIgnored", [] { return DecimalAHex(QStringLiteral("-255")); }, "FF"},
        CasoTexto{"DecimalAHexUnixSeconds", [] { return DecimalAHex(QStringLiteral("4294967295")); }, "FFFFFFFF"},
        CasoTexto{"DecimalAHex96Bits", [] { return DecimalAHex(QStringLiteral("79228162514264337593543950335")); },
                  QString(24, u'F')},
        CasoTexto{"BytesAHexEspaciado", [] { return BytesAHexEspaciado(QByteArray("\x00\x0A\xFF", 3)); }, "00 0A FF"},
        CasoTexto{"BytesAHex", [] { return BytesAHex(QByteArray("\x00\x0A\xFF", 3)); }, "000AFF"},
        CasoTexto{"TextoAUTF8", [] { return TextoAUTF8(QString::fromUtf16(u"\u00E9")); }, Bytes("\xC3\xA9", 2)},
        // Nothing to encode is no error.
        CasoTexto{"TextoAUTF8Empty", [] { return TextoAUTF8(QString()); }, ""}),
    NombreDeCaso{});

struct CasoError {
  const char* nombre;
  std::function<void()> llamada;
  int numero;
};

class ConversionesErrores : public testing::TestWithParam<CasoError> {};
void PrintTo(const CasoError& c, std::ostream* os) { *os << c.nombre; }

TEST_P(ConversionesErrores, RaisesNumber) { EXPECT_EQ(NumeroDeError(GetParam().llamada), GetParam().numero); }

// The limits are met from just above: 100000000 is 2^32, one more than eight hex digits hold, and
// the 29-digit decimal is 2^96, one above the largest value in the first table. HexToBin raises
// 1016 for a bad digit where HexATexto and HexANumero raise 13.
INSTANTIATE_TEST_SUITE_P(
    Casos, ConversionesErrores,
    testing::Values(CasoError{"HexToBinG", [] { HexToBin("G"); }, 1016},
                    CasoError{"HexToBinSecondCharacter", [] { HexToBin("0g"); }, 1016},
                    CasoError{"HexEspaciadoMultipleOfThree", [] { HexEspaciadoATexto(QStringLiteral("414")); }, 13},
                    CasoError{"HexATextoNonHex", [] { HexATexto(QStringLiteral("4Z")); }, 13},
                    CasoError{"HexANumeroEmpty", [] { HexANumero(""); }, 13},
                    CasoError{"HexANumeroNonHex", [] { HexANumero("1G"); }, 13},
                    CasoError{"HexANumeroNineDigits", [] { HexANumero("100000000"); }, 6},
                    CasoError{"BinarioANumeroEmpty", [] { BinarioANumero(QStringLiteral("")); }, 13},
                    CasoError{"TextoAHexNull", [] { TextoAHex(QVariant()); }, 94},
                    CasoError{"DecimalAHexNotNumber", [] { DecimalAHex(QStringLiteral("abc")); }, 13},
                    CasoError{"DecimalAHexAbove96Bits",
                              [] { DecimalAHex(QStringLiteral("79228162514264337593543950336")); }, 6}),
    NombreDeCaso{});

TEST(Conversiones, HexToBinErrorCarriesTextAndSource) {
  try {
    HexToBin("0g");
    FAIL();
  } catch (const RtError& e) {
    EXPECT_EQ(e.Descripcion, "Invalid Input");
    EXPECT_EQ(e.Origen, "HexToBin");
  }
}

TEST(Conversiones, HexANumeroRange) {
  EXPECT_EQ(HexANumero("FF"), 255);
  EXPECT_EQ(HexANumero(" 7FFFFFFF "), 2147483647);
  // A card serial with the top bit set reads negative; shorter texts stay positive.
  EXPECT_EQ(HexANumero("FFFFFFFF"), -1);
  // Written as a subtraction because 2147483648 does not fit an int, so a minus sign before it
  // would act on a wider type.
  EXPECT_EQ(HexANumero("80000000"), -2147483647 - 1);
  // No sign is taken from bit 15: 8000 is not read as a 16-bit value.
  EXPECT_EQ(HexANumero("8000"), 32768);
  // Ten digits pass because leading zeros do not count; nine significant ones raise 6.
  EXPECT_EQ(HexANumero("0000000001"), 1);
}

TEST(Conversiones, ByReferenceArgumentsChangeLikeTheCallerExpects) {
  QString bits = QStringLiteral("101");
  EXPECT_EQ(BinarioAHex(bits), "05");
  // The caller's text is filled up to eight bits as well, so code that reads it afterwards sees
  // the longer form.
  EXPECT_EQ(bits, "00000101");
  QString hex = QStringLiteral("  41 42  ");
  HexEspaciadoATexto(hex);
  EXPECT_EQ(hex, "41 42");
  QString texto;
  QByteArray bytes;
  TextoABytes(bytes, texto);
  EXPECT_EQ(bytes, QByteArray(1, '\0'));
  // Empty text gives one zero byte, and the argument is changed to a single NUL character to agree
  // with it.
  EXPECT_EQ(texto, QString(QChar(0)));
}

TEST(Conversiones, HexEspaciadoABytes) {
  QByteArray bytes("keep");
  HexEspaciadoABytes(bytes, QStringLiteral("  "));
  // Blanks alone leave the array as it was; it is not cleared.
  EXPECT_EQ(bytes, "keep");
  HexEspaciadoABytes(bytes, QStringLiteral("0a 1 FF"));
  // Pieces are split at the blanks, so a lone digit is a byte: 1 gives 0x01.
  EXPECT_EQ(bytes, QByteArray("\x0A\x01\xFF", 3));
  // An empty piece between two blanks is a type mismatch, and the array keeps its bytes.
  EXPECT_EQ(NumeroDeError([&] { HexEspaciadoABytes(bytes, QStringLiteral("0A  1B")); }), 13);
  EXPECT_EQ(bytes, QByteArray("\x0A\x01\xFF", 3));
}

TEST(Conversiones, EveryByteSurvivesTextRoundTrip) {
  QByteArray todos;
  for (int b = 0; b < 256; ++b) todos.append(static_cast<char>(b));
  QByteArray vuelta;
  TextoABytes(vuelta, BytesATexto(todos));
  EXPECT_EQ(vuelta, todos);
  // Goes by the hex route too, so both ways of making text from bytes have to agree on all 256
  // values.
  EXPECT_EQ(HexATexto(BytesAHex(todos)), BytesATexto(todos));
}

}  // namespace
