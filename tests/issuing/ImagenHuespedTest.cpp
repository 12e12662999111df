/*
 * Checks the guest-card image builder by filling the shared slot array, running
 * Genera_CadenaTarjeta and reading the result back from the shared buffers. Some tests compare the
 * whole set of buffers with a stored image, others cut single bytes out of the main record, and
 * the last ones look at serial use and at refused input. Slots, buffers, settings and the serial
 * counter outlive a single build, so tests that build repeatedly reset what the next case depends
 * on. Settings have to be changed before the build that should see them.
 */
#include "issuing/CadenaTarjeta.h"

#include "encoders/ClavesTarjeta.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/OperacionTarjeta.h"
#include "lockdb/CfgTablas.h"
#include "shared/RtError.h"
#include "tests/support/SitioBD.h"
#include "tests/support/SitioEmision.h"

#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// The slots a guest-card request fills, as (slot, value) pairs over a cleared array.
using Slots = std::vector<std::pair<int, QString>>;

// Clearing first means a slot left out of the list is blank, not a leftover from the previous
// case.
void Llena(const Slots& valores) {
  LimpiaParametros();
  for (const auto& [slot, valor] : valores) CamposTarjeta[slot] = valor;
}

// Takes the base by value, so the shared constant stays untouched. A slot already present is
// overwritten and a new one appended: {9, "42"} over HabitacionNormal replaces the sequence, while
// {3, "1"} adds a slot.
Slots Con(Slots base, const Slots& cambios) {
  for (const auto& [slot, valor] : cambios) {
    bool puesto = false;
    for (auto& par : base)
      if (par.first == slot) par.second = valor, puesto = true;
    if (!puesto) base.emplace_back(slot, valor);
  }
  return base;
}

// Slots 2 and 4 give the start and slots 5 and 7 the end, which the record holds as minute, hour,
// day, month, year: "35 14 07 05 24 00 12 09 05 24".
const Slots HabitacionNormal = {{0, "1234"},  {1, "0101"},  {2, "07/05/2024"}, {4, "14:35"}, {5, "09/05/2024"},
                                {6, "1"},     {7, "12:00"}, {8, "01"},         {9, "00C09CC0"}, {10, "1"},
                                {12, "00000003 000"}, {13, "0"}, {15, "1"}, {17, "0"}, {18, "C"},
                                {19, "0101"}, {20, "N"}};

QString Imagen() {
  const BuffersTarjeta& b = Buffers();
  QString t;
  QTextStream s(&t);
  // Empty buffers are printed too, so a record built by mistake shows up as a difference. Names
  // and order must match the stored images.
  s << "CadenaTarjeta=" << b.CadenaTarjeta << "\nCadenaAscensor=" << b.CadenaAscensor << "\nCadenaPisos=" << b.CadenaPisos
    << "\nCadenaBrisk2Reles=" << b.CadenaBrisk2Reles << "\nCadenaBriskOnline=" << b.CadenaBriskOnline
    << "\nCadenaTaquilla=" << b.CadenaTaquilla << "\nCadenaCilindro=" << b.CadenaCilindro << "\nSerieTarjeta=" << b.SerieTarjeta
    << "\nCadenaAreas=" << b.CadenaAreas << "\n";
  return t;
}

class ImagenHuesped : public PruebaBD {
 protected:
  void SetUp() override {
    PruebaBD::SetUp();
    ReiniciaOperacionTarjeta();
  }

  // Changes the settings row and loads the settings again, as the next card operation would.
  void Cfg(const QString& asignacion) {
    // The text is pasted into the SET clause, so one call can change several columns, separated by
    // commas.
    Ejecuta(QStringLiteral("UPDATE cfg SET ") + asignacion + QStringLiteral(" WHERE codigo = 1"));
    Sitio().Carga();
  }

  // Returns the main record only; the other buffers are read through Buffers() afterwards. An
  // RtError from the builder passes on to the caller.
  static QString Construye(const Slots& valores) {
    Llena(valores);
    Genera_CadenaTarjeta();
    return Buffers().CadenaTarjeta;
  }

  // The whole image against the one worked out by hand in tests/issuing/imagenes.
  static void ComparaConGuardada(const char* nombre) { ComparaConImagenGuardada(QLatin1String(nombre), Imagen()); }
};

