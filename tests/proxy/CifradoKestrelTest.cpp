/*
 * Checks that EncryptText and DecryptText undo each other under three keys, and what they do with
 * input they refuse. Each plain byte becomes two letters of a 48-letter alphabet, picked at random
 * among three candidates, so results are compared after reading back and not letter by letter.
 */
#include "proxy/CifradoKestrel.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

const QByteArray kClaves[] = {"qTw7vN2,hpRe5sXb9yUc3mK", "5&4(2aWqPzeXtrBn", "xy82&=,.6pQrTbnv3kLwZfh"};

TEST(CifradoKestrel, TablesArePermutationsOfTheirSets) {
  // The end less one leaves out the closing zero. Sixteen distinct characters, with each hex digit
  // found among them, can only be the hex digits themselves.
  EXPECT_EQ(QSet<char>(std::begin(kOrdenDigitos), std::end(kOrdenDigitos) - 1).size(), 16);
  for (char c : QByteArray("0123456789ABCDEF")) EXPECT_NE(QByteArray(kOrdenDigitos).indexOf(c), -1) << c;
  const QByteArray alfabeto(kAlfabetoCifrado);
  ASSERT_EQ(alfabeto.size(), 48);
  EXPECT_EQ(QSet<char>(alfabeto.begin(), alfabeto.end()).size(), 48);
  for (char c : alfabeto) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
}

// Every length from 1 to 255, every key, with bytes that equal their key byte (zero
// after the XOR) and bytes above 127.
TEST(CifradoKestrel, EveryTextUpTo255BytesComesBackExactly) {
  for (const QByteArray& clave : kClaves) {
    for (int n = 1; n <= 255; ++n) {
      QByteArray plano;
      // No plain byte is zero, since reading back stops at the first one: i = 6 gives 1 + 222 =
      // 223, while i = 7 takes its key byte.
      for (int i = 0; i < n; ++i)
        plano += i % 3 == 1 ? clave[i % clave.size()] : static_cast<char>(1 + (i * 37) % 255);
      QByteArray cifrado, vuelta;
      ASSERT_TRUE(EncryptText(plano, clave, cifrado)) << n;
      EXPECT_EQ(cifrado.size(), 2 * n);
      for (char c : cifrado) ASSERT_NE(QByteArray(kAlfabetoCifrado).indexOf(c), -1);
      DecryptText(cifrado, clave, vuelta);
      ASSERT_EQ(vuelta, plano) << n;
    }
  }
}

TEST(CifradoKestrel, ScramblingTwiceDiffersButBothReadBack) {
  QByteArray a, b, va, vb;
  const QByteArray plano = "ftp.hotel.example";
  ASSERT_TRUE(EncryptText(plano, kClaves[0], a));
  ASSERT_TRUE(EncryptText(plano, kClaves[0], b));
  EXPECT_NE(a, b);  // 34 random choices among three letters
  DecryptText(a, kClaves[0], va);
  DecryptText(b, kClaves[0], vb);
  EXPECT_EQ(va, plano);
  EXPECT_EQ(vb, plano);
}

TEST(CifradoKestrel, RefusalsLeaveTheOutputAsItWas) {
  struct Fila {
    const char* nombre;
    QByteArray entrada;
    bool cifra;
  };
  const Fila filas[] = {
      {"256 plain bytes are refused", QByteArray(256, 'x'), true},
      {"an odd scrambled length", "hQ3", false},
      {"more than 512 scrambled letters", QByteArray(514, 'h'), false},
  };
  for (const Fila& f : filas) {
    QByteArray salida = "sin tocar";
    if (f.cifra)
      EXPECT_FALSE(EncryptText(f.entrada, kClaves[0], salida)) << f.nombre;
    else
      DecryptText(f.entrada, kClaves[0], salida);
    EXPECT_EQ(salida, "sin tocar") << f.nombre;
  }
  // Empty text also returns false, but it clears the output, unlike the refusals above.
  QByteArray vacio = "x";
  EXPECT_FALSE(EncryptText({}, kClaves[0], vacio));
  EXPECT_TRUE(vacio.isEmpty());
  // A value that was never scrambled reads back as bytes cut at the first zero.
  QByteArray basura;
  DecryptText("plainpassword!", kClaves[2], basura);
  EXPECT_EQ(basura.indexOf('\0'), -1);
}

TEST(CifradoKestrel, HexPairToByte) {
  struct Fila {
    char alto, bajo;
    int valor;
  };
  // A bad high digit counts as 0 and the low one stands (G1 is 1); a bad low digit makes the whole
  // byte 0, so 4G is not 64.
  for (const Fila& f : {Fila{'4', '1', 65}, Fila{'a', 'F', 175}, Fila{'G', '1', 1}, Fila{'4', 'G', 0}, Fila{'f', 'f', 255}})
    EXPECT_EQ(HexPairToByte(f.alto, f.bajo), f.valor) << f.alto << f.bajo;
}

}  // namespace
