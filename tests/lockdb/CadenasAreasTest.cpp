/*
 * Tests the texts of 0 and 1 that say which areas and lift floors a card opens, and their
 * conversion to card words and code lists. Areas_Habitacion builds a room's text from the areas
 * table, and Mascara_Areas splits such a text by the area counts in Ajustes(), so Cuentas sets
 * them first.
 */
#include "lockdb/AjustesSitio.h"
#include "lockdb/CadenasAreas.h"
#include "tests/support/SitioBD.h"

namespace {

class CadenasDeAreas : public PruebaBD {
 protected:
  void Cuentas(int c, int l, int bitsC) {
    Ajustes().NumAreasComunesC = static_cast<qint16>(c);
    Ajustes().NumAreasComunesL = static_cast<qint16>(l);
    Ajustes().BitsAreasC = bitsC;
  }
};
EN_AMBOS_MOTORES(CadenasDeAreas);

TEST_P(CadenasDeAreas, ARoomsDefaultAccessText) {
  // L4 L5, then C0 C1 C2; the private C3 takes no position.
  EXPECT_EQ(Areas_Habitacion("0105"), "10110");
  EXPECT_EQ(Areas_Habitacion("105"), "10110");
  // A room without areas of its own, even an unknown one, still gets a full text of positions;
  // only an empty areas table gives an empty text.
  EXPECT_EQ(Areas_Habitacion("0107"), "00100");
  EXPECT_EQ(Areas_Habitacion("9999"), "00000");
  // Read back as the card's area words: Garage in the L field, main entrance and pool in C.
  Cuentas(3, 2, 32);
  EXPECT_EQ(Mascara_Areas(Areas_Habitacion("0105")), "00000003 001");
  Ejecuta("DELETE FROM areas");
  EXPECT_EQ(Areas_Habitacion("0105"), "");
}

struct CasoMascara {
  const char* nombre;
  int c, l, bitsC;
  QString acceso;
  const char* esperada;
};

TEST_P(CadenasDeAreas, AreaMasks) {
  // The first position of a field is its lowest bit. "10011" with two L areas splits into L "10",
  // which is 001, and C "011", which is 2 + 4 = 6. The 64-bit rows show that the C field's width
  // comes from bitsC, not from the count c.
  const CasoMascara casos[] = {
      {"SpecExample", 3, 2, 32, "10011", "00000006 001"},
      {"NoLAreas", 3, 0, 32, "111", "00000007 000"},
      {"NoCAreas", 0, 2, 32, "11", "00000000 003"},
      {"WideCFieldHighestBit", 1, 0, 64, QString(63, '0') + "1", "8000000000000000 000"},
      {"WideCFieldLowestBit", 1, 0, 64, "1", "00000001 000"},
      {"EmptyText", 3, 2, 32, "", "00000000 000"},
  };
  for (const CasoMascara& c : casos) {
    SCOPED_TRACE(c.nombre);
    Cuentas(c.c, c.l, c.bitsC);
    EXPECT_EQ(Mascara_Areas(c.acceso), c.esperada);
  }
}

// Positions stand for 101 to 106 in turn, so "01" gives 102, but 105 and 106 are listed first.
TEST_P(CadenasDeAreas, AreaListsFollowTheAreaCodes) {
  EXPECT_EQ(Lista_Areas("01"), "102");
  EXPECT_EQ(Lista_Areas("1"), "101");
  EXPECT_EQ(Lista_Areas("000011"), "105 106");
  EXPECT_EQ(Lista_Areas("111111"), "105 106 101 102 103 104");
  EXPECT_EQ(Lista_Areas(""), "");
}

TEST_P(CadenasDeAreas, LiftListsTakeOneGroupOfFloorsPerLift) {
  // The one C position is skipped, then each lift takes three floors: "110101" leaves "101" for
  // lift 01 and "01", filled up to "010", for lift 02. Lift 123 below shows only its last two
  // digits.
  Cuentas(1, 0, 32);
  EXPECT_EQ(Lista_Ascensores("110101"), "01101 02010");
  EXPECT_EQ(Lista_Ascensores(""), "01000 02000");
  Ejecuta("INSERT INTO ascensores (codigo) VALUES (123)");
  EXPECT_EQ(Lista_Ascensores("1111"), "01111 02000 23000");
}

}  // namespace
