/*
 * Checks how room groups, beds and area names are read from the database and from the hexadecimal
 * fields on cards. A room's place in its group is the link between the two: it gives the bit of
 * the room in a group mask, and the mask leads back to a room. The QuiltaGrupos and QuiltaCamas
 * settings switch the features off, after which the same calls answer as if the rows were not
 * there.
 */
#include "lockdb/AjustesSitio.h"
#include "lockdb/GruposCamas.h"
#include "shared/RtError.h"
#include "tests/support/SitioBD.h"

namespace {

class GruposYCamas : public PruebaBD {};
EN_AMBOS_MOTORES(GruposYCamas);

TEST_P(GruposYCamas, RoomsOfTheFamilySuiteGroup) {
  EXPECT_EQ(GrupoDeHabitacion("0302"), 1);
  EXPECT_EQ(GrupoDeHabitacion("0101"), 0);
  EXPECT_EQ(DescripcionGrupo(1), "Family suite");
  EXPECT_EQ(DescripcionGrupo(9), "");
  EXPECT_EQ(PrimeraHabitacionGrupo(1), "0301");
  EXPECT_EQ(PrimeraHabitacionGrupo(9), "");
  // Positions count from 1, which leaves 0 free to mean that the room is in no group.
  EXPECT_EQ(PosicionEnGrupo("0302"), 2);
  EXPECT_EQ(PosicionEnGrupo("0101"), 0);
  EXPECT_EQ(HabitacionEnPosicionGrupo(1, 3), "0303");
  EXPECT_EQ(HabitacionEnPosicionGrupo(1, 4), "");
}

struct CasoMascara {
  const char* lista;
  const char* mascara;
};

TEST_P(GruposYCamas, GroupMasksOfRoomLists) {
  // Position p sets bit p - 1: 0301 is first (0001) and 0303 third (0004), together 0005. List
  // entries are trimmed and padded to the site's width, and rooms in no group add nothing.
  const CasoMascara casos[] = {{"0301,0303", "0005"}, {"0303", "0004"}, {" 301,303 ", "0005"}, {"0101,0102", "0000"}};
  for (const CasoMascara& c : casos) EXPECT_EQ(MascaraGrupoDeHabitaciones(c.lista), c.mascara) << c.lista;
}

struct CasoCampo {
  const char* habitacion;
  const char* campo;
  const char* esperada;
};

TEST_P(GruposYCamas, TheRoomThatACardsGroupFieldOpens) {
  // Four digits are a mask whose lowest set bit picks the room: 0006 has bits 1 and 2, so position
  // 2, 0302. Two digits are a position instead: 05 finds nothing in a group of three. An empty or
  // full mask means the whole group, shown as G and its description. A room in no group gives
  // itself, padded.
  const CasoCampo casos[] = {{"0301", "0004", "0303"}, {"0301", "FFFF", "GFamily suite"},
                             {"0301", "0000", "GFamily suite"}, {"0301", "0006", "0302"},
                             {"0301", "02", "0302"}, {"0301", "05", ""}, {"0301", "00", "GFamily suite"},
                             {"101", "0004", "0101"}};
  for (const CasoCampo& c : casos) EXPECT_EQ(HabitacionDeMascaraGrupo(c.habitacion, c.campo), c.esperada) << c.campo;
  EXPECT_THROW(HabitacionDeMascaraGrupo("0301", "ZZZZ"), RtError);
}

TEST_P(GruposYCamas, WithGroupsOffNoRoomIsInAGroup) {
  Ajustes().QuiltaGrupos = false;
  EXPECT_EQ(GrupoDeHabitacion("0302"), 0);
  EXPECT_EQ(PosicionEnGrupo("0302"), 0);
  EXPECT_EQ(MascaraGrupoDeHabitaciones("0301,0302"), "0000");
  EXPECT_EQ(HabitacionDeMascaraGrupo("302", "0004"), "0302");
}

TEST_P(GruposYCamas, ARoomPlacedBeyondTheSixteenBitsOfTheMaskIsAFailure) {
  // The sixteenth room takes bit 15, 8000. The seventeenth has no bit left, and the call fails
  // rather than leave the room out of the mask unnoticed.
  for (int i = 1; i <= 17; ++i) Ejecuta("INSERT INTO gruposhablin (codgrh, numhab) VALUES (2, ?)", {QString::number(1000 + i)});
  EXPECT_EQ(MascaraGrupoDeHabitaciones("1016"), "8000");
  EXPECT_THROW(MascaraGrupoDeHabitaciones("1017"), RtError);
}

TEST_P(GruposYCamas, BedsCountOnlyWhileBedsAreInUse) {
  EXPECT_TRUE(CamasDeHabitacion("0306"));
  EXPECT_FALSE(CamasDeHabitacion("0305"));
  EXPECT_EQ(NombreCama("0306", 2), "Bed B");
  EXPECT_EQ(NombreCama("0306", 5), "");
  Ajustes().QuiltaCamas = false;
  EXPECT_FALSE(CamasDeHabitacion("0306"));
  EXPECT_EQ(NombreCama("0306", 2), "");
}

TEST_P(GruposYCamas, AreasNamedByTheCodesOnCards) {
  // The gaps between the codes show that a bit counts from the sector's lowest code and not along
  // its rows: bit 2 is code 10 + 2 = 12, while the row at index 2 would be Fourteen.
  Ejecuta("INSERT INTO areas (tipodispkey, codigo, sector, descripcion) VALUES "
          "('C', 10, 7, 'Ten'), ('C', 12, 7, 'Twelve'), ('C', 14, 7, 'Fourteen')");
  EXPECT_EQ(DescripcionAreasTarjeta("00000004", 7), "Twelve");  // lowest bit 2: index 2 from code 10
  EXPECT_EQ(DescripcionAreasTarjeta("00000004", 2), "Gym");
  // A mask with no bit set names the area with the lowest code, as bit 0 would.
  EXPECT_EQ(DescripcionAreasTarjeta("00000000", 7), "Ten");
  EXPECT_EQ(DescripcionAreasTarjeta("00000001", 5), "");
  EXPECT_EQ(DescripcionAreasTarjeta("4", 9), "Garage");
  EXPECT_EQ(DescripcionAreasTarjeta("A040", 2), "");
  EXPECT_EQ(DescripcionAreasTarjeta("10", 2), "10");
  EXPECT_THROW(DescripcionAreasTarjeta("X", 2), RtError);
}

}  // namespace
