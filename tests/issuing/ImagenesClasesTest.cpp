#include "encoders/ClavesFijas.h"
#include "encoders/ClavesTarjeta.h"
#include "encoders/ImagenTarjeta.h"
#include "issuing/CadenaTarjeta.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/GrabaTarjeta.h"
#include "issuing/PreparaDatosTarjeta.h"
#include "issuing/TiposTarjeta.h"
#include "issuing/clsGrabacion.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Recordset.h"
#include "shared/EstadoPrograma.h"
#include "shared/RtError.h"
#include "tests/support/SitioEmision.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

// The card classes other than the guest card: each record's fields from the card-field
// slots, the serials that staff and global cards keep, whole cards on the in-memory
// encoder with their operation-log rows, and the cards a site's data cannot make. No API
// class operation issues these cards (the API class offers the guest card and the card
// reads), so they go through the issuing functions the operation runs: the card-field
// array, the dispatch and the per-card write.

namespace {

using Slots = std::vector<std::pair<int, const char*>>;

// A staff card of code 7 of table tarjetas, from 7 May 2024 14:35 to 9 May 2024 12:00.
const Slots Personal = {{0, "1234"},  {1, ""},  {2, "07/05/2024"}, {4, "14:35"}, {5, "09/05/2024"}, {6, "1"},
                        {7, "12:00"}, {9, "7"}, {12, "0000000F 000"}, {13, "00000"}, {14, "N"}, {15, "3"},
                        {16, ""},     {17, "0"}, {18, "C"}};

Slots Con(Slots base, const Slots& cambios) {
  for (const auto& [slot, valor] : cambios) {
    bool puesto = false;
    for (auto& par : base)
      if (par.first == slot) par.second = valor, puesto = true;
    if (!puesto) base.emplace_back(slot, valor);
  }
  return base;
}

// The Brisk two-relay model, version 0, read by the builder at every build.
void BriskDosReles(SitioEmision& s) { s.Ejecuta(QStringLiteral("UPDATE cfg SET brisk2reles = 1 WHERE codigo = 1")); }

void Llena(const char* codigo, const Slots& valores) {
  LimpiaParametros();
  for (const auto& [slot, valor] : valores) CamposTarjeta[slot] = QLatin1String(valor);
  CamposTarjeta[8] = QLatin1String(codigo);
}

class ImagenesClases : public PruebaEmision {
 protected:
  void SetUp() override {
    PruebaEmision::SetUp();
    if (IsSkipped()) return;
    Sitio().Ejecuta(QStringLiteral("INSERT INTO tarjetas (codigo, usuario, nroserierf, nroserierfold, baja, fechabaja) "
                                   "VALUES ('7', 'Floor supervisor', NULL, NULL, 0, NULL)"));
  }

