/*
 * Checks the strings that Genera_CadenaCilindro_R4 builds from the global card fields against
 * records written out by hand. The tests clear and fill CamposTarjeta through Llena, then ask for
 * the string of the same code and compare it, or expect an RtError. The fixture first gives room
 * 0105 its cylinder number and the site its key, and the second test blanks that key partway, so
 * its log checks have to come before.
 */
#include "issuing/CadenaCilindro.h"
#include "issuing/CamposTarjeta.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/SitioEmision.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

// The R4 cylinder string, record by record, worked out by hand from the layout. Room 0105
// (device type L) is in zone 1, floor 1, cylinder 7. Unix times are written least
// significant byte first; they depend on the zone the test runs in, so the expected bytes
// are taken from the same local date-times.

namespace {

using Slots = std::vector<std::pair<int, const char*>>;

const QString ClaveSitio = QStringLiteral("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF ");
const QString Clave1 = QStringLiteral("4B 4F 42 41 4C 44 54 56 39 32 36 34 38 36 31 37 ");

// A byte takes three characters, two digits and a space, so N("00", 3) is "00 00 00 " and a length
// in characters is three times that in bytes.
QString N(const char* byte, int n) { return QString(QLatin1String(byte) + u' ').repeated(n); }

// Takes the low 32 bits of the seconds, lowest byte first: 0x663E2860 becomes "60 28 3E 66 ".
QString LE(const QDateTime& t) {
  const qint64 s = t.toSecsSinceEpoch();
  QString r;
  for (int i = 0; i < 4; ++i) r += QStringLiteral("%1 ").arg((s >> (8 * i)) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
  return r;
}

const QDateTime Inicio(QDate(2024, 5, 10), QTime(14, 0));
const QDateTime Fin(QDate(2024, 5, 12), QTime(12, 0));
// Slots 2 and 4 must name the same moment as Inicio, and 5 and 7 the same as Fin, because the
// expected bytes are made from those two.
const Slots Fechas = {{2, "10/05/2024"}, {4, "14:00"}, {5, "12/05/2024"}, {7, "12:00"}};

// Clearing first keeps a case from seeing the fields of the one before. Pairs are assigned in
// order, so a repeated slot keeps its last value, and slot 8 is written after them to hold the
// code whatever they contain.
void Llena(const char* codigo, Slots valores) {
  LimpiaParametros();
  CamposTarjeta[0] = QStringLiteral("1234");
  for (const auto& [slot, valor] : valores) CamposTarjeta[slot] = QLatin1String(valor);
  CamposTarjeta[8] = QLatin1String(codigo);
}

// Appending lets b override a: with {{1, "01050007"}} added to huesped, slot 1 is listed twice and
// Llena keeps the second value.
Slots Con(Slots a, const Slots& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class CadenaCilindroR4 : public PruebaEmision {
 protected:
  void SetUp() override {
    PruebaEmision::SetUp();
    // A fatal failure or a skip in the base SetUp only leaves that function, so it is tested here
    // before the site is used.
    if (HasFatalFailure() || IsSkipped()) return;
    Sitio().Ejecuta(QStringLiteral("update habitacion set cilnum = 7 where numhab = '0105'"));
    Sitio().bd.sitio.Escribe("secrets.xml", "<Habitalis>\n<CilindroClaveSitio>" + ClaveSitio.trimmed().toLatin1() +
                                                "</CilindroClaveSitio>\n<CilindroSegundoValorSitio>0F 1E 2D 3C 4B 5A 69 "
                                                "78 87 96 A5 B4 C3 D2 E1 F0</CilindroSegundoValorSitio>\n</Habitalis>\n");
  }
};

TEST_P(CadenaCilindroR4, RecordsByCode) {
  // The expected records share this one reading, so the clock has to give the same second through
  // the whole loop.
  const QString ahora = LE(Ahora());
  const QString validez = LE(Inicio) + LE(Fin);
  const QString ninguna = QStringLiteral("00 00 00 00 FF FF FF FF ");
  // Slot 9's 65 becomes the sequence byte 41 and slot 17's 3 the card number 03. The second word
  // of slot 12 is a hexadecimal mask: 103 has bits 0, 1 and 8 set, which are areas 1, 2 and 9.
  const Slots huesped = Con(Fechas, {{1, "0105"}, {19, "0105"}, {17, "3"}, {9, "65"}, {18, "L"}, {12, "00000000 103"}});
  // The header is 39 bytes: 7 of type and identifier, 4 of time, 1 of sequence, 8 of validity, 16
  // of key and 3 more. Room 0105 counts as decimal 105, hence the 69.
  const QString cabeceraHuesped = QStringLiteral("01 10 00 00 69 00 03 ") + ahora + QStringLiteral("41 ") + validez +
                                  ClaveSitio + QStringLiteral("01 00 00 ");
  struct Caso {
    const char* nombre;
    const char* codigo;
    Slots campos;
    QString esperado;
  };
  // In records of locations, areas or locks, the byte after ";" counts the groups that follow. An
  // area group is the digit 3 and up to seven area digits, padded with zeros: mask 7FFF gives 1 to
  // 7, 8 to E, and F, three groups that with the location make 04. A lock group is eight bytes,
  // with at most four groups to a record.
  const Caso casos[] = {
      {"guest card: identifier of room and card number, sequence, areas 1, 2 and 9", "01", huesped,
       cabeceraHuesped + QStringLiteral(";02 20 01 01 07 31 29 00 00 ")},
      {"guest of a group room: identifier and location from the room itself (slot 19)", "01",
       Con(huesped, {{1, "01050007"}}), cabeceraHuesped + QStringLiteral(";02 20 01 01 07 31 29 00 00 ")},
      {"guest in a room without cylinder: sequence 00, location FF FF FF, no area", "01",
       Con(huesped, {{18, "C"}, {12, "00000000 000"}}),
       QStringLiteral("01 10 00 00 69 00 03 ") + ahora + QStringLiteral("00 ") + validez + ClaveSitio +
           QStringLiteral("01 00 00 ;01 20 FF FF FF ")},
      {"guest without limit: whatever the end date", "01", Con(huesped, {{2, "9999"}, {12, "0"}}),
       QStringLiteral("01 10 00 00 69 00 03 ") + ahora + QStringLiteral("41 ") + ninguna + ClaveSitio +
           QStringLiteral("01 00 00 ;01 20 01 01 07 ")},
      {"22 with slot 10 \"0\": one 39-byte record, cylinder key 1", "22", {{10, "0"}},
       QStringLiteral("03 00 00 00 00 00 01 ") + ahora + QStringLiteral("00 ") + ninguna + Clave1 +
           QStringLiteral("00 00 00 ")},
      {"22 otherwise", "22", {{10, "1"}},
       QStringLiteral("01 00 00 00 00 00 01 ") + ahora + QStringLiteral("00 ") + ninguna + Clave1 +
           QStringLiteral("01 00 00 ;01 2F 00 00 00 ")},
      {"24 installation: slots 12, 10, 19, 11 ending in 7 gives 16, slot 20 in 2 bytes", "24",
       {{12, "5"}, {10, "2"}, {19, "3"}, {11, "7"}, {20, "300"}},
       QStringLiteral("02 00 00 00 00 00 01 ") + ahora + QStringLiteral("00 ") + ninguna + Clave1 +
           QStringLiteral("02 00 00 ;05 02 03 01 00 16 03 01 05 01 00 02 ") + N("00", 20) +
           QStringLiteral("01 2C ") + N("00", 4) + QStringLiteral(";01 ")},
      {"60 installation: the site's key, door one more than slot 3, empty slot 11 gives 04", "60",
       {{3, "4"}, {20, "1"}},
       QStringLiteral("02 00 00 00 00 00 01 ") + ahora + QStringLiteral("00 ") + ninguna + ClaveSitio +
           QStringLiteral("02 00 00 ;00 00 00 03 05 04 03 01 05 01 00 02 ") + N("00", 20) +
           QStringLiteral("00 01 ") + N("00", 4) + QStringLiteral(";01 ")},
      {"12: C and the code, fifteen areas in three groups", "12", {{9, "26"}, {12, "0 7FFF"}},
       QStringLiteral("01 C0 00 00 00 00 1A ") + ahora + QStringLiteral("00 ") + ninguna + ClaveSitio +
           QStringLiteral("01 00 00 ;04 20 FF FF FF 31 23 45 67 38 9A BC DE 3F 00 00 00 ")},
      {"C: 2 and the code, validity from the slots", "C", Con(Fechas, {{9, "26"}}),
       QStringLiteral("01 20 00 00 00 00 1A ") + ahora + QStringLiteral("00 ") + validez + ClaveSitio +
           QStringLiteral("01 00 00 ;01 2F 00 00 00 ")},
      {"LC with six locks: four, then two", "LC", {{1, "01;02;03;04;05;06"}},
       QStringLiteral("05 00 00 00 00 00 01 ") + ahora + QStringLiteral("00 ") + ninguna + ClaveSitio +
           QStringLiteral("01 00 00 ;04 02 01 00 00 FF FF FF FF 02 02 00 00 FF FF FF FF 02 03 00 00 FF FF FF FF "
                          "02 04 00 00 FF FF FF FF ;02 02 05 00 00 FF FF FF FF 02 06 00 00 FF FF FF FF ")},
      {"LC with an empty list: the header record alone", "LC", {{1, ""}},
       QStringLiteral("05 00 00 00 00 00 01 ") + ahora + QStringLiteral("00 ") + ninguna + ClaveSitio +
           QStringLiteral("01 00 00 ")},
      {"LC: empty items name no lock", "LC", {{1, ";0a;; 0B ;"}},
       QStringLiteral("05 00 00 00 00 00 01 ") + ahora + QStringLiteral("00 ") + ninguna + ClaveSitio +
           QStringLiteral("01 00 00 ;02 02 0A 00 00 FF FF FF FF 02 0B 00 00 FF FF FF FF ")},
      {"SR: nothing", "SR", {}, QString()},
      {"staff 3: nothing", "3", {}, QString()},
      {"12C: nothing", "12C", {}, QString()},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Llena(c.codigo, c.campos);
    EXPECT_EQ(Genera_CadenaCilindro_R4(QLatin1String(c.codigo)), c.esperado);
  }

  // A lock list of 60 items keeps 56 (14 records).
  QStringList sesenta;
  // The items run from 00 to 3B. Fourteen records of four locks hold 56, so the last one kept has
  // index 55, written 37.
  for (int i = 0; i < 60; ++i) sesenta << QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0')).toUpper();
  const QByteArray lista = sesenta.join(u';').toLatin1();
  Llena("LC", {{1, lista.constData()}});
  const QString r = Genera_CadenaCilindro_R4(QStringLiteral("LC"));
  EXPECT_EQ(r.count(u';'), 14);
  EXPECT_TRUE(r.endsWith(QLatin1String("02 37 00 00 FF FF FF FF "))) << "item 55 is the last";

  // A lock that is not one byte would make the record unreadable: the card is refused.
  for (const char* lista : {"01;5", "01;123", "01;G1", "01;+5"}) {
    // The first item is valid in each list, so the refusal comes from the second: one digit, three
    // digits, a letter outside hexadecimal, and a sign that an ordinary number conversion would
    // accept.
    Llena("LC", {{1, lista}});
    EXPECT_THROW(Genera_CadenaCilindro_R4(QStringLiteral("LC")), RtError) << lista;
  }
}

// Without the site's own key a card whose key field is the site's is refused and the error
// logged; the debug log shows the text with the key field masked.
TEST_P(CadenaCilindroR4, SiteKeyRequiredAndMaskedInTheLog) {
  Sitio().bd.sitio.Escribe("debug.txt", "");
  Llena("C", Con(Fechas, {{9, "26"}}));
  const QString r = Genera_CadenaCilindro_R4(QStringLiteral("C"));
  QFile log(FicheroLog());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString texto = QString::fromLatin1(log.readAll());
  // Sixty characters are the first 20 bytes, which is the header up to the validity. The key
  // starts right after them, so this part must reach the log unmasked.
  EXPECT_TRUE(texto.contains(r.left(60))) << texto.toStdString();
  EXPECT_FALSE(texto.contains(ClaveSitio.trimmed()));
  EXPECT_TRUE(texto.contains(QString(QStringLiteral("** ")).repeated(16).trimmed()));

  Sitio().bd.sitio.Escribe("secrets.xml", "<Habitalis><CilindroClaveSitio></CilindroClaveSitio></Habitalis>\n");
  for (const char* codigo : {"01", "12", "C", "60", "LC"}) {
    Llena(codigo, Con(Fechas, {{1, "0105"}, {19, "0105"}, {9, "26"}, {3, "1"}, {20, "1"}, {12, "0"}}));
    // Cleared for each code, so that the name left by the previous refusal can't satisfy the check
    // below.
    Estado().ErrorUltimoProcedimiento.clear();
    try {
      Genera_CadenaCilindro_R4(QLatin1String(codigo));
      ADD_FAILURE() << "built " << codigo;
    } catch (const RtError& e) {
      EXPECT_TRUE(e.Descripcion.contains(QLatin1String("not configured"))) << e.what();
    }
    EXPECT_EQ(Estado().ErrorUltimoProcedimiento, QStringLiteral("Genera_CadenaCilindro_R4")) << codigo;
    EXPECT_TRUE(Estado().ErrorUltimoTexto.contains(QLatin1String("not configured"))) << codigo;
  }
  Llena("22", {{10, "0"}});
  EXPECT_FALSE(Genera_CadenaCilindro_R4(QStringLiteral("22")).isEmpty()) << "installation cards carry key 1";
}

INSTANTIATE_TEST_SUITE_P(Motores, CadenaCilindroR4, ::testing::Values(MotorBD::SQLite), NombreMotor);

}  // namespace
