/*
 * Checks how the settings in Kestrel.xml are read, refused, saved and summed up. The fixture
 * points the program folder at a temporary directory, so LoadConfig and SaveConfig work on a file
 * there. Text that is not XML, or a setting left out, leaves usable values in place, whereas a
 * malformed port or log level makes LoadConfig report failure with a reason. The tables of rows
 * pin that reason word for word, so rewording a message means changing its row too.
 */
#include "proxy/ConfigKestrel.h"

#include "shared/CarpetaPrograma.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The program folder is shared state outside the fixture, so TearDown resets it; otherwise a later
// test would resolve its paths in a directory already removed.
class ConfigEnCarpeta : public ::testing::Test {
 protected:
  void SetUp() override { FijaCarpetaPrograma(dir.path()); }
  void TearDown() override { FijaCarpetaPrograma(QString()); }
  // Replaces the whole file and loads it into a fresh ConfigKestrel, so nothing carries over from
  // an earlier call. The result of LoadConfig is dropped here: a test that needs ok or motivo has
  // to call it directly.
  ConfigKestrel Lee(const QByteArray& contenido) {
    QFile f(dir.filePath(QStringLiteral("Kestrel.xml")));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(contenido);
    f.close();
    ConfigKestrel c;
    LoadConfig(c);
    return c;
  }
  QTemporaryDir dir;
};

TEST_F(ConfigEnCarpeta, ReadingTakesDefaultsWhereTheFileSaysNothingUsable) {
  const ConfigKestrel porDefecto = Lee("not xml at all");
  EXPECT_EQ(porDefecto.puertoPMS, 5070);
  EXPECT_EQ(porDefecto.puertoGrb, 5071);
  EXPECT_EQ(porDefecto.nivelPantalla, 9);
  EXPECT_EQ(porDefecto.nivelFichero, 9);
  EXPECT_TRUE(porDefecto.ModoServidor());
  EXPECT_FALSE(porDefecto.RutaPorKC());

  const ConfigKestrel c = Lee(
      "<Kestrel><PrtSrv server=\"pms.local\"/><PrtGrb port=\"6001\"/><NivDbg/>"
      "<Autostart value=\"s\"/><HideWin value=\"Y\"/><IconTray value=\"1\"/><HidxClo value=\"S\"/>"
      "<wskc wskc=\"KC\"/><wsdefault wsdefault=\"pc9\"/>"
      "<kclist><kc kc=\"1\" ws=\"pcA\"/><kc kc=\"\" ws=\"pcB\"/><kc kc=\"2\"/><other kc=\"3\" ws=\"pcC\"/>"
      "<kc kc=\"1\" ws=\"pcD\"/></kclist></Kestrel>");
  EXPECT_EQ(c.servidorPMS, "pms.local");
  EXPECT_EQ(c.puertoPMS, 5070);  // no port given
  EXPECT_EQ(c.puertoGrb, 6001);
  // An empty NivDbg is not the same as none: without the element both levels stay at 9, as in the
  // first half of this test.
  EXPECT_EQ(c.nivelPantalla, 0);  // element without attributes
  EXPECT_EQ(c.nivelFichero, 0);
  // Only the letter s, in either case, switches a flag on: the Y of HideWin and the 1 of IconTray
  // both read as off.
  EXPECT_TRUE(c.autostart);
  EXPECT_FALSE(c.ocultaVentana);
  EXPECT_FALSE(c.iconoBandeja);
  EXPECT_TRUE(c.ocultaAlCerrar);
  EXPECT_TRUE(c.RutaPorKC());
  EXPECT_EQ(c.wsDefecto, "pc9");
  // Of the five entries one key is left. The entry with an empty kc, the one without ws and the
  // one not named kc are skipped, and the second entry for 1 replaces pcA with pcD.
  const QMap<QByteArray, QByteArray> tabla{{"1", "pcD"}};
  EXPECT_EQ(c.tablaKC, tabla);

  // A quoted path is not opened: the defaults stay.
  ConfigKestrel entreComillas;
  entreComillas.rutaConfig = RutaDesdePrograma(QStringLiteral("\"Kestrel.xml\""));
  LoadConfig(entreComillas);
  // The file on disk still holds port 6001 from the call above, so 5071 shows that it was not
  // read.
  EXPECT_EQ(entreComillas.puertoGrb, 5071);
  EXPECT_EQ(RutaDesdePrograma(QStringLiteral(".\\Kestrel.xml")), dir.filePath(QStringLiteral("Kestrel.xml")));
}

