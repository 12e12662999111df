#include "shared/Ansi.h"
#include "shared/CrypDecryp.h"
#include "shared/Secretos.h"
#include "tests/support/SitioPrueba.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString kSegundaClave = QStringLiteral("A7E04D19C58B36F2D90E71B4C28A5F63");

// Every byte of the ANSI code page as its character.
QString TodosLosBytes() {
  QByteArray bytes;
  for (int b = 0; b < 256; ++b) bytes.append(static_cast<char>(b));
  return TextoDeAnsi(bytes);
}

class CrypDecryp : public testing::Test {
 protected:
  SitioPrueba sitio;  // a program folder of its own: the secrets file is created there
};

TEST_F(CrypDecryp, RoundTripUnderEveryKindOfKey) {
  const QString textos[] = {QString(), "a", "Password1!", QString::fromUtf16(u"\u00F1\u20AC"), TodosLosBytes()};
  const QString claves[] = {QString(), "ab", "K", "0123456789abcdef0123456789abcdef", kSegundaClave};
  const QRegularExpression letrasYDigitos(QStringLiteral("^[A-Za-z0-9]*$"));
  for (const QString& clave : claves) {
    for (const QString& texto : textos) {
      const QString encriptado = Encriptar(texto, clave);
      EXPECT_EQ(encriptado.size(), 2 * texto.size());
      EXPECT_TRUE(letrasYDigitos.match(encriptado).hasMatch()) << encriptado.toStdString();
      EXPECT_EQ(Desencriptar(encriptado, clave), texto) << "key " << clave.toStdString();
    }
  }
}

TEST_F(CrypDecryp, NoKeyAndEmptyKeyMeanTheDefaultKey) {
  const QString porDefecto = Secreto(QStringLiteral("CrypDecryp_Clave"));
  EXPECT_EQ(Desencriptar(Encriptar("front desk")), "front desk");
  EXPECT_EQ(Desencriptar(Encriptar("front desk", ""), porDefecto), "front desk");
  EXPECT_EQ(Desencriptar(Encriptar("front desk", porDefecto), QString()), "front desk");
}

// Values stored in settings files and the operation log must stay restorable: these were
// scrambled once and pin the tables, the key stream and the delivered default key.
TEST_F(CrypDecryp, RestoresStoredValues) {
  EXPECT_EQ(Desencriptar("DwOj0JJ0ORdLfNMiMeMD", "K1"), "Hotel-2026");
  EXPECT_EQ(Desencriptar("fJXlgWMk0JtdOAgcdJfK"), "front desk");
  EXPECT_EQ(Desencriptar("WOHCOvIS", kSegundaClave), "card");
}

TEST_F(CrypDecryp, KeyStreamSkipsTheKeysFirstCharacter) {
  // Keys differing only in their first character share the key stream.
  EXPECT_EQ(Desencriptar(Encriptar("room 101", "Xsecret"), "Ysecret"), "room 101");
  // Two one-character keys leave the bytes as they are, so either restores the other's text.
  EXPECT_EQ(Desencriptar(Encriptar("room 101", "K"), "Z"), "room 101");
}

TEST_F(CrypDecryp, OnlyTheExactSecondKeySelectsTheSecondTables) {
  // Same key stream (the first character never counts), other table set: not restorable.
  QString casiSegunda = kSegundaClave;
  casiSegunda[0] = u'a';
  EXPECT_NE(Desencriptar(Encriptar("card", kSegundaClave), casiSegunda), "card");
  QString primeraConMismoFlujo = kSegundaClave;
  primeraConMismoFlujo[0] = u'B';
  EXPECT_EQ(Desencriptar(Encriptar("card", primeraConMismoFlujo), casiSegunda), "card");
  EXPECT_NE(Desencriptar(Encriptar("card", kSegundaClave.toLower()), kSegundaClave), "card");
}

TEST_F(CrypDecryp, MalformedInput) {
  EXPECT_EQ(Desencriptar("abc", "K"), "");
  // Characters outside the tables are read as they stand: "!!" is no hex pair, so byte 0.
  EXPECT_EQ(Desencriptar("!!", "K"), QString(QChar(0)));
}

TEST_F(CrypDecryp, DefaultKeyIsAnInstallationSetting) {
  const QString scrambled = Encriptar("front desk");
  sitio.Escribe("secrets.xml", "<Habitalis>\n    <CrypDecryp_Clave>00site-own-key</CrypDecryp_Clave>\n</Habitalis>\n");
  EXPECT_NE(Desencriptar(scrambled), "front desk");
  EXPECT_EQ(Desencriptar(Encriptar("front desk")), "front desk");
  EXPECT_EQ(Desencriptar(Encriptar("front desk"), "00site-own-key"), "front desk");
}

}  // namespace
