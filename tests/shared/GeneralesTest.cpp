/*
 * Checks small text helpers: version names, byte and bit texts, URL encoding and random strings.
 * Most expectations fix a result for odd input (empty, negative, not a number, outside the ANSI
 * code page), while the random strings are checked by length, alphabet and spread.
 */
#include "shared/Generales.h"
#include "shared/RtError.h"


#include <gtest/gtest.h>

#include <map>

namespace {

TEST(Generales, WindowsVersionNames) {
  const std::pair<std::pair<int, int>, const char*> casos[] = {
      {{4, 10}, "WIN98"},   {{5, 0}, "WIN2000"}, {{5, 1}, "WINXP"}, {{5, 2}, "WINXP64"}, {{6, 0}, "WINVISTA"},
      {{6, 1}, "WIN7"},     {{6, 2}, "WIN8"},    {{6, 3}, "OTRO"},  {{10, 0}, "OTRO"},   {{4, 0}, "OTRO"}};
  for (const auto& [version, nombre] : casos) {
    EXPECT_EQ(NombreVersionWindows(version.first, version.second), nombre);
  }
  EXPECT_EQ(VersionWindows(), "OTRO");
}

TEST(Generales, ApplicationVersionIsMajorMinorRevision) {
  // The revision is the last part: with four parts the third is dropped, and with three the third
  // is used. Parts are read as numbers, so 03 becomes 3.
  EXPECT_EQ(VersionDeTexto("2.3.0.7"), "2.3.7");
  EXPECT_EQ(VersionDeTexto("2.03.7"), "2.3.7");
  EXPECT_EQ(VersionDeTexto(""), "0.0.0");
}

TEST(Generales, ByteAndBitTexts) {
  EXPECT_EQ(CadenaAHexEspaciado("AB"), "41 42 ");
  EXPECT_EQ(CadenaAHexEspaciado("0"), "30 ");
  EXPECT_EQ(CadenaAHexEspaciado(""), "");
  EXPECT_EQ(CadenaAHexEspaciado(QString::fromUtf16(u"\u20AC")), "80 ");
  // Eight digits are a minimum, not a limit: 300 needs nine and keeps them. Text is read as its
  // leading number with blanks skipped, so " 1 2" is 12, or 1100 in binary.
  const std::pair<QVariant, const char*> binarios[] = {
      {5, "00000101"},          {0, "00000000"},          {300, "100101100"},         {255, "11111111"},
      {256, "100000000"},       {QString(), "00000000"},  {QString("12abc"), "00001100"},
      {QString(" 1 2"), "00001100"},
      // A fraction below 1 and a negative value leave no digits, which pad to eight zeros.
      {0.5, "00000000"},        {-5, "00000000"},         {QString("abc"), "00000000"}};
  for (const auto& [valor, bits] : binarios) EXPECT_EQ(DecimalABinario(valor), bits) << valor.toString().toStdString();
}

TEST(Generales, CodificarURL) {
  EXPECT_EQ(CodificarURL("a b&c"), "a+b%26c");
  // The escapes are of Windows-1252 bytes, not UTF-8: the euro sign is 80, and a character that
  // the code page lacks becomes a question mark, 3F.
  EXPECT_EQ(CodificarURL(QString::fromUtf16(u"\u00E9\t-._~")), "%E9%09%2D%2E%5F%7E");
  EXPECT_EQ(CodificarURL(QString::fromUtf16(u"\u20AC\u2713")), "%80%3F");
}

TEST(Generales, RandomTextsUseTheirAlphabetEvenly) {
  const QString letras = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  const QString texto = CadenaAleatoria(20);
  EXPECT_EQ(texto.size(), 20);
  for (const QChar c : texto) EXPECT_TRUE(letras.contains(c));
  EXPECT_NE(CadenaAleatoria(20), texto);
  EXPECT_EQ(CadenaAleatoria(0), "");
  EXPECT_EQ(CadenaHexAleatoria(-1), "");

  // 64 000 hex digits: each of the 16 should come about 4 000 times; a biased draw (or a
  // generator stuck on part of the alphabet) falls far outside this band.
  std::map<QChar, int> cuenta;
  for (const QChar c : CadenaHexAleatoria(64000)) ++cuenta[c];
  // A digit that did not come up has no entry in the map, so the loop below could not notice it;
  // this count does.
  ASSERT_EQ(cuenta.size(), 16u);
  for (const auto& [c, n] : cuenta) {
    EXPECT_TRUE(QStringLiteral("0123456789ABCDEF").contains(c));
    // The standard deviation is about 61, the root of 64000 * 1/16 * 15/16, so a fair draw stays
    // within 400 almost surely.
    EXPECT_NEAR(n, 4000, 400) << QString(c).toStdString();
  }
}

}  // namespace