  // A fresh operation on the demo site whose RF counter stands at 0: the image's serial is 00000001.
  void Prepara() {
    Sitio().Ejecuta(QStringLiteral(
        "UPDATE cfg SET contadorrf = '00000000', brisk2reles = 0, modclav = '', quiltaascensor = 1 WHERE codigo = 1"));
    Sitio().Ejecuta(QStringLiteral("DELETE FROM globaleslin"));
    Sitio().Recarga();
  }
};

// Field by field: the buffer a class fills for given slots, against the bytes worked out
// from the record tables.
TEST_P(ImagenesClases, RecordFieldsPerSlot) {
  enum Buffer { Principal, DeAscensor, DePisos, DeBrisk };
  struct Caso {
    const char* nombre;
    const char* codigo;
    Slots valores;
    Buffer buffer;
    const char* esperado;
    std::function<void(SitioEmision&)> ajusta = {};
  };
  const std::vector<Caso> casos = {
      // Staff: serial, slot 15, slot 6 in hex, doors, flags (slot 13, 11, own bit), card code, validity.
      {"staff 4: flags 00000 11 0", "4", Personal, Principal,
       "4F 00 00 00 01 03 00 01 00 00 00 0F 06 00 07 00 00 00 00 00 00 35 14 07 05 24 00 12 09 05 24 "},
      {"staff 3: own bit 1", "3", Personal, Principal,
       "4F 00 00 00 01 03 00 01 00 00 00 0F 07 00 07 00 00 00 00 00 00 35 14 07 05 24 00 12 09 05 24 "},
      {"staff 5 for device type 0: own bit 1", "5", Con(Personal, {{18, "0"}, {6, "300"}, {13, "10000"}}), Principal,
       "4F 00 00 00 01 03 01 2C 00 00 00 0F 87 00 07 00 00 00 00 00 00 35 14 07 05 24 00 12 09 05 24 "},
      {"staff 5 for another device: own bit 0", "5", Con(Personal, {{2, "9999"}}), Principal,
       "4F 00 00 00 01 03 00 01 00 00 00 0F 06 00 07 00 00 00 00 00 00 00 00 00 00 00 99 99 99 99 99 "},
      // Lift system 0: the record's copy with twelve 00 bytes and the lift base address E0, slot 15 in byte 16.
      {"staff lift record", "4", Con(Personal, {{16, "01111"}}), DeAscensor,
       "4F 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 03 00 00 00 E0 35 14 07 05 24 00 12 09 05 24 "},
      {"staff card ending 1 Jan 2000 00:00: Brisk blocks carry hotel code + 1", "4",
       Con(Personal, {{5, "01/01/2000"}, {7, "00:00"}}), DeBrisk, "04 D3 00 00 02 01 00 00 00 00 00 00 ",
       BriskDosReles},
      {"owner card 12: bits of slot 11 and 000", "12", {{0, "1234"}, {11, "10101"}, {12, "00000003 000"}}, Principal,
       "4F 00 00 00 01 00 00 00 00 00 00 03 A8 "},
      {"owner card 12 on a service site: 31 bytes", "12", {{0, "1234"}, {11, "10101"}, {12, "00000003 000"}}, Principal,
       "4F 00 00 00 01 00 00 00 00 00 00 03 A8 00 00 00 00 00 00 00 00 00 00 00 00 00 99 99 99 99 99 ",
       [](SitioEmision&) { Ajustes().SistemaQuilta = true; }},
      // Global card on a site without device model: ten 00 bytes for the validity.
      {"global card", "C", {{0, "1234"}, {9, "1"}, {12, "00010"}, {13, "001"}, {14, "N"}, {2, "9999"}}, Principal,
       "43 00 00 00 01 22 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "},
      {"global card with device model: validity", "C",
       {{0, "1234"}, {9, "1"}, {12, "00010"}, {13, "001"}, {14, "N"}, {2, "9999"}}, Principal,
       "43 00 00 00 01 22 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 99 99 99 99 99 ",
       [](SitioEmision&) { Ajustes().Dispositivo = 1; }},
      {"reader card 22 of one reader", "22", {{10, "1"}}, Principal, "43 00 00 00 01 01 "},
      {"reader card 22 otherwise", "22", {{10, "2"}}, Principal, "43 00 00 00 01 03 "},
      {"card A: slot 1 7", "A", {{1, "7"}}, Principal, "41 00 00 00 01 07 "},
      {"card A: slot 1 123", "A", {{1, "123"}}, Principal, "41 00 00 00 01 23 "},
      {"card L", "L", {{1, "0A"}}, Principal, "4C 00 00 00 01 0A "},
      {"lift cancel card: lift record alone", "L", {{1, "0101"}, {9, "ANULADORA_ASCENSOR"}}, DeAscensor,
       "4C 00 00 00 01 00 01 01 00 00 01 "},
      {"lift cancel card: no main record", "L", {{1, "0101"}, {9, "ANULADORA_ASCENSOR"}}, Principal, ""},
      {"card SR", "SR", {}, Principal, "69 00 00 00 01 "},
      {"card 11", "11", {}, Principal, "45 00 00 00 01 "},
      // Set-up cards: room 0101 door 5, opening 16 s (800 x 20 ms), masters 5 and audits 5 of the demo row.
      {"room set-up card 24, door 5", "24", {{0, "1234"}, {1, "010105"}, {11, "3"}, {13, "1"}, {14, "0"}}, Principal,
       "53 00 00 00 01 FF 00 00 00 00 00 01 01 00 10 00 00 00 00 00 20 03 00 00 00 00 00 05 00 05 00 "},
      {"room set-up card 24, whole room, options on", "24", {{0, "1234"}, {1, "0101"}, {11, "40"}, {13, "04"}, {14, "0"}},
       Principal, "53 00 00 00 01 FF 00 FF 00 00 00 01 01 FF FF FF 00 00 00 00 00 0D 00 0D C8 00 00 05 00 05 00 "},
      {"room set-up card 24, door 9", "24", {{0, "1234"}, {1, "010109"}, {11, "0"}, {13, "0"}, {14, "0"}}, Principal,
       "53 00 00 00 01 FF 00 00 00 00 00 01 01 01 00 00 00 00 00 00 00 0D 00 0D C8 00 00 05 00 05 00 "},
      {"room set-up card 24 for a B room: room in hex, whole room", "24",
       {{0, "1234"}, {1, "B01234"}, {11, "0"}, {13, "0"}, {14, "3"}}, Principal,
       "53 00 00 00 01 FF 00 00 00 00 B0 12 34 FF FF 00 00 00 00 00 00 0D 00 0D C8 00 00 05 00 05 00 "},
      {"room set-up card 24 for a B room: no Brisk block", "24", {{0, "1234"}, {1, "B01234"}, {11, "0"}, {13, "0"}, {14, "3"}},
       DeBrisk, "", BriskDosReles},
      {"area set-up card 60: Brisk only on Doorwarden sites", "60",
       {{0, "1234"}, {1, "A1B2C3D4"}, {11, "0"}, {13, "0"}, {14, "5"}}, DeBrisk, "", BriskDosReles},
      {"area set-up card 60", "60", {{0, "1234"}, {1, "A1B2C3D4"}, {11, "0"}, {13, "0"}, {14, "5"}}, Principal,
       "53 00 00 00 01 FF 00 00 00 00 A5 A1 B2 C3 D4 00 A1 B2 C3 D4 00 0D 00 0D C8 00 00 05 00 05 00 "},
      {"room set-up card 24 with Brisk two relays", "24", {{0, "1234"}, {1, "0101"}, {11, "0"}, {13, "0"}, {14, "3"}},
       DeBrisk, "04 D2 00 03 03 00 00 00 00 00 01 00 ", BriskDosReles},
      // Clock card: Sunday 5 May 2024 10:20:30, weekday 00.
      {"clock card 8", "8", {{2, "05/05/2024"}, {4, "10:20:30"}, {18, "C"}}, Principal, "54 00 00 00 01 30 20 10 05 00 05 24 "},
      {"clock card 8 for the lift", "8", {{2, "05/05/2024"}, {4, "10:20:30"}, {18, "S"}}, DeAscensor,
       "54 00 00 00 01 30 20 10 05 00 05 24 "},
      {"clock card 8 for lift system 1", "8", {{2, "05/05/2024"}, {4, "10:20:30"}, {18, "S"}}, DeAscensor,
       "01 03 18 05 05 0A 14 ", [](SitioEmision&) { Ajustes().VersionASC = 1; }},
      {"audit card 7", "7", {{1, "A"}}, Principal, "51 00 00 00 01 41 "},
      {"audit card 7C without cylinder data", "7C", {}, Principal, "51 ", [](SitioEmision&) { Ajustes().VersionCIL = 3; }},
      // Key card: first data block of sector 2 (08), option, the site key, FF bytes.
      {"key card I", "I", {{1, "0"}, {2, "1"}, {3, "2"}}, Principal,
       "49 00 00 00 01 08 FF 00 00 00 00 00 00 00 00 00 00 00 00 12 34 3A 91 C4 5E FF FF FF FF FF FF "},
      {"key card I: slot 14 into bytes 23-24 with modclav F", "I", {{1, "0"}, {2, "0"}, {3, "0"}, {12, "1"}, {14, "7"}},
       Principal, "49 00 00 00 01 01 00 00 00 00 00 00 00 00 00 00 00 00 00 12 34 3A 91 00 07 FF FF FF FF FF FF ",
       [](SitioEmision& s) { s.Ejecuta(QStringLiteral("UPDATE cfg SET modclav = 'F' WHERE codigo = 1")); }},
      {"key card I: lift copy points at the lift sector", "I", {{1, "0"}, {2, "0"}, {3, "0"}}, DeAscensor,
       "49 00 00 00 01 0C 00 00 00 00 00 00 00 00 00 00 00 00 00 12 34 3A 91 C4 5E FF FF FF FF FF FF "},
      // Lift cards.
      {"lift card D", "D", {}, DeAscensor, "44 00 00 00 01 "},
      {"lift card V", "V", {{2, "10/05/2024"}, {4, "14:00"}, {5, "12/05/2024"}, {7, "12:00"}}, DeAscensor,
       "56 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 E0 00 14 10 05 24 00 12 12 05 24 "},
      {"lift card V: a full map per lift", "V", {{2, "10/05/2024"}, {4, "14:00"}, {5, "12/05/2024"}, {7, "12:00"}},
       DePisos, "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF "},
      {"lift set-up card AS, lift system 1: floor map after three empty groups", "AS",
       {{4, "2"}, {6, "A0"}, {7, "A"}, {9, "3"}, {10, "3"}, {11, "10/05/2024"}, {12, "15:30"}}, DeAscensor,
       "01 00 02 00 04 18 05 0A 0F 1E 00 14 02 03 00 00 12 34 3A 91 C4 5E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 05 ",
       [](SitioEmision&) { Ajustes().VersionASC = 1; }},
      {"lift set-up card AS, lift system 1: past position 14 no map", "AS",
       {{4, "2"}, {6, "A0"}, {7, "B"}, {9, "15"}, {10, "3"}, {11, "10/05/2024"}, {12, "15:30"}}, DeAscensor,
       "01 00 02 00 04 18 05 0A 0F 1E 00 14 01 03 00 00 12 34 3A 91 C4 5E 00 00 00 00 00 00 00 00 00 00 00 "
       "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ",
       [](SitioEmision&) { Ajustes().VersionASC = 1; }},
      {"lift set-up card AS, lift system 0: floor map of slot 6", "AS",
       {{1, "1"}, {2, "0A"}, {3, "FF"}, {4, "2"}, {5, "2"}, {6, "E0"}}, DePisos,
       "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 E0 "},
      // Device cards: the class byte and the lock model's block, or the class byte alone.
      {"device card L2 with Brisk two relays", "L2", {{0, "1234"}}, DeBrisk, "00 00 00 00 03 00 00 00 00 00 01 00 ",
       BriskDosReles},
      {"device card L2 without Brisk", "L2", {{0, "1234"}}, Principal, "30 "},
      {"locker card PU without Stowmax", "PU", {{0, "1234"}, {1, "5"}}, Principal, "30 "},
      {"cylinder card C3S on cylinder format 3", "C3S", {}, Principal, "30 ", [](SitioEmision&) { Ajustes().VersionCIL = 3; }},
      {"card AETBT", "AETBT", {}, Principal, "30 "},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Prepara();
    if (c.ajusta) c.ajusta(Sitio());
    Llena(c.codigo, c.valores);
    try {
      Genera_CadenaTarjeta();
    } catch (const RtError& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    const BuffersTarjeta& b = Buffers();
    const QString real = c.buffer == Principal    ? b.CadenaTarjeta
                         : c.buffer == DeAscensor ? b.CadenaAscensor
                         : c.buffer == DePisos    ? b.CadenaPisos
                                                : b.CadenaBrisk2Reles;
    EXPECT_EQ(real.toStdString(), c.esperado);
  }
}

// Staff and global cards keep their serial: a new card ("N" in slot 14) takes the image's
// serial and records it; a later issue carries the recorded one, or the one given in slot 1.
TEST_P(ImagenesClases, StaffAndGlobalCardsKeepTheirSerials) {
  auto Serie = [] { return Buffers().CadenaTarjeta.mid(3, 12).toStdString(); };
  Prepara();
  Llena("4", Personal);
  Genera_CadenaTarjeta();
  EXPECT_EQ(Serie(), "00 00 00 01 ");
  EXPECT_EQ(Sitio().Valor(QStringLiteral("SELECT nroserierf FROM tarjetas WHERE codigo = '7'")).toString(), "00000001");

  Llena("4", Con(Personal, {{14, ""}}));
  Genera_CadenaTarjeta();  // the counter moves on; the card keeps its serial
  EXPECT_EQ(Buffers().SerieTarjeta.toStdString(), "00000001");
  EXPECT_EQ(Serie(), "00 00 00 01 ");
  EXPECT_TRUE(Sitio().Valor(QStringLiteral("SELECT nroserierfold FROM tarjetas WHERE codigo = '7'")).toString().isEmpty());

  Llena("3", Con(Personal, {{14, ""}, {1, "ABCD"}}));
  Genera_CadenaTarjeta();
  EXPECT_EQ(Serie(), "00 00 AB CD ");

  Llena("4", Personal);  // a replacement card: the old serial is kept aside
  Genera_CadenaTarjeta();
  EXPECT_EQ(Serie(), "00 00 00 04 ");
  EXPECT_EQ(Sitio().Valor(QStringLiteral("SELECT nroserierfold FROM tarjetas WHERE codigo = '7'")).toString(), "00000001");

  const Slots global = {{0, "1234"}, {9, "1"}, {12, "0"}, {13, "0"}, {2, "9999"}, {14, "N"}};
  Llena("C", global);
  Genera_CadenaTarjeta();
  EXPECT_EQ(Serie(), "00 00 00 05 ");
  Llena("C", Con(global, {{14, ""}}));
  Genera_CadenaTarjeta();
  EXPECT_EQ(Serie(), "00 00 00 05 ");
  EXPECT_EQ(Sitio().Valor(QStringLiteral("SELECT COUNT(*) FROM globaleslin WHERE codigo = 1")).toInt(), 1);
}

// Codes "22" and "I" change the key pair the per-card write uses; "I" also rewrites slot 14.
TEST_P(ImagenesClases, ReaderCardsAreWrittenWithTheReaderKey) {
  Prepara();
  const QString nueva = Claves().ClaveNueva;
  Llena("22", {{10, "1"}});
  Genera_CadenaTarjeta();
  EXPECT_EQ(Claves().ClaveAnterior, nueva);
  EXPECT_EQ(Claves().ClaveNueva, Ajustes().ClaveLector);

  Prepara();
  Llena("I", {{1, "1"}, {2, "0"}, {3, "0"}});
  Genera_CadenaTarjeta();
  // The record keeps the key the card had; the card itself takes the reader key.
  EXPECT_EQ(Buffers().CadenaTarjeta.mid(57, 18).trimmed(), nueva.trimmed());
  EXPECT_EQ(Claves().ClaveNueva, Ajustes().ClaveLector);

  // Slot 12 "1": slot 14 becomes a 2-byte field and goes into bytes 19-20 (modclav not "F").
  Prepara();
  Llena("I", {{1, "0"}, {2, "0"}, {3, "0"}, {12, "1"}, {14, "7"}});
  Genera_CadenaTarjeta();
  EXPECT_EQ(CamposTarjeta[14].toStdString(), "00 07");
  EXPECT_EQ(Buffers().CadenaTarjeta.mid(57, 18).toStdString(), "00 07 3A 91 C4 5E ");
}

// On an encoder-service site the per-card write builds the image of codes "A" and "L" again
// for every card, so each card of an operation carries a serial of its own.
TEST_P(ImagenesClases, OnServiceSitesEveryACardAndLCardHasItsOwnSerial) {
  for (const char* codigo : {"A", "L"}) {
    SCOPED_TRACE(codigo);
    Prepara();
    Ajustes().SistemaQuilta = true;
    Llena(codigo, {{1, "7"}});
    Genera_CadenaTarjeta();  // as the dispatch does (code "L" also sends a task to the service)
    QStringList registros;
    for (qint16 n = 1; n <= 2; ++n) {
      ASSERT_TRUE(GrabaTarjeta(n)) << Estado().ErrorUltimoTexto.toStdString();
      registros << Buffers().CadenaTarjeta;
    }
    EXPECT_EQ(registros[0].mid(3).toStdString(), "00 00 00 02 07 ");
    EXPECT_EQ(registros[1].mid(3).toStdString(), "00 00 00 03 07 ");
  }
}

// A card the site's data cannot make is refused with the error, never written empty.
TEST_P(ImagenesClases, CardsTheSiteCannotMakeAreRefused) {
  struct Caso {
    const char* nombre;
    const char* codigo;
    Slots valores;
    const char* texto;
    std::function<void(SitioEmision&)> ajusta = {};
  };
  const std::vector<Caso> casos = {
      {"room set-up card for door 17", "24", {{0, "1234"}, {1, "010117"}, {11, "0"}, {13, "0"}, {14, "0"}},
       "doors 1 to 16, not door 17"},
      {"lift set-up card with a schedule the site lacks", "AS",
       {{1, "1"}, {2, "0A"}, {3, "FF"}, {4, "2"}, {5, "30"}, {6, "E0"}}, "no schedule 30"},
      {"lift card V on a site without lifts", "V", {{2, "10/05/2024"}, {4, "14:00"}, {5, "12/05/2024"}, {7, "12:00"}},
       "no lifts", [](SitioEmision& s) { s.Ejecuta(QStringLiteral("DELETE FROM ascensores")); }},
      {"lift card V on lift system 1", "V", {{2, "10/05/2024"}, {4, "14:00"}, {5, "12/05/2024"}, {7, "12:00"}},
       "lift system 1", [](SitioEmision&) { Ajustes().VersionASC = 1; }},
      {"staff card whose code is no number", "4", Con(Personal, {{9, "S001"}}), "Not a number: S001"},
      {"owner card in the guest layout on a site without cylinder data", "12C",
       {{0, "1234"}, {1, "0101"}, {12, "00000003 000"}}, "not configured"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Prepara();
    if (c.ajusta) c.ajusta(Sitio());
    Llena(c.codigo, c.valores);
    try {
      PreparaDatosTarjeta();
      ADD_FAILURE() << "built: " << Buffers().CadenaTarjeta.toStdString() << Buffers().CadenaAscensor.toStdString();
    } catch (const RtError& e) {
      EXPECT_TRUE(e.Descripcion.contains(QLatin1String(c.texto))) << e.what();
      EXPECT_EQ(e.Origen.toStdString(), c.codigo == std::string("12C") ? "Genera_TarjetaRayo" : "Genera_CadenaTarjeta");
    }
  }
}

// Whole cards as the in-memory encoder holds them after the dispatch and the per-card write,
// against the cards worked out by hand (tests/issuing/imagenes/clase_<fichero>.txt;
// HAB_REGENERA_IMAGENES=1 rewrites them, only on purpose), and the operation-log row each
// leaves: its type and what the description says of the holder. No API class operation
// issues these cards, so the test runs the operation's issuing steps.
TEST_P(ImagenesClases, WholeCardsAndTheirLogRows) {
  // A log row: its type, and its description as type text + what follows it.
  struct Fila {
    const char* tipo;
    const char* codigoTexto;  // the card-type code whose text opens the description
    const char* resto;
  };
  struct Caso {
    const char* nombre;
    const char* fichero;
    const char* codigo;
    Slots valores;
    std::vector<Fila> log;
    bool escrita = true;
  };
  const std::vector<Caso> casos = {
      // Lifts 1 (floors 1-2) and 2 (floors 2-3): the lift record in sector 3, the floor map after it.
      {"staff card", "personal", "4", Con(Personal, {{16, "01110 02011"}}),
       {{"OS", "OS", " - Floor supervisor - "}, {"ASC_OS", "OS", " - Floor supervisor - "}}},
      {"clock card", "hora", "8", {{2, "05/05/2024"}, {4, "10:20:30"}, {18, "C"}}, {{"T", "T", ""}}},
      // The audit record is one long record over a Mifare 4K card, which the in-memory
      // encoder does not offer: the card is not written and leaves no log row.
      {"audit card", "auditoria", "7", {{1, "A"}}, {}, false},
      {"lift card", "ascensor_V", "V", {{2, "10/05/2024"}, {4, "14:00"}, {5, "12/05/2024"}, {7, "12:00"}},
       {{"ASC_V", "V", ""}}},
      // The class byte 30 names no card for the log.
      {"device card", "dispositivo", "AETBT", {{0, "1234"}}, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Prepara();
    Sitio().Ejecuta(QStringLiteral("DELETE FROM log"));
    Llena(c.codigo, c.valores);
    PreparaDatosTarjeta();
    ASSERT_EQ(GrabaTarjeta(1), c.escrita) << Estado().ErrorUltimoTexto.toStdString();
    if (c.escrita) {
      QString texto;
      for (const auto& [bloque, datos] : BloquesImagen(RAW_ObtenerImagen()))
        texto += QStringLiteral("%1=%2\n").arg(bloque, 3, 10, QLatin1Char('0')).arg(datos);
      ComparaConImagenGuardada(QStringLiteral("clase_") + QLatin1String(c.fichero), texto);
    }

    Recordset filas = Sitio().Consulta(QStringLiteral("SELECT tipo, descripcion FROM log ORDER BY contador"));
    std::vector<std::pair<std::string, std::string>> reales, esperadas;
    for (; !filas.Eof(); filas.MoveNext())
      reales.emplace_back(filas.Campo(0).toString().toStdString(), filas.Campo(1).toString().toStdString());
    for (const Fila& f : c.log)
      esperadas.emplace_back(f.tipo, (DescripcionTipoTarjeta(QLatin1String(f.codigoTexto)) + QLatin1String(f.resto)).toStdString());
    EXPECT_EQ(reales, esperadas);
  }
}

// The card-encoding library also writes the lift record of a locker device card "PO", so
// the lift sector keeps the site key; the interface program leaves that sector to the
// clearing of unused sectors, which gives it the transport key back.
TEST_P(ImagenesClases, LockerDeviceCardGetsTheLiftRecordInTheLibraryOnly) {
  struct Caso {
    const char* nombre;
    bool libreria;
    bool registroAscensor;
  };
  for (const Caso& c : {Caso{"program", false, false}, Caso{"library", true, true}}) {
    SCOPED_TRACE(c.nombre);
    Prepara();
    FijaModoLibreria(c.libreria);
    Llena("PO", {{0, "1234"}});
    PreparaDatosTarjeta();
    ASSERT_TRUE(GrabaTarjeta(1)) << Estado().ErrorUltimoTexto.toStdString();
    const auto b = BloquesImagen(RAW_ObtenerImagen());
    const auto bloque = b.find(Ajustes().SectorAscensor * 4 + 3);
    const QString trailer = bloque == b.end() ? QString() : bloque->second;
    const QString clave = c.registroAscensor ? Claves().ClaveHotel : ClaveFijaTexto(ClaveFija::Transporte);
    EXPECT_TRUE(trailer.startsWith(clave)) << trailer.toStdString();
  }
  FijaModoLibreria(false);
}

// A staff card written on the in-memory encoder reads back as what it is: its card type
// and the staff code it carries.
TEST_P(ImagenesClases, AWrittenStaffCardReadsBackAsAStaffCard) {
  Prepara();
  Llena("4", Personal);
  PreparaDatosTarjeta();
  ASSERT_TRUE(GrabaTarjeta(1)) << Estado().ErrorUltimoTexto.toStdString();
  qint16 lector = 0, tipo = -1, numero = -1;
  QString room, valida, seq, dateIn, timeIn, dateOut, timeOut, track2, user, uid;
  QString imagen = RAW_ObtenerImagen();
  clsGrabacion g;
  ASSERT_EQ(g.LeeTarjeta(lector, tipo, numero, room, valida, seq, dateIn, timeIn, dateOut, timeOut, track2, user,
                         imagen, uid),
            0);
  EXPECT_EQ(tipo, 12);  // a staff card whose number starts with neither 3 nor 4
  EXPECT_EQ(numero, 7);
  EXPECT_EQ((dateOut + timeOut).toStdString(), "202405091200");
}

EN_AMBOS_MOTORES(ImagenesClases);

}  // namespace
