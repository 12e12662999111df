/*
 * Checks the shared array of card slots: clearing it, refusing an index outside 0 to 50, and
 * searching it for a piece of text. The array outlives each test, so the fixture clears it before
 * and after.
 */
#include "issuing/CamposTarjeta.h"

#include "shared/RtError.h"

#include <gtest/gtest.h>

namespace {

class CamposTarjetaTest : public ::testing::Test {
 protected:
  void SetUp() override { LimpiaParametros(); }
  void TearDown() override { LimpiaParametros(); }
};

TEST_F(CamposTarjetaTest, ClearEmptiesEverySlotUpToFifty) {
  // Even slot 0 gets a non-empty text, "0", so a slot that the clear missed would show.
  for (int i = 0; i < ArrayCamposTarjeta::NumeroCampos; ++i) CamposTarjeta[i] = QString::number(i);
  LimpiaParametros();
  for (int i = 0; i <= 50; ++i) EXPECT_TRUE(CamposTarjeta[i].isEmpty()) << i;
}

TEST_F(CamposTarjetaTest, IndexOutsideTheArrayIsARunTimeError) {
  // 50 is the last valid index, so 51 is the first one past the end.
  for (int i : {-1, 51, 100}) {
    try {
      CamposTarjeta[i] = QStringLiteral("x");
      ADD_FAILURE() << "no error for " << i;
    } catch (const RtError& e) {
      EXPECT_EQ(e.Numero, Errores::FueraDeIntervalo);
    }
  }
}

TEST_F(CamposTarjetaTest, SearchIsACaseSensitiveSubstringSearch) {
  struct Caso {
    const char* nombre;
    int slot;
    QString valor;
    QString buscado;
    bool esperado;
  };
  const Caso casos[] = {
      {"email code found by its part", 8, QStringLiteral("01_EMAIL"), QStringLiteral("EMAIL"), true},
      {"lower case is another text", 8, QStringLiteral("01_EMAIL"), QStringLiteral("email"), false},
      {"file route in the last slot", 50, QStringLiteral("file:"), QStringLiteral("file:"), true},
      {"cleared array finds nothing", -1, QString(), QStringLiteral(".quilta"), false},
      {"empty text found in a filled slot", 3, QStringLiteral("x"), QString(), true},
      {"empty text not found in a cleared array", -1, QString(), QString(), false},
  };
  for (const Caso& c : casos) {
    // Without this, the "x" of the fifth row would still be there for the last row, which expects
    // no match.
    LimpiaParametros();
    if (c.slot >= 0) CamposTarjeta[c.slot] = c.valor;
    // An empty text is part of any string, so the false in the last row means that empty slots do
    // not count as matches.
    EXPECT_EQ(ParametrosContienen(c.buscado), c.esperado) << c.nombre;
  }
}

}  // namespace