// A port is a number in 1-65535 or not set (no attribute, or an empty one: the default);
// any other text makes the file unusable, naming the element and the value as written.
TEST_F(ConfigEnCarpeta, APortIsANumberOrNotSet) {
  struct Fila {
    const char* nombre;
    const char* elementos;
    int pms, grb;        // read, when the file can be used
    const char* motivo;  // null: it can
  };
  // The rows cover both ends of the range, 1 and 65535, and the first values outside it.
  // 4294967302 is 2^32 + 6, which would pass as port 6 if it were cut to 32 bits before the range
  // check. The zeros in the refused rows are fillers that nothing compares.
  const Fila filas[] = {
      {"numbers", "<PrtSrv port=\"6000\"/><PrtGrb port=\"65535\"/>", 6000, 65535, nullptr},
      {"blanks around a number", "<PrtSrv port=\" 6000 \"/><PrtGrb port=\"1\"/>", 6000, 1, nullptr},
      {"no attribute", "<PrtSrv server=\"\"/><PrtGrb/>", 5070, 5071, nullptr},
      {"empty", "<PrtSrv port=\"\"/><PrtGrb port=\" \"/>", 5070, 5071, nullptr},
      {"zero", "<PrtSrv port=\"0\"/>", 0, 0, "has PrtSrv port=\"0\", which is not a port (1-65535)"},
      {"a word", "<PrtSrv port=\"abc\"/>", 0, 0, "has PrtSrv port=\"abc\", which is not a port (1-65535)"},
      {"a number and more", "<PrtGrb port=\"5071x\"/>", 0, 0,
       "has PrtGrb port=\"5071x\", which is not a port (1-65535)"},
      {"a sign", "<PrtSrv port=\"+6000\"/>", 0, 0, "has PrtSrv port=\"+6000\", which is not a port (1-65535)"},
      {"negative", "<PrtGrb port=\"-1\"/>", 0, 0, "has PrtGrb port=\"-1\", which is not a port (1-65535)"},
      {"too big", "<PrtSrv port=\"65536\"/>", 0, 0, "has PrtSrv port=\"65536\", which is not a port (1-65535)"},
      {"far too big", "<PrtSrv port=\"4294967302\"/>", 0, 0,
       "has PrtSrv port=\"4294967302\", which is not a port (1-65535)"},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.nombre);
    QFile fichero(dir.filePath(QStringLiteral("Kestrel.xml")));
    ASSERT_TRUE(fichero.open(QIODevice::WriteOnly | QIODevice::Truncate));
    fichero.write(QByteArray("<Kestrel>") + f.elementos + "</Kestrel>");
    fichero.close();
    // A new object for each row, so a port expected to be the default cannot be left over from the
    // row before.
    ConfigKestrel c;
    const LecturaConfig l = LoadConfig(c);
    EXPECT_EQ(l.ok, f.motivo == nullptr);
    if (f.motivo == nullptr) {
      EXPECT_EQ(c.puertoPMS, f.pms);
      EXPECT_EQ(c.puertoGrb, f.grb);
    } else {
      EXPECT_EQ(l.motivo, QString::fromLatin1(f.motivo));
    }
  }
}

