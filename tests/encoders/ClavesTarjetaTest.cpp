/*
 * Pins down how the site key is derived from the hotel code, how the ordered key list is built
 * from it, how per-card keys and MAD trailers come out, and how areas map to card sectors. The
 * functions under test pass their results through the process-wide Claves(), Ajustes() and
 * Grabador(), so each test starts from the state SetUp builds and reads the outcome back from
 * there. Key derivation has to come before any list that contains the site key.
 */
#include "encoders/ClavesTarjeta.h"

#include "encoders/ClavesFijas.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/OperacionesTarjeta.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/OperacionTarjeta.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "shared/RtError.h"
#include "shared/Secretos.h"
#include "tests/support/SitioPrueba.h"

#include <gtest/gtest.h>

namespace {

using Entrada = EstadoClaves::EntradaClave;
const QString Transporte = QStringLiteral("FF FF FF FF FF FF");

class ClavesTarjeta : public ::testing::Test {
 protected:
  // Constructed before SetUp, which needs it: Secreto reads from the temporary program folder of
  // the test site.
  SitioPrueba sitio_;
  void SetUp() override {
    ReiniciaOperacionTarjeta();
    CalculaClavesHotelCon(0, QStringLiteral("N"), QStringLiteral("1234"));
    ClavesSegunVersionCon(true);
    ReiniciaAjustes();
    // Set after ReiniciaAjustes, which would discard it. An empty reader key would add no entries
    // and shorten the expected lists.
    Ajustes().ClaveLector = Secreto(QStringLiteral("ClaveLector2"));
  }
  // The library test ends with library mode on; switching it off here keeps later tests on the
  // 28-entry list.
  void TearDown() override { FijaModoLibreria(false); }
  // Counts entries of either type, so one AnadeClave call counts as two.
  static int Cuenta(const QString& clave) {
    int n = 0;
    for (const auto& e : Claves().ListaClaves) n += e.clave == clave;
    return n;
  }
};

TEST_F(ClavesTarjeta, SiteKeyTakesTheHotelCodeBytesAroundThePattern) {
  // In variant 0 the code comes first: 1234 gives bytes 12 34, and the pattern fills the other
  // four.
  EXPECT_EQ(Claves().ClaveHotel, QStringLiteral("12 34 3A 91 C4 5E"));
  EXPECT_EQ(Claves().ClaveAlternativa, QStringLiteral("2D 9A C3 57 E8 16"));
  EXPECT_EQ(Claves().VarianteClave, 0x3A);
  CalculaClavesHotelCon(3, QStringLiteral("F"), QStringLiteral("0A7"));
  // Variant 3 puts the code last. The three characters 0A7 give 0A and A7, the middle one serving
  // in both bytes.
  EXPECT_EQ(Claves().ClaveHotel, QStringLiteral("96 2B E5 70 0A A7"));
  EXPECT_EQ(Claves().ClaveAlternativa, QStringLiteral("96 2B E5 70 6F 1D"));
  CalculaClavesHotelCon(5, QStringLiteral("N"), QStringLiteral("12"));
  EXPECT_EQ(Claves().VarianteClave, 0xE8) << "variants 5 and 7 take their byte from a pattern of their own";
  EXPECT_THROW(CalculaClavesHotelCon(8, QStringLiteral("N"), QStringLiteral("12")), RtError);
  EXPECT_THROW(CalculaClavesHotelCon(0, QStringLiteral("N"), QStringLiteral("XY")), RtError);
}

TEST_F(ClavesTarjeta, NewCardListStartsWithTheSiteKeyThenTheTransportKey) {
  ClavesTarjetaNueva();
  const auto& l = Claves().ListaClaves;
  const QString hotel = Claves().ClaveHotel;
  ASSERT_GE(l.size(), 6u);
  EXPECT_EQ(l[0], (Entrada{hotel, "A"}));
  EXPECT_EQ(l[1], (Entrada{hotel, "B"}));
  EXPECT_EQ(l[2], (Entrada{Transporte, "A"}));
  EXPECT_EQ(l[3], (Entrada{Transporte, "B"}));
  EXPECT_EQ(l[4], (Entrada{hotel, "A"}));
  EXPECT_EQ(l[5], (Entrada{hotel, "B"}));
  // Two additions of two entries each: the second goes in as type B first, which is why l[6] is a
  // B.
  EXPECT_EQ(Cuenta(Transporte), 4);
  EXPECT_EQ(l[6], (Entrada{Transporte, "B"}));
  // New, previous and site key, transport B, reader, alternative and nine fixed keys.
  EXPECT_EQ(l.size(), 2u * 14u);
}

TEST_F(ClavesTarjeta, InversePresetNeverAddsTheTransportKeyAsTypeAAgain) {
  ClavesTarjetaInversa();
  const auto& l = Claves().ListaClaves;
  EXPECT_EQ(l[0], (Entrada{Transporte, "A"}));
  EXPECT_EQ(l[1], (Entrada{Transporte, "B"}));
  EXPECT_EQ(Cuenta(Transporte), 4) << "step 5 is skipped, step 6 adds it once more";
}

TEST_F(ClavesTarjeta, MadKeysAreTriedAsKeyBFirst) {
  // FijaClaveNueva moves the former new key to ClaveAnterior and rebuilds the list with the given
  // key at its head.
  FijaClaveNueva(Claves().ClaveMAD2);
  EXPECT_EQ(Claves().ListaClaves[0].tipo, QStringLiteral("B"));
  EXPECT_EQ(Claves().ClaveAnterior, QString()) << "no preset yet: the previous new key was empty";
  FijaClaveNueva(ClaveFijaTexto(ClaveFija::Taquilla));
  EXPECT_EQ(Claves().ListaClaves[0].tipo, QStringLiteral("A"));
  EXPECT_EQ(Claves().ClaveAnterior, Claves().ClaveMAD2);
}

// The card-encoding library builds the list without the site-key step and tries the
// alternative preset's key, instead of the first version's second MAD key, as key B first.
TEST_F(ClavesTarjeta, LibraryListHasNoSiteKeyStepAndItsOwnFourthKeyB) {
  struct Caso {
    const char* nombre;
    bool libreria;
    int vecesClaveHotel;
    size_t tamano;
    const char* tipoAlternativa;
    const char* tipoMad2Version1;
  };
  // The missing site-key step is one AnadeClave call, so the library has two site-key entries
  // fewer (2, not 4) and a list of 26, not 28.
  const Caso casos[] = {{"interface program", false, 4, 28, "A", "B"}, {"library", true, 2, 26, "B", "A"}};
  const QString alternativa = ClaveFijaTexto(ClaveFija::AlternativaPreset);
  const QString mad2v1 = ClaveFijaTexto(ClaveFija::MAD2Version1);
  for (const Caso& c : casos) {
    FijaModoLibreria(c.libreria);
    // The second version's MAD pair, so that neither key is one of the pair.
    ClavesSegunVersionCon(false);
    ClavesTarjetaNueva();
    EXPECT_EQ(Cuenta(Claves().ClaveHotel), c.vecesClaveHotel) << c.nombre;
    EXPECT_EQ(Claves().ListaClaves.size(), c.tamano) << c.nombre;
    FijaClaveNueva(alternativa);
    EXPECT_EQ(Claves().ListaClaves[0].tipo, QLatin1String(c.tipoAlternativa)) << c.nombre;
    FijaClaveNueva(mad2v1);
    EXPECT_EQ(Claves().ListaClaves[0].tipo, QLatin1String(c.tipoMad2Version1)) << c.nombre;
    FijaClaveNueva(Claves().ClaveMAD2);
    EXPECT_EQ(Claves().ListaClaves[0].tipo, QStringLiteral("B")) << c.nombre << ": the pair's keys both ways";
    // Variant 7 has no pattern in the library.
    if (c.libreria)
      EXPECT_THROW(CalculaClavesHotelCon(7, QStringLiteral("N"), QStringLiteral("12")), RtError);
    else
      EXPECT_NO_THROW(CalculaClavesHotelCon(7, QStringLiteral("N"), QStringLiteral("12")));
  }
}

TEST_F(ClavesTarjeta, AddingKeysFillsTheEmptySlotThenGrowsByTwo) {
  VaciaListaClaves();
  ASSERT_EQ(Claves().ListaClaves.size(), 1u);
  AnadeClave(QString(), QStringLiteral("A"));
  AnadeClave(QStringLiteral(" "), QStringLiteral("A"));
  EXPECT_EQ(Claves().ListaClaves.size(), 1u) << "empty and blank keys add nothing";
  // The first key takes the blank slot with the type asked for, B, and appends itself once more
  // with the other type.
  AnadeClave(QStringLiteral("01 02 03 04 05 06"), QStringLiteral("B"));
  EXPECT_EQ(Claves().ListaClaves.size(), 2u);
  EXPECT_EQ(Claves().ListaClaves[1], (Entrada{"01 02 03 04 05 06", "A"}));
  AnadeClave(QStringLiteral("01 02 03 04 05 06"), QStringLiteral("A"));
  EXPECT_EQ(Claves().ListaClaves.size(), 4u) << "duplicates stay";
  // An OldPIN column holding one blank adds no key.
  Ajustes().OldPIN = QStringLiteral(" ");
  ClavesTarjetaNueva();
  const size_t sinPin = Claves().ListaClaves.size();
  Ajustes().OldPIN = QStringLiteral("0A 0B 0C 0D 0E 0F");
  // Rebuilds the list instead of appending to it, so the total differs from the earlier one by
  // just the two OldPIN entries.
  CargaListaClaves();
  EXPECT_EQ(Claves().ListaClaves.size(), sinPin + 2);
}

TEST_F(ClavesTarjeta, PerCardKeyMixesUidAndText) {
  // The first four bytes are each character XOR its UID byte: 'A' 41 with 11 gives 50, 'D' 44 with
  // 44 gives 00. The last two are UID bytes one and four XOR the number: 11 with 5 gives 14, 44
  // with 5 gives 41.
  EXPECT_EQ(ClaveDiversificadaUID(QStringLiteral("11 22 33 44"), QStringLiteral("ABCD"), 5),
            QStringLiteral("50 60 70 00 14 41"));
  // Positions without a character become 00, not the bare UID byte, and a seven-byte UID still
  // uses its fourth byte, 44, at the end.
  EXPECT_EQ(ClaveDiversificadaUID(QStringLiteral("11 22 33 44 55 66 77"), QStringLiteral("1"), 0),
            QStringLiteral("20 00 00 00 11 44"));
  EXPECT_THROW(ClaveDiversificadaUID(QStringLiteral("11 22 33"), QString(), 0), RtError);
  EXPECT_THROW(ClaveDiversificadaUID(QStringLiteral("11 22 33 44"), QStringLiteral("12345"), 0), RtError);
  Grabador().UIDTarjeta = QStringLiteral("11 22 33 44");
  ClavesDiversificadasTarjeta(QStringLiteral("ABCD"), 5);
  EXPECT_EQ(Claves().ClaveNueva, QStringLiteral("50 60 70 00 14 41"));
  // The site key becomes the previous key here, whereas FijaClaveNueva would have carried over the
  // former new key.
  EXPECT_EQ(Claves().ClaveAnterior, Claves().ClaveHotel);
}

TEST_F(ClavesTarjeta, StoredTrailersKeepSoundAccessBits) {
  for (bool version : {true, false}) {
    ClavesSegunVersionCon(version);
    // Access bits are stored together with their complements; a trailer where the two disagree
    // locks the sector for good.
    EXPECT_TRUE(TrailerCumpleReglaAcceso(Claves().TrailerMAD1));
    EXPECT_TRUE(TrailerCumpleReglaAcceso(Claves().TrailerMAD2));
    EXPECT_TRUE(Claves().TrailerMAD2.endsWith(Claves().ClaveMAD2));
  }
  // Holds for the version left active by the loop's last pass, false.
  EXPECT_EQ(Claves().ClaveMAD2, ClaveFijaTexto(ClaveFija::FijaB));
}

struct CasoSectores {
  const char* nombre;
  const char* lista;
  ReglasSectores reglas;
  const char* esperado;
};

TEST_F(ClavesTarjeta, SectorLayoutPutsTheLockSectorFirstAndDropsForbiddenOnes) {
  // In the first row sector 1 moves ahead of 05, then the sectors not listed follow in ascending
  // order. Sectors 10 and 15 appear in no result, whatever the rules.
  const CasoSectores casos[] = {
      {"lock sector moves to the front", "05,01", {.sectorCerradura = 1}, "01,05,00,02,03,04,06,07,08,09,11,12,13,14"},
      {"empty list", "", {}, "00,01,02,03,04,05,06,07,08,09,11,12,13,14"},
      {"lockers take sector 8", "00", {.stowmax = true}, "00,01,02,03,04,05,06,07,09,11,12,13,14"},
      {"lifts of the service take their sector", "00", {.sectorAscensor = 4, .quiltaAscensor = true}, "00,01,02,03,05,06,07,08,09,11,12,13,14"},
      {"brisk, cylinders and sector-14 marker", "", {.brisk = true, .cilindros = true, .taquillaCh = true},
       "00,01,02,03,04,05,06,07,08,12,13"},
      {"forbidden list, short codes too", "", {.prohibidos = QStringLiteral("3,12")},
       "00,01,02,04,05,06,07,08,09,11,13,14"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(NormalizaSectoresAreas(QLatin1String(c.lista), c.reglas), QLatin1String(c.esperado)) << c.nombre;
}

TEST_F(ClavesTarjeta, AreasMapToTheSectorsOfTheLayout) {
  FijaSectoresAreas(QStringLiteral("01,05,00"));
  // Each listed sector holds 32 areas, so three give 96. Area 95 falls at index 95 / 32 = 2,
  // sector 00; from 96 on the answer is 255, no sector.
  EXPECT_EQ(Claves().NumSectoresAreas, 96);
  EXPECT_EQ(SectorDeArea(0), 1);
  EXPECT_EQ(SectorDeArea(31), 1);
  EXPECT_EQ(SectorDeArea(32), 5);
  EXPECT_EQ(SectorDeArea(95), 0);
  EXPECT_EQ(SectorDeArea(96), 255);
  EXPECT_EQ(SectorDeArea(-1), 255);
  FijaSectoresAreas(QString());
  EXPECT_EQ(Claves().NumSectoresAreas, 0);
  EXPECT_EQ(SectorDeArea(0), 255);
}

}  // namespace