TEST_P(ImagenHuesped, PlainRoom) {
  Llena(HabitacionNormal);
  Genera_CadenaTarjeta();
  ComparaConGuardada("habitacion_normal");
}

TEST_P(ImagenHuesped, RoomOfDeviceTypeLWithoutTimeLimitAndLiftSystemZero) {
  Ejecuta(QStringLiteral("UPDATE ascensores SET pisosactivos = 'E0' WHERE codigo = 1"));
  Llena(Con(HabitacionNormal, {{1, "0105"}, {19, "0105"}, {9, "42"}, {18, "L"}, {2, "9999"}, {5, "9999"},
                               {12, "00000003 010"}, {16, "01100 02000"}}));
  Genera_CadenaTarjeta();
  ComparaConGuardada("habitacion_tipo_L");
}

TEST_P(ImagenHuesped, GroupRoomWithLiftSystemTwo) {
  Cfg(QStringLiteral("versionasc = 2"));
  // Slot 1 holds the room followed by a four-digit group mask: 0301 and 0006.
  Llena(Con(HabitacionNormal, {{1, "03010006"}, {19, "0302"}, {16, "01111 02010"}}));
  Genera_CadenaTarjeta();
  ComparaConGuardada("grupo_habitaciones");
}

TEST_P(ImagenHuesped, RoomWithBedsOnASiteWithLiftsBriskAndLockers) {
  Cfg(QStringLiteral("versionasc = 1, briskonline = 1, stowmax = 1"));
  Llena(Con(HabitacionNormal, {{1, "0306"}, {19, "0306"}, {9, "00000001"}, {16, "01101 02000"}}));
  Genera_CadenaTarjeta();
  ComparaConGuardada("habitacion_camas");
}

// One field of the 31-byte guest record, by what the slots say.
struct CasoCampo {
  const char* nombre;
  Slots cambios;
  // Counted from 0, with the card class in byte 0, so the serial starts at byte 1.
  int primerByte, bytes;
  const char* esperado;
};

TEST_P(ImagenHuesped, RecordFieldsPerSlot) {
  const CasoCampo casos[] = {
      {"serial from the counter", {}, 1, 4, "00 00 00 01"},
      {"serial given in slot 3", {{3, "0000ABCD"}}, 1, 4, "00 00 AB CD"},
      {"no sequence", {{9, "9999"}}, 5, 4, "FF FF FF FF"},
      {"decimal sequence of an L room", {{9, "42"}}, 5, 4, "00 00 00 42"},
      {"slot 17 value", {{17, "12"}}, 9, 2, "00 12"},
      {"room as decimal pairs", {{1, "0207"}}, 11, 3, "00 02 07"},
      {"no group", {}, 14, 2, "00 00"},
      {"group mask after the room", {{1, "03010006"}}, 14, 2, "00 06"},
      {"common doors", {{12, "1A2B3C4D 000"}}, 16, 4, "1A 2B 3C 4D"},
      {"room without privacy", {}, 20, 1, "01"},
      {"validity", {}, 21, 10, "35 14 07 05 24 00 12 09 05 24"},
      {"no end limit", {{5, "9999"}}, 21, 10, "00 00 00 00 00 99 99 99 99 99"},
      {"no start limit", {{2, "9999"}}, 21, 10, "00 00 00 00 00 99 99 99 99 99"},
      {"room field with B: serial from the counter", {{1, "B01234"}, {3, "1"}}, 1, 4, "00 00 00 01"},
      {"room field with B: room in hex", {{1, "B01234"}, {3, "1"}}, 11, 5, "B0 12 34 00 00"},
  };
  for (const auto& c : casos) {
    ReiniciaBuffers();
    // With the counter back at zero, a case that draws its serial from it expects 00000001
    // wherever it stands in the table.
    Ejecuta(QStringLiteral("UPDATE cfg SET contadorrf = '00000000' WHERE codigo = 1"));
    const QString registro = Construye(Con(HabitacionNormal, c.cambios));
    // Each byte takes three characters, two hex digits and a blank, so 31 bytes make 93 with the
    // final blank.
    EXPECT_EQ(registro.size(), 93) << c.nombre;
    // The group mask at byte 14, two bytes long, is mid(42, 5); the minus one drops the trailing
    // blank.
    EXPECT_EQ(registro.mid(c.primerByte * 3, c.bytes * 3 - 1).toStdString(), c.esperado) << c.nombre;
  }
}