// A log level is a digit 0-9 or not set (no attribute, or an empty one: 0); any other
// text, a level below 0 that would silence every line above all, makes the file unusable,
// naming the attribute and the value as written.
TEST_F(ConfigEnCarpeta, ALogLevelIsADigitOrNotSet) {
  struct Fila {
    const char* nombre;
    const char* elementos;
    int pantalla, fichero;  // read, when the file can be used
    const char* motivo;     // null: it can
  };
  // Where one attribute is wrong and the other is a valid 9, the reason must name the wrong one.
  // In the rows that give Scr alone, the missing Fch counts as 0 and is no fault.
  const Fila filas[] = {
      {"no element", "<PrtGrb port=\"6001\"/>", 9, 9, nullptr},
      {"digits", "<NivDbg Scr=\"0\" Fch=\"9\"/>", 0, 9, nullptr},
      {"blanks around a digit", "<NivDbg Scr=\" 3 \" Fch=\"5\"/>", 3, 5, nullptr},
      {"no attributes", "<NivDbg/>", 0, 0, nullptr},
      {"empty", "<NivDbg Scr=\"\" Fch=\" \"/>", 0, 0, nullptr},
      {"below 0", "<NivDbg Scr=\"9\" Fch=\"-1\"/>", 0, 0, "has NivDbg Fch=\"-1\", which is not a log level (0-9)"},
      {"above 9", "<NivDbg Scr=\"10\"/>", 0, 0, "has NivDbg Scr=\"10\", which is not a log level (0-9)"},
      {"a word", "<NivDbg Scr=\"9\" Fch=\"all\"/>", 0, 0, "has NivDbg Fch=\"all\", which is not a log level (0-9)"},
      {"a digit and more", "<NivDbg Scr=\"5x\"/>", 0, 0, "has NivDbg Scr=\"5x\", which is not a log level (0-9)"},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.nombre);
    QFile fichero(dir.filePath(QStringLiteral("Kestrel.xml")));
    ASSERT_TRUE(fichero.open(QIODevice::WriteOnly | QIODevice::Truncate));
    fichero.write(QByteArray("<Kestrel>") + f.elementos + "</Kestrel>");
    fichero.close();
    ConfigKestrel c;
    const LecturaConfig l = LoadConfig(c);
    EXPECT_EQ(l.ok, f.motivo == nullptr);
    if (f.motivo == nullptr) {
      EXPECT_EQ(c.nivelPantalla, f.pantalla);
      EXPECT_EQ(c.nivelFichero, f.fichero);
    } else {
      EXPECT_EQ(l.motivo, QString::fromLatin1(f.motivo));
    }
  }
}

TEST_F(ConfigEnCarpeta, WritingThenReadingKeepsEverySettingButTheKCTable) {
  ConfigKestrel c;
  c.servidorPMS = "10.0.0.5";
  c.puertoPMS = 7000;
  c.puertoGrb = 7001;
  c.nivelPantalla = 3;
  c.nivelFichero = 7;
  c.carpetaLog = QStringLiteral("logs");
  c.autostart = c.iconoBandeja = c.krP2 = true;
  c.ftpServidor = "hQ3v";
  c.wskc = "kc";
  c.wsDefecto = "pc2";
  // Loading does read a kclist, so the empty table expected below means that saving leaves it out.
  c.tablaKC.insert("1", "pc1");
  ASSERT_TRUE(SaveConfig(c));
  // Read into a second object, so that each value compared below has to come from the file.
  ConfigKestrel r;
  LoadConfig(r);
  EXPECT_EQ(r.servidorPMS, c.servidorPMS);
  EXPECT_EQ(r.puertoPMS, 7000);
  EXPECT_EQ(r.puertoGrb, 7001);
  EXPECT_EQ(r.nivelPantalla, 3);
  EXPECT_EQ(r.nivelFichero, 7);
  EXPECT_EQ(r.carpetaLog, QStringLiteral("logs"));
  EXPECT_TRUE(r.autostart && r.iconoBandeja && r.krP2);
  EXPECT_FALSE(r.ocultaVentana || r.kaP2);
  EXPECT_EQ(r.ftpServidor, "hQ3v");
  // The lower-case kc saved here turns on routing by KC just as the upper-case KC does in the
  // reading test.
  EXPECT_TRUE(r.RutaPorKC());
  EXPECT_EQ(r.wsDefecto, "pc2");
  EXPECT_TRUE(r.tablaKC.isEmpty());
  // Qt reports the owner's rights and those of the current user separately, so both pairs are
  // expected. The comparison is exact: any right for the group or for others fails it.
  EXPECT_EQ(QFile::permissions(dir.filePath(QStringLiteral("Kestrel.xml"))),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

// Setting servidorPMS is what makes the mode line say Client; the port 5070 and the levels 9,9 in
// the lines are untouched defaults. The version line is compared whole, so a new version or build
// date has to be changed here as well.
TEST_F(ConfigEnCarpeta, SummaryLines) {
  ConfigKestrel c;
  c.servidorPMS = "pms";
  c.tablaKC.insert("4", "pc4");
  const QStringList l = LineasConfig(c);
  EXPECT_EQ(l.value(0), QStringLiteral("Version: 5.8.0.2 (17.01.25 10:45)"));
  EXPECT_TRUE(l.contains(QStringLiteral("Mode: Client, connect to pms:5070")));
  EXPECT_TRUE(l.contains(QStringLiteral("KC list: 4->pc4")));
  EXPECT_TRUE(l.contains(QStringLiteral("Debug: 9,9")));
  // No summary line may mention FTP, so a line added for those settings fails here.
  for (const QString& linea : l) EXPECT_FALSE(linea.contains(u"FTP")) << linea.toStdString();
}

}  // namespace
