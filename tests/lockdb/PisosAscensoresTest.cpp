/*
 * Checks the counts and switches worked out from the tables of floors, lifts, areas, rooms and
 * settings. The tests rewrite rows between calls and expect the next answer to follow. They also
 * fix how each function treats missing rows and NULL, which differs from one to the next: some
 * give a default value, others throw RtError.
 */
#include "lockdb/AjustesSitio.h"
#include "lockdb/PisosAscensores.h"
#include "shared/RtError.h"
#include "tests/support/SitioBD.h"

namespace {

class EdificioBD : public PruebaBD {
 protected:
  void Pisos(int n) {
    Ejecuta("DELETE FROM piso");
    for (int i = 1; i <= n; ++i) Ejecuta("INSERT INTO piso (piso) VALUES (?)", {i});
  }
};
EN_AMBOS_MOTORES(EdificioBD);

TEST_P(EdificioBD, FloorMapSizes) {
  struct Caso {
    int pisos, bytes8, bytes16;
  };
  // Sizes round up to whole bytes or whole 16-bit words: 17 floors need 3 bytes, or 2 words, which
  // are 4 bytes. With no floors the map still takes one unit.
  for (const Caso c : {Caso{0, 1, 2}, Caso{8, 1, 2}, Caso{9, 2, 2}, Caso{16, 2, 2}, Caso{17, 3, 4}}) {
    Pisos(c.pisos);
    EXPECT_EQ(Cuenta_Pisos(), c.pisos);
    EXPECT_EQ(Bytes_Pisos_8(), c.bytes8) << c.pisos;
    EXPECT_EQ(Bytes_Pisos_16(), c.bytes16) << c.pisos;
  }
}

TEST_P(EdificioBD, LiftsAndTheirPositions) {
  EXPECT_EQ(Cuenta_Ascensores(), 2);
  Ejecuta("DELETE FROM ascensores");
  EXPECT_EQ(Posicion_Ascensor(3), 999);
  // The codes are inserted out of order to show that positions follow the code: 3, 5, 9 take 0, 1,
  // 2. The answer 999 means that the lift does not exist.
  Ejecuta("INSERT INTO ascensores (codigo) VALUES (9), (3), (5)");
  EXPECT_EQ(Posicion_Ascensor(3), 0);
  EXPECT_EQ(Posicion_Ascensor(9), 2);
  EXPECT_EQ(Posicion_Ascensor(4), 999);
}

TEST_P(EdificioBD, CommonAreasOfTheDemoHotel) {
  EXPECT_EQ(Cuenta_Areas_C(), 3);  // the staff office is private
  EXPECT_EQ(Cuenta_Areas_L(), 2);
  EXPECT_EQ(Cuenta_Areas_No_C(), 2);
  EXPECT_EQ(Lista_UID_Areas_L(), "105 106");
  EXPECT_TRUE(Cuenta_Areas_UID(105));
  EXPECT_FALSE(Cuenta_Areas_UID(101));  // only a key kind C area has it
  EXPECT_EQ(Horario_Area_UID(103), 1);
  EXPECT_EQ(Horario_Area_UID(999), 0);
  // A missing area gives 0, but an area whose schedule is NULL is a failure.
  Ejecuta("UPDATE areas SET horario = NULL WHERE uiddsp = 103");
  EXPECT_THROW(Horario_Area_UID(103), RtError);
  Ejecuta("DELETE FROM areas WHERE tipodispkey = 'L'");
  EXPECT_EQ(Lista_UID_Areas_L(), "");
}

TEST_P(EdificioBD, ZonesAndTotals) {
  EXPECT_EQ(Zona_Quilta_Habitacion("0201"), 2);
  EXPECT_EQ(Zona_Quilta_Habitacion("9999"), 0);
  // An unknown room gives 0, whereas a zone value that is not accepted throws.
  Ejecuta("UPDATE habitacion SET zona = 9 WHERE numhab = '0201'");
  EXPECT_THROW(Zona_Quilta_Habitacion("0201"), RtError);
  EXPECT_EQ(Total_Elementos_BD(), 20 + 4 + 1);
}

TEST_P(EdificioBD, SwitchesMadeOfSettingsColumns) {
  EXPECT_TRUE(Usa_Quilta_Ascensor());  // the demo's lifts take their record on the card
  EXPECT_FALSE(Usa_Brisk2Reles());
  EXPECT_FALSE(Prob01_Habilitado());
  // The two columns combine as an SQL OR: 1 OR NULL is true, but 0 OR NULL stays NULL and throws.
  Ejecuta("UPDATE cfg SET briskonline = 1, brisk2reles = NULL, quiltaascensor = NULL");
  EXPECT_TRUE(Usa_Brisk2Reles());
  EXPECT_THROW(Usa_Quilta_Ascensor(), RtError);
  Ejecuta("UPDATE cfg SET briskonline = 0");
  EXPECT_THROW(Usa_Brisk2Reles(), RtError);
  Ejecuta("UPDATE cfg_especial SET prob01 = 1");
  EXPECT_TRUE(Prob01_Habilitado());
  // SistemaQuilta turns the option off even while its column holds 1.
  Ajustes().SistemaQuilta = true;
  EXPECT_FALSE(Prob01_Habilitado());
  Ajustes().SistemaQuilta = false;
  // Unlike the switches above, NULL here simply means off.
  Ejecuta("UPDATE cfg_especial SET prob01 = NULL");
  EXPECT_FALSE(Prob01_Habilitado());
}

}  // namespace