// Byte 20, at character 60, runs opposite to the flag: privacy 1 gives 00 and privacy 0 gives 01.
TEST_P(ImagenHuesped, PrivacyComesFromTheRoomOrFromSlot3ForBRoomFields) {
  Ejecuta(QStringLiteral("UPDATE habitacion SET privacy = 1 WHERE numhab = '0101'"));
  EXPECT_EQ(Construye(HabitacionNormal).mid(60, 2), QStringLiteral("00"));
  EXPECT_EQ(Construye(Con(HabitacionNormal, {{1, "B0101"}, {3, "0"}})).mid(60, 2), QStringLiteral("01"));
  EXPECT_EQ(Construye(Con(HabitacionNormal, {{1, "B0101"}, {3, "1"}})).mid(60, 2), QStringLiteral("00"));
}

TEST_P(ImagenHuesped, GroupMaskNeverLosesRoomDigits) {
  // A three-digit room with its four-digit group mask: the mask is what follows the room.
  Cfg(QStringLiteral("habitacionlong = 3"));
  // With rooms three digits long, "1010106" splits into 101 and 0106. The room is padded to 00 01
  // 01 in bytes 11 to 13 and the mask fills bytes 14 and 15. A fixed cut after four digits would
  // give 1010 and 106.
  const QString registro = Construye(Con(HabitacionNormal, {{1, "1010106"}, {19, "101"}}));
  EXPECT_EQ(registro.mid(33, 8), QStringLiteral("00 01 01"));
  EXPECT_EQ(registro.mid(42, 5), QStringLiteral("01 06"));
}

TEST_P(ImagenHuesped, RoomFieldWithBEndsTheImageAfterTheMainRecord) {
  // Lift, Brisk and locker settings are all switched on, so the empty buffers below come from the
  // B prefix and not from disabled systems.
  Cfg(QStringLiteral("versionasc = 2, briskonline = 1, stowmax = 1"));
  Construye(Con(HabitacionNormal, {{1, "B0101"}, {16, "01111"}}));
  EXPECT_TRUE(Buffers().CadenaAscensor.isEmpty());
  EXPECT_TRUE(Buffers().CadenaBriskOnline.isEmpty());
  EXPECT_TRUE(Buffers().CadenaTaquilla.isEmpty());
}

TEST_P(ImagenHuesped, EveryBuildTakesTheNextSerial) {
  Construye(HabitacionNormal);
  EXPECT_EQ(Buffers().SerieTarjeta, QStringLiteral("00000001"));
  // An unknown card code raises no error; it leaves the main record empty.
  Construye(Con(HabitacionNormal, {{8, "ZZ"}}));
  EXPECT_EQ(Buffers().SerieTarjeta, QStringLiteral("00000002")) << "a code without image still takes a serial";
  EXPECT_TRUE(Buffers().CadenaTarjeta.isEmpty());
  EXPECT_EQ(Lee_CFG(QStringLiteral("ContadorRF")).toString(), QStringLiteral("00000002"));
}

TEST_P(ImagenHuesped, BadSlotsEndTheBuildWithAnError) {
  struct Caso {
    const char* nombre;
    Slots cambios;
  } casos[] = {
      {"common-door map without its blank", {{12, "00000003"}}},
      {"common-door word shorter than 8", {{12, "0003 000"}}},
      {"not a date", {{2, "31/02/2024"}}},
      {"not a time", {{7, "25:00"}}},
      {"room that is not a number", {{1, "01A1"}}},
      {"a card class this installation cannot issue yet", {{8, "3"}}},
  };
  for (const auto& c : casos) {
    ReiniciaBuffers();
    // Only RtError counts; another exception type fails the case.
    EXPECT_THROW(Construye(Con(HabitacionNormal, c.cambios)), RtError) << c.nombre;
  }
  // Set after the loop, since with this setting even the unchanged slots throw and would hide what
  // each bad slot does.
  Cfg(QStringLiteral("cilindros = 1"));
  EXPECT_THROW(Construye(HabitacionNormal), RtError) << "cylinder sites need the cylinder data";
}

// TEST_P bodies run only once their suite is instantiated, so the tests above depend on this line.
EN_AMBOS_MOTORES(ImagenHuesped);

}  // namespace
