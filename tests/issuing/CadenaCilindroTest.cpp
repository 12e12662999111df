/*
 * Checks the format 2 cylinder records and, on their own, the functions that give group maps,
 * device lists and the zone, floor and cylinder of a staff card. The fixture writes the
 * identifiers, groups and sequence rows on which the expected bytes rest; the tests then fill the
 * global card fields and compare the text returned. Identifiers appear as their decimal digits, so
 * 16 is 00 16, while times are seconds in hexadecimal, highest byte first.
 */
#include "encoders/ClavesTarjeta.h"
#include "issuing/CadenaCilindro.h"
#include "issuing/CamposTarjeta.h"
#include "shared/RtError.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/SitioEmision.h"

#include <QStringList>

#include <gtest/gtest.h>

// The cylinder data of format 2, field by field, on the demo site with a few cylinder
// fields set: room 0105 (device type L) has identifier 1234 and cylinder group 9, the two
// L areas have identifiers 21 and 22, staff card 7 opens room 0105, and the holders' device
// sequences are fixed rows. Expected records are written out by hand from the layout.

namespace {

using Slots = std::vector<std::pair<int, const char*>>;

QString N(const char* byte, int n) { return QString(QLatin1String(byte) + u' ').repeated(n); }

// Slot 0 has the same digits as the identifier given to room 0105, so a guest record shows 12 34
// twice: as the site code at byte 2 and as the room's device at byte 64.
void Llena(const char* codigo, const Slots& valores) {
  LimpiaParametros();
  CamposTarjeta[0] = QStringLiteral("1234");
  for (const auto& [slot, valor] : valores) CamposTarjeta[slot] = QLatin1String(valor);
  CamposTarjeta[8] = QLatin1String(codigo);
}

class CadenaCilindroV2 : public PruebaEmision {
 protected:
  void SetUp() override {
    PruebaEmision::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // The fourth and sixth values of the sequence rows show up at bytes 4 to 6 of the cards: 00 10
    // 06 for the guest, 00 11 03 for staff card 7 and 00 12 04 for the global card. Old rows are
    // deleted first so that these numbers are fixed.
    for (const char* sql : {
             "update habitacion set uiddsp = 1234, cilgru = 9, cilnum = 7 where numhab = '0105'",
             "update areas set uiddsp = 21 where tipodispkey = 'L' and codigo = 4",
             "update areas set uiddsp = 22 where tipodispkey = 'L' and codigo = 5",
             "update cfg set accesomaestras = 1",
             "delete from secuenciasdisp",
             "insert into secuenciasdisp values ('H', '0105', 1, 10, 1, 6, 1)",
             "insert into secuenciasdisp values ('E', '7', 2, 11, 1, 3, 1)",
             "insert into secuenciasdisp values ('G', '1', 3, 12, 1, 4, 1)",
             "insert into tarjetaaccesos (codtar, numhab) values ('7', '0105')",
         })
      Sitio().Ejecuta(QLatin1String(sql));
    Sitio().Recarga();
  }
};

TEST_P(CadenaCilindroV2, RecordsByCode) {
  const QString ceros12 = N("00", 12);
  // Bytes 8 to 13 of the guest cards and of card C. The staff case, whose schedule number has no
  // row, has six zeros there.
  const QString libre = QStringLiteral("FF 00 8F 00 00 00 ");
  struct Caso {
    const char* nombre;
    const char* codigo;
    Slots campos;
    QString esperado;
  };
  // Counting from 0, the 96-byte records hold the flags at byte 7, the device count at 14, the end
  // time at 16 to 19, the group map at 32 to 63 and the device list at 64 to 95. The first guest
  // has the room and areas 21 and 22, hence the count 03.
  const Caso casos[] = {
      {"guest without limit: flags 10, end 0, room and two cylinder areas (99 is none), count 03",
       "01",
       {{1, "0105"}, {19, "0105"}, {2, "9999"}, {5, "9999"}, {21, "21 22 99"}},
       QStringLiteral("84 1C 12 34 00 10 06 10 ") + libre + QStringLiteral("03 00 00 00 00 00 ") + ceros12 +
           N("00", 32) + QStringLiteral("12 34 00 21 00 22 ") + N("00", 26)},
      {"guest of a group room: the room itself (slot 19), its end as seconds, count stays 01",
       "01",
       {{1, "0105F00F"}, {19, "0105"}, {2, "10/05/2024"}, {4, "14:00"}, {5, "12/05/2024"}, {7, "12:00"}},
       QStringLiteral("84 1C 12 34 00 10 06 00 ") + libre + QStringLiteral("01 00 66 40 AF 40 ") + ceros12 +
           N("00", 32) + QStringLiteral("12 34 ") + N("00", 30)},
      {"staff 3: its schedule number has no row (a schedule of no day), group 9 in byte 33, area 22",
       "3",
       {{9, "7"}, {13, "1"}, {15, "99"}, {5, "12/05/2024"}, {7, "12:00"}, {23, "22"}},
       QStringLiteral("84 1C 12 34 00 11 03 01 ") + N("00", 6) + QStringLiteral("00 00 66 40 AF 40 ") + ceros12 +
           QStringLiteral("00 80 ") + N("00", 30) + QStringLiteral("00 22 ") + N("00", 30)},
      {"22 with slot 10 \"0\": no site code, 29 99, flags 11, every group, no devices",
       "22",
       {{10, "0"}},
       QStringLiteral("84 1C 00 00 29 99 00 11 ") + N("00", 6) + QStringLiteral("01 00 ") + N("00", 4) + ceros12 +
           N("FF", 32) + N("00", 32)},
      {"global card C: every group, both cylinder areas, so byte 14 counts them (02)",
       "C",
       {{9, "1"}, {13, "1"}, {5, "12/05/2024"}, {7, "12:00"}},
       QStringLiteral("84 1C 12 34 00 12 04 01 ") + libre + QStringLiteral("02 00 66 40 AF 40 ") + ceros12 +
           N("FF", 32) + QStringLiteral("00 21 00 22 ") + N("00", 28)},
      {"C3B: every cylinder area, counted in byte 14", "C3B", {{1, "0"}},
       QStringLiteral("84 1C 12 34 29 98 00 12 ") + N("00", 6) + QStringLiteral("02 00 ") + N("00", 4) + ceros12 +
           N("FF", 32) + QStringLiteral("00 21 00 22 ") + N("00", 28)},
      {"C3S with slot 1 \"1\": no site code, no devices, byte 14 keeps 01", "C3S", {{1, "1"}},
       QStringLiteral("84 1C 00 00 29 96 00 14 ") + N("00", 6) + QStringLiteral("01 00 ") + N("00", 4) + ceros12 +
           N("FF", 32) + N("00", 32)},
      {"7C audit record", "7C", {}, QStringLiteral("96 3A 12 34 ") + N("00", 12)},
      {"LC record names the card of slot 1", "LC", {{1, "12"}}, QStringLiteral("BD 08 12 34 00 12 ") + N("00", 10)},
      {"any other code: nothing", "SR", {}, QString()},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Llena(c.codigo, c.campos);
    const QString r = Genera_CadenaCilindro(QLatin1String(c.codigo));
    EXPECT_EQ(r, c.esperado);
    // The text already equals the expected one, so the length check also catches a byte lost in
    // writing the record by hand. The 7C and LC records are left out because they have 16 bytes.
    if (!c.esperado.isEmpty() && QLatin1String(c.codigo) != QLatin1String("7C") &&
        QLatin1String(c.codigo) != QLatin1String("LC")) {
      EXPECT_EQ(r.size(), 96 * 3);
    }
  }
}

// The installation record of code 24: slot 11 ending in 7 gives 16, the room's cylinder
// group 9 is the one bit of the map, the site key sits at bytes 100-105.
TEST_P(CadenaCilindroV2, InstallationRecord) {
  Llena("24", {{1, "0105"}, {20, "5"}, {2, "10/05/2024"}, {4, "14:00"}, {11, "7"}});
  const QString r = Genera_CadenaCilindro(QStringLiteral("24"));
  // This record has 144 bytes: slot 20 is at bytes 4 and 5, the start time at 6 to 9, the value
  // from slot 11 at 10 and the group map at 64 to 95, not at 32 as on the cards.
  const QString esperado = QStringLiteral("A2 6A 12 34 00 05 66 3E 28 60 16 80 ") + N("00", 52) +
                           QStringLiteral("00 80 ") + N("00", 30) + QStringLiteral("F9 2B 12 34 ") +
                           Claves().ClaveHotel + u' ' + N("00", 6) + QStringLiteral("04 06 ") + N("00", 6) +
                           QStringLiteral("F5 17 73 ") + N("00", 21);
  EXPECT_EQ(r, esperado);
  EXPECT_EQ(r.size(), 144 * 3);
  // An empty slot 11 gives 04, code 60 carries no map.
  Llena("60", {{1, "0105"}, {20, "5"}, {2, "10/05/2024"}, {4, "14:00"}});
  const QString s = Genera_CadenaCilindro(QStringLiteral("60"));
  EXPECT_EQ(s.mid(30, 3), QStringLiteral("04 "));
  EXPECT_EQ(s.mid(64 * 3, 96), N("00", 32));
}

TEST_P(CadenaCilindroV2, GroupMapsAndDeviceLists) {
  // By the encoder-service zones of slots 11 and 10 ("9999" leaves a filter out).
  Sitio().Ejecuta(QStringLiteral("update cfg set accesomaestras = 0"));
  Sitio().Ejecuta(QStringLiteral("delete from quiltazonas"));
  // The columns are floor, zone and group, in that order: zone 1 on any floor has to match the
  // first two rows and give groups 1 and 256.
  Sitio().Ejecuta(QStringLiteral("insert into quiltazonas values (1, 1, 1), (2, 1, 256), (1, 2, 9)"));
  struct Caso {
    const char* nombre;
    const char* zona;
    const char* piso;
    QString esperado;
  };
  // Group g is in byte (g - 1) / 8, counted down from the top bit: group 9 is 80 in the second
  // byte and group 256 is 01 in the last.
  const Caso casos[] = {
      {"zone 1 floor 1: group 1 is the top bit", "1", "1", QStringLiteral("80") + QString(62, u'0')},
      {"zone 1 any floor: groups 1 and 256", "1", "9999", QStringLiteral("80") + QString(60, u'0') + QStringLiteral("01")},
      {"any zone floor 1: groups 1 and 9", "9999", "1", QStringLiteral("8080") + QString(60, u'0')},
  };
  for (const Caso& c : casos) {
    Llena("3", {{11, c.zona}, {10, c.piso}});
    EXPECT_EQ(GruposCilindroTarjeta(QStringLiteral("7")), c.esperado) << c.nombre;
  }
  Sitio().Ejecuta(QStringLiteral("insert into quiltazonas values (3, 3, 300)"));
  // The map has 256 bits, so group 300 has no place in it. Both filters are left out so that the
  // new row, on floor 3 of zone 3, is selected.
  Llena("3", {{11, "9999"}, {10, "9999"}});
  EXPECT_THROW(GruposCilindroTarjeta(QStringLiteral("7")), RtError) << "group 300";
  Sitio().Ejecuta(QStringLiteral("update cfg set accesomaestras = 2"));
  EXPECT_THROW(GruposCilindroTarjeta(QStringLiteral("7")), RtError) << "AccesoMaestras 2";

  // Starts at -1 so that the 0 expected below can only come from the call.
  int cuenta = -1;
  EXPECT_EQ(ListaUIDDispositivos(QString(), cuenta), N("00", 32));
  EXPECT_EQ(cuenta, 0);
  QStringList veinte;
  for (int i = 1; i <= 20; ++i) veinte << QString::number(i);
  // The list has room for 32 bytes, two per device, so of twenty identifiers the first sixteen are
  // kept.
  const QString l = ListaUIDDispositivos(veinte.join(u' '), cuenta);
  EXPECT_EQ(cuenta, 16);
  EXPECT_EQ(l.left(6), QStringLiteral("00 01 "));
  EXPECT_EQ(l.right(6), QStringLiteral("00 16 "));
  EXPECT_THROW(ListaUIDDispositivos(QStringLiteral("12 A3"), cuenta), RtError);
}

TEST_P(CadenaCilindroV2, ZoneFloorCylinderOfStaffRooms) {
  // Card 7 has an access row for room 0105, which gives zone 01, floor 01 and cylinder 07. The
  // fixture adds no such row for card 8, and the result is empty.
  EXPECT_EQ(ZonaPisoCilindroTarjeta(7), QStringLiteral("010107"));
  EXPECT_EQ(ZonaPisoCilindroTarjeta(8), QString());
}

INSTANTIATE_TEST_SUITE_P(Motores, CadenaCilindroV2, ::testing::Values(MotorBD::SQLite), NombreMotor);

}  // namespace
