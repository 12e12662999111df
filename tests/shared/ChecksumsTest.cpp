/*
 * Compares checksums, SHA-256 and Base64 with fixed expected values, one table for each family,
 * and adds separate tests for error numbers and messages. The CRC functions and ChecksumXorHex
 * take spaced hex text, while ChecksumXorTexto works on the characters themselves.
 * PasoCRCReflejado is also tested alone, fed byte by byte at two widths.
 */
#include "shared/Base64.h"
#include "shared/CSHA256.h"
#include "shared/CalculoCRC.h"
#include "shared/RtError.h"
#include "tests/support/Comprobaciones.h"

#include <gtest/gtest.h>

namespace {

// The bytes of the text 123456789, the customary check input for CRCs.
const QString kDigitos = QStringLiteral("31 32 33 34 35 36 37 38 39");

struct CasoCheck {
  const char* nombre;
  QString (*funcion)(const QString&);
  QString entrada;
  QString esperado;
};

class Checksums : public testing::TestWithParam<CasoCheck> {};
void PrintTo(const CasoCheck& c, std::ostream* os) { *os << c.nombre; }

TEST_P(Checksums, KnownValues) { EXPECT_EQ(GetParam().funcion(GetParam().entrada), GetParam().esperado); }

// The CRC-16 text has the low byte first: 0x4B37 reads 37 4B. With no input the start value FF FF
// comes out unchanged. For the digits, XOR cancels all but one 0x30 and 1 ^ 2 ^ ... ^ 9 = 1, hence
// 31.
INSTANTIATE_TEST_SUITE_P(
    Casos, Checksums,
    testing::Values(CasoCheck{"Crc16Digits", CalculaCRC16, kDigitos, "37 4B"},
                    CasoCheck{"Crc16LowerCase", CalculaCRC16, QStringLiteral("ab cd ef"), "15 3C"},
                    CasoCheck{"Crc16UpperCase", CalculaCRC16, QStringLiteral("AB CD EF"), "15 3C"},
                    CasoCheck{"Crc16Empty", CalculaCRC16, QString(), "FF FF"},
                    CasoCheck{"Crc8Digits", CalculaCRC8, kDigitos, "A1"},
                    CasoCheck{"Crc8Empty", CalculaCRC8, QString(), "00"},
                    CasoCheck{"XorHexDigits", ChecksumXorHex, kDigitos, "31"},
                    CasoCheck{"XorHexLeadingZero", ChecksumXorHex, QStringLiteral("0F 0A"), "05"},
                    CasoCheck{"XorHexEmpty", ChecksumXorHex, QString(), "00"},
                    CasoCheck{"XorTextoDigits", ChecksumXorTexto, QStringLiteral("123456789"), "31"},
                    CasoCheck{"XorTextoAnsi", ChecksumXorTexto, QString::fromUtf16(u"\u20AC"), "80"}),
    NombreDeCaso{});

TEST(Checksums, Errors) {
  EXPECT_EQ(NumeroDeError([] { CalculaCRC16(QStringLiteral("31 ZZ")); }), 13);
  EXPECT_EQ(NumeroDeError([] { CalculaCRC8(QStringLiteral("31 ZZ")); }), 13);
  EXPECT_EQ(NumeroDeError([] { ChecksumXorHex(QStringLiteral("31 ZZ")); }), 13);
  EXPECT_EQ(NumeroDeError([] { ChecksumXorTexto(QString()); }), 5);
  EXPECT_EQ(NumeroDeError([] { ChecksumXorTexto(QString::fromUtf16(u"\u2713")); }), 6);
  QString largo = QStringLiteral("00");
  // One group plus 32767 more make 32768 bytes, one above the largest signed 16-bit number, and
  // CalculaCRC16 raises 6.
  for (int i = 0; i < 32767; ++i) largo += QStringLiteral(" 00");
  EXPECT_EQ(NumeroDeError([&] { CalculaCRC16(largo); }), 6);
}

TEST(Checksums, ReflectedStepByWidth) {
  // CRC-32 (ISO-HDLC) of "123456789" through the 32-bit step: init and final XOR FFFFFFFF.
  quint32 r32 = 0xFFFFFFFF;
  // The register is changed in place and its type sets the width, so the caller supplies the start
  // value and any final XOR.
  for (const char c : QByteArray("123456789")) PasoCRCReflejado(r32, static_cast<quint8>(c));
  EXPECT_EQ(r32 ^ 0xFFFFFFFF, 0xCBF43926u);
  quint16 r16 = 0xFFFF;
  for (const char c : QByteArray("123456789")) PasoCRCReflejado(r16, static_cast<quint8>(c));
  // No final XOR at this width; CalculaCRC16 gives the same value, there printed low byte first.
  EXPECT_EQ(r16, 0x4B37);
}

struct CasoSha {
  const char* nombre;
  QString texto;
  const char* resumen;
};

class Sha256 : public testing::TestWithParam<CasoSha> {};
void PrintTo(const CasoSha& c, std::ostream* os) { *os << c.nombre; }

TEST_P(Sha256, Digest) { EXPECT_EQ(CSHA256().SHA256(GetParam().texto), QString::fromLatin1(GetParam().resumen)); }

// The 56-character text needs a second block: one padding byte and an 8-byte length bring it to
// 65, over the 64 of a single block.
INSTANTIATE_TEST_SUITE_P(
    Casos, Sha256,
    testing::Values(
        CasoSha{"Abc", QStringLiteral("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        CasoSha{"Empty", QString(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        CasoSha{"TwoBlocks", QStringLiteral("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
                "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // Low byte of the UTF-16 unit: the euro sign is hashed as the byte 0xAC.
        CasoSha{"EuroIsAC", QString::fromUtf16(u"\u20AC"),
                "ee6bb86b44339392bae631c8f61dd8f009243c635adab33c0b20923a2794bf22"}),
    NombreDeCaso{});

struct CasoBase64 {
  const char* nombre;
  QByteArray bytes;
  const char* base64;
};

class Base64 : public testing::TestWithParam<CasoBase64> {};
void PrintTo(const CasoBase64& c, std::ostream* os) { *os << c.nombre; }

TEST_P(Base64, EncodesAndDecodesBack) {
  EXPECT_EQ(Base64EncodeBytes(GetParam().bytes), QString::fromLatin1(GetParam().base64));
  // Decoding the expected text, not the encoder's output, keeps an error in one direction from
  // hiding in the other.
  EXPECT_EQ(Base64Decode(QString::fromLatin1(GetParam().base64)), GetParam().bytes);
}

// HighBytes gives its length because a literal starting with a zero byte would otherwise end
// there; its result also contains both / and +.
INSTANTIATE_TEST_SUITE_P(Casos, Base64,
                         testing::Values(CasoBase64{"Empty", QByteArray(), ""},
                                         CasoBase64{"OneByteTwoPads", QByteArray("M"), "TQ=="},
                                         CasoBase64{"TwoBytesOnePad", QByteArray("Ma"), "TWE="},
                                         CasoBase64{"ThreeBytesNoPad", QByteArray("Man"), "TWFu"},
                                         CasoBase64{"HighBytes", QByteArray("\x00\xFF\xFE\x80", 4), "AP/+gA=="}),
                         NombreDeCaso{});

TEST(Base64, EncodeStringIsLatin1WithQuestionMark) {
  EXPECT_EQ(Base64EncodeString(QString::fromUtf16(u"\u00E9")), "6Q==");
  // Latin-1 has no euro sign, so it becomes a question mark and cannot be recovered by decoding.
  EXPECT_EQ(Base64EncodeString(QString::fromUtf16(u"\u20AC")), Base64EncodeBytes("?"));
}

TEST(Base64, DecodingErrors) {
  const auto mensaje = [](const QString& entrada) {
    try {
      Base64Decode(entrada);
    } catch (const RtError& e) {
      EXPECT_EQ(e.Numero, -2147221504);
      return e.Descripcion;
    }
    return QStringLiteral("no error");
  };
  const QString longitud = QStringLiteral("Length of Base64 encoded input string is not a multiple of 4.");
  const QString ilegal = QStringLiteral("Illegal character in Base64 encoded data.");
  EXPECT_EQ(mensaje(QStringLiteral("TWFuT")), longitud);
  // Four characters with the line break counted, so the length check passes and the character
  // check refuses it; blanks and line breaks are not skipped.
  EXPECT_EQ(mensaje(QStringLiteral("TW\nF")), ilegal);
  EXPECT_EQ(mensaje(QStringLiteral("TW F")), ilegal);
  EXPECT_EQ(mensaje(QStringLiteral("T=Fu")), ilegal);
  EXPECT_EQ(mensaje(QString::fromUtf16(u"TWF\u00E9")), ilegal);
  // Padding is taken off the end, and nothing remains to decode; inside the text, as in T=Fu, it
  // is illegal.
  EXPECT_EQ(Base64Decode(QStringLiteral("====")), QByteArray());
}

}  // namespace
