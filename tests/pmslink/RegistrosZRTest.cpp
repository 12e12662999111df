/*
 * Checks the four-letter requests ZRHU, ZRLH and ZRLT from request text to ZRRE answer, with a
 * scripted API taking the calls. A request whose field count is accepted becomes a list of
 * arguments, with defaults for what is empty or left out. The script records that list, may change
 * it through durante, and the answer is then built from the changed values. Other counts are
 * answered with status 25 and no call, and a call that throws with status 99.
 */
#include "pmslink/PeticionesPMS.h"
#include "pmslink/RegistrosZR.h"
#include "pmslink/records/RegistrosLink.h"
#include "shared/RtError.h"
#include "tests/pmslink/ApiGuionizada.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/SitioPrueba.h"

#include <gtest/gtest.h>

namespace {

// Takes off the first and last characters, the frame, without checking what they are.
QString Cuerpo(const QString& enmarcado) { return enmarcado.mid(1, enmarcado.size() - 2); }

QString Campos(int n, const char* relleno = "") {
  QString s;
  for (int i = 0; i < n; ++i) s += QString::fromLatin1(relleno) + u'|';
  return s;
}

class CuatroLetras : public ::testing::Test {
 protected:
  SitioPrueba sitio;
  ApiGuionizada api;
};

// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Text that is no number gives 0,
// but a number outside 16 signed bits raises an error.
TEST(ValorEntero, Conversiones) {
  struct Caso {
    const char* texto;
    int valor;
  } casos[] = {{"0101", 101}, {"A12", 0}, {"", 0}, {" 17 ", 17}, {"-5", -5},
               {"2.5", 2},    {"3.5", 4}, {"1e2", 100}, {"32767", 32767}, {"-32768", -32768}};
  for (const Caso& c : casos) EXPECT_EQ(ValorEntero(QString::fromLatin1(c.texto)), c.valor) << c.texto;
  EXPECT_THROW(ValorEntero(QStringLiteral("32768")), RtError);
}

// The type and its bar fill the first five characters, so that bar is not counted.
TEST(CuentaSeparadores, CuentaDesdeElSextoCaracter) {
  EXPECT_EQ(CuentaSeparadores(QStringLiteral("ZRLH|1|")), 1);
  EXPECT_EQ(CuentaSeparadores(QStringLiteral("ZRLH|")), 0);
  EXPECT_EQ(CuentaSeparadores(QStringLiteral("ZRHU|") + Campos(17)), 17);
  // A field needs its closing bar: "tail" is left out, while the empty field between two bars
  // stays.
  EXPECT_EQ(CamposZR(QStringLiteral("ZRLH|1||x|tail")), (QStringList{"1", "", "x"}));
}

TEST_F(CuatroLetras, ZRHUPasaSusCamposYDevuelveLoQueDejaLaLlamada) {
  struct Caso {
    const char* registro;
    qint16 estado;
    const char* respuesta;
    QStringList argumentos;
  } casos[] = {
      // 17 fields; the room "0101" goes as the number 101.
      {"ZRHU|0101|20240315|1400|20240318|1100|2|3|1|1011|2|5|;77?|N|1|PC1|uid|file:|", 0,
       "ZRRE|0|PC1|04A1B2C3|CARD|",
       {"101", "20240315", "1400", "20240318", "1100", "2", "3", "1", "1011", "2", "5", ";77?", "N", "1", "PC1",
        "uid", "file:"}},
      // 15 fields, any case: room "A12" is no number; empty fields keep their defaults.
      {"zrhu|A12|||||||||||||||", 26, "ZRRE|26||04A1B2C3|CARD|",
       {"0", "00000000", "0000", "00000000", "0000", "0", "0", "0", "00000000", "1", "1", "", "D", "0", "",
        "", ""}},
  };
  // The call leaves a UID and the card contents; the answer carries the values after it.
  api.guion.durante = [](QStringList& a) {
    a[15] = QStringLiteral("04A1B2C3");
    a[16] = QStringLiteral("CARD");
  };
  for (const Caso& c : casos) {
    // Emptied for each case, so that the count of one call below belongs to this request alone.
    api.guion.llamadas.clear();
    api.guion.estado = c.estado;
    const QString respuesta = Cuerpo(RespuestaPeticion(QString::fromLatin1(c.registro)));
    EXPECT_TRUE(respuesta.startsWith(QString::fromLatin1(c.respuesta))) << c.registro;
    ASSERT_EQ(api.guion.llamadas.size(), 1u);
    // Recorded before durante runs: argument 15 is still "uid" here, though the answer already
    // carries 04A1B2C3.
    EXPECT_EQ(api.guion.llamadas[0].argumentos, c.argumentos) << c.registro;  // as the call received them
  }
}

TEST_F(CuatroLetras, ZRHUFueraDeRangoConservaElDefectoYSigue) {
  // 11 fields and 4 empty ones make 15, an accepted count. 99999 does not fit 16 bits, so argument
  // 5 keeps its default 0, and the 7 further on is still read.
  RespuestaPeticion(QStringLiteral("ZRHU|101|||||99999|||||7|") + Campos(4));
  ASSERT_EQ(api.guion.llamadas.size(), 1u);
  EXPECT_EQ(api.guion.llamadas[0].argumentos[5], QStringLiteral("0"));
  EXPECT_EQ(api.guion.llamadas[0].argumentos[10], QStringLiteral("7"));
}

// ZRHU takes 15 or 17 fields but not 16. Its refusal carries three more empty fields than those of
// ZRLH and ZRLT. The 40000 fields exceed a 16-bit count and must still end in 25, not in an error.
TEST_F(CuatroLetras, CuentasNoAceptadasDan25SinLlamar) {
  struct Caso {
    QString registro;
    const char* respuesta;
  } casos[] = {
      {QStringLiteral("ZRHU|") + Campos(16), "ZRRE|25||||"},
      {QStringLiteral("ZRHU|"), "ZRRE|25||||"},
      {QStringLiteral("ZRLH|") + Campos(2), "ZRRE|25|"},
      {QStringLiteral("ZRLT|") + Campos(12), "ZRRE|25|"},
      {QStringLiteral("ZRLT|") + Campos(40000), "ZRRE|25|"},
  };
  for (const Caso& c : casos) EXPECT_EQ(Cuerpo(RespuestaPeticion(c.registro)), c.respuesta);
  EXPECT_TRUE(api.guion.llamadas.empty());
}

TEST_F(CuatroLetras, ZRLHLeeLaHabitacion) {
  api.guion.durante = [](QStringList& a) {
    a[1] = QStringLiteral("0101");
    a[2] = QStringLiteral("20240315");
    a[8] = QStringLiteral("04A1B2C3");
  };
  // The 2 sent goes to the call but is not repeated in the answer. Values the call leaves alone
  // come back as their defaults.
  EXPECT_EQ(Cuerpo(RespuestaPeticion(QStringLiteral("ZRLH|2|"))),
            QStringLiteral("ZRRE|0|0101|20240315|0000|00000000|0000||04A1B2C3|"));
  ASSERT_EQ(api.guion.llamadas.size(), 1u);
  EXPECT_EQ(api.guion.llamadas[0].operacion, QStringLiteral("ReadRoom"));
  EXPECT_EQ(api.guion.llamadas[0].argumentos,
            (QStringList{"2", "0000", "00000000", "0000", "00000000", "0000", "", "", ""}));
}

// With no UID the field goes altogether, bar included, so the answer is one field shorter than in
// the test above.
TEST_F(CuatroLetras, ZRLHSinUIDNoLlevaCampoDeUID) {
  EXPECT_EQ(Cuerpo(RespuestaPeticion(QStringLiteral("ZRLH|1|0102|a|b|c|d|;9?|"))), QStringLiteral("ZRRE|0|0102|a|b|c|d|;9?|"));
}

TEST_F(CuatroLetras, ZRLTDejaUnCampoVacioAntesDelUID) {
  api.guion.durante = [](QStringList& a) {
    a[1] = QStringLiteral("3");
    a[13] = QStringLiteral("04A1B2C3");
  };
  const QString zr = QStringLiteral("ZRLT|1|0|0|0101|1|007|a|b|c|d|t2|PC1|00 11 22|");
  // The 13th field, "00 11 22", reaches the call, but its place in the answer stays empty. 007
  // passes through a number and returns as 7.
  EXPECT_EQ(Cuerpo(RespuestaPeticion(zr)), QStringLiteral("ZRRE|0|3|0|0101|1|7|a|b|c|d|t2|PC1||04A1B2C3|"));
  ASSERT_EQ(api.guion.llamadas.size(), 1u);
  EXPECT_EQ(api.guion.llamadas[0].argumentos[12], QStringLiteral("00 11 22"));
}

TEST_F(CuatroLetras, UnaLecturaQueFallaSeContestaConEstado99) {
  api.guion.durante = [](QStringList&) { throw RtError(5, QStringLiteral("Invalid procedure call or argument")); };
  // One field is enough for ZRLT, and the answer shows the defaults of the rest. Unlike ZRLH, it
  // keeps the UID field when empty: the last of the four empty ones.
  EXPECT_EQ(Cuerpo(RespuestaPeticion(QStringLiteral("ZRLT|1|"))), QStringLiteral("ZRRE|99|0|0|0000|0|0|00000000|0000|00000000|0000|||||"));
}

}  // namespace
