/*
 * Runs AutenticaSector against a simulated card to check which keys it tries, in what order, and
 * when it re-keys the sector. The card supplies the presence, login and trailer steps as callbacks
 * and logs the last two. The open sector and the key list live in Claves(), shared by all tests,
 * so SetUp resets them and lists two keys.
 */
#include "encoders/AutenticacionSector.h"

#include "encoders/ClavesTarjeta.h"
#include "issuing/OperacionTarjeta.h"

#include <gtest/gtest.h>

namespace {

// A card whose sector opens with one key; it records the logins and trailer writes.
struct TarjetaSimulada {
  QString claveDelSector;
  bool presente = true;
  bool trailerFalla = false;
  QStringList registro;

  // The callbacks capture this, so they see later changes to the card's fields and must not
  // outlive it. The failure codes differ (7 absent, 5 login refused, 9 trailer refused), so a
  // result tells which step it came from.
  PasosAutenticacion Pasos() {
    return {[this]() -> qint16 { return presente ? 0 : 7; },
            [this](const QString& k, const QString& t) -> qint16 {
              registro << QStringLiteral("login ") + k + u' ' + t;
              return k == claveDelSector ? 0 : 5;
            },
            [this](const QString& k, const QString& t) -> qint16 {
              registro << QStringLiteral("trailer ") + k + u' ' + t;
              if (trailerFalla) return 9;
              claveDelSector = k;
              return 0;
            }};
  }
};

class AutenticacionSector : public ::testing::Test {
 protected:
  void SetUp() override {
    ReiniciaOperacionTarjeta();
    AnadeClave(QStringLiteral("11 11 11 11 11 11"), QStringLiteral("A"));
    AnadeClave(QStringLiteral("22 22 22 22 22 22"), QStringLiteral("A"));
  }
  TarjetaSimulada tarjeta;
};

TEST_F(AutenticacionSector, FirstKeyOpensWithoutRekeying) {
  tarjeta.claveDelSector = QStringLiteral("11 11 11 11 11 11");
  EXPECT_EQ(AutenticaSector(4, false, tarjeta.Pasos()), 0);
  EXPECT_EQ(tarjeta.registro, QStringList{QStringLiteral("login 11 11 11 11 11 11 A")});
  EXPECT_EQ(Claves().SectorAutenticado, 4);
  EXPECT_EQ(AutenticaSector(4, false, tarjeta.Pasos()), 0);
  EXPECT_EQ(tarjeta.registro.size(), 1) << "the sector already open is not opened again";
}

TEST_F(AutenticacionSector, LaterKeyRekeysTheSectorToTheFirstOne) {
  tarjeta.claveDelSector = QStringLiteral("22 22 22 22 22 22");
  EXPECT_EQ(AutenticaSector(4, false, tarjeta.Pasos()), 0);
  EXPECT_EQ(tarjeta.registro.last(), QStringLiteral("trailer 11 11 11 11 11 11 A"));
  EXPECT_EQ(tarjeta.registro.size(), 4) << "both types of the first key, then the second key, then the trailer";
  // The recorded key stays the one that logged in, although the sector now holds the first key.
  EXPECT_EQ(Claves().ClaveAutenticada, QStringLiteral("22 22 22 22 22 22"));
  EXPECT_EQ(tarjeta.claveDelSector, QStringLiteral("11 11 11 11 11 11"));
}

TEST_F(AutenticacionSector, NoRekeyWhenForbiddenOrWhenTheTrailerWriteFails) {
  tarjeta.claveDelSector = QStringLiteral("22 22 22 22 22 22");
  EXPECT_EQ(AutenticaSector(4, true, tarjeta.Pasos()), 0);
  EXPECT_FALSE(tarjeta.registro.last().startsWith(QStringLiteral("trailer")));
  // 9999 means no sector is open; without it sector 4 would still count as open and the next call
  // would try no key.
  Claves().SectorAutenticado = 9999;
  tarjeta.registro.clear();
  tarjeta.trailerFalla = true;
  EXPECT_EQ(AutenticaSector(4, false, tarjeta.Pasos()), 0);
  // The simulated login ignores the key type: 22 opens as A, its trailer fails, then 22 opens as B
  // and fails again, hence two.
  EXPECT_EQ(tarjeta.registro.count(QStringLiteral("trailer 11 11 11 11 11 11 A")), 2)
      << "a failed re-key goes on with the next key, which opens and re-keys again";
}

TEST_F(AutenticacionSector, NoKeyOrNoCardLeavesNoSectorOpen) {
  tarjeta.claveDelSector = QStringLiteral("99 99 99 99 99 99");
  EXPECT_EQ(AutenticaSector(4, false, tarjeta.Pasos()), 5);
  EXPECT_EQ(Claves().SectorAutenticado, 9999);
  tarjeta.presente = false;
  EXPECT_EQ(AutenticaSector(4, false, tarjeta.Pasos()), 7);
  EXPECT_EQ(Claves().SectorAutenticado, 9999);
}

}  // namespace
