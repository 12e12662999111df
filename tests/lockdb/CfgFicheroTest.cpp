/*
 * Tests the reading of cfg.xml, the settings file in the program folder. Most tests write a file
 * into a site folder of their own, call Lee and compare three things: the shared settings, the
 * encoder and port handed back, and what the file holds afterwards, since reading also adds
 * missing keys and mends some empty ones. The settings are shared by the whole process, so the
 * fixture resets them before and after each test.
 */
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgFichero.h"
#include "platform/Procesos.h"
#include "shared/CfgXml.h"
#include "shared/CrypDecryp.h"
#include "shared/FechaHora.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "tests/support/SitioPrueba.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class FicheroCfg : public ::testing::Test {
 protected:
  void SetUp() override {
    ReiniciaAjustes();
    ReiniciaAjustesFecha();
  }
  void TearDown() override {
    ReiniciaAjustes();
    ReiniciaAjustesFecha();
  }
  // The results land in the two members, which keep their values from one call to the next within
  // a test.
  void Lee() { Lee_CFG_XML(encoder, puerto); }
  // A cfg.xml with the given keys, in order.
  void EscribeCfg(std::initializer_list<std::pair<const char*, const char*>> claves) {
    // Values go in as they are, without XML escaping, so a test value must not contain < or &.
    QByteArray xml = "<Habitalis>\n";
    for (const auto& [k, v] : claves) xml += QByteArray("  <") + k + ">" + v + "</" + k + ">\n";
    sitio.Escribe("cfg.xml", xml + "</Habitalis>\n");
  }
  // Loads the file from disk again, so it shows what Lee left there and not what the settings
  // hold. A missing key gives "<missing>", which keeps it apart from a key that is present but
  // empty.
  QString Clave(const QString& clave) {
    DocumentoXml doc;
    CfgXml_Cargar(doc, sitio.Ruta("cfg.xml"));
    return CfgXml_Existe(doc, clave) ? CfgXml_Leer(doc, clave) : QStringLiteral("<missing>");
  }
  SitioPrueba sitio;
  qint16 encoder = 0;
  qint16 puerto = 0;
};

TEST_F(FicheroCfg, ANewFileGetsTheTwentySixKeysInOrderWithTheirDefaults) {
  // The site folder has no cfg.xml yet, so this call has to create it.
  Lee();
  DocumentoXml doc;
  ASSERT_TRUE(CfgXml_Cargar(doc, sitio.Ruta("cfg.xml")));
  const QStringList esperadas{"DBmode", "Server", "Port", "Database", "User", "Password", "DBpath", "Encoder1",
                              "EncoderPort1", "TapwellEmuPath", "CoreOutPath", "CoreGrabNom", "CoreP2PNom",
                              "CoreGrabPort", "CoreP2PPort", "CoreGrabIP", "CoreP2PIP", "CoreCoorNom", "CoreCoorIP",
                              "CoreCoorPort", "CoreGrabPass", "TeMotorRen", "Pwdr", "Printer", "MaxTarjetasKR",
                              "MaxAnioDosCifras"};
  QStringList claves;
  // Goes through the keys by position, because their order in the file is part of what is checked.
  for (int i = 0; i < CfgXml_Cuenta(doc); ++i) {
    QString nombre, valor;
    CfgXml_Elemento(doc, i, nombre, valor);
    claves << nombre;
  }
  EXPECT_EQ(claves, esperadas);
  EXPECT_EQ(encoder, 10);
  EXPECT_EQ(puerto, 0);
  EXPECT_TRUE(ModoMySQL());
  const AjustesSitio& a = Ajustes();
  EXPECT_EQ(a.ServidorMySQL, "localhost");
  EXPECT_EQ(a.PuertoMySQL, "3312");
  EXPECT_EQ(a.BaseMySQL, "habitalis");
  EXPECT_EQ(a.UsuarioMySQL, "habitalis");
  EXPECT_EQ(a.PasswordMySQL, "mirvok518");
  EXPECT_NE(CfgXml_Leer(doc, "Password"), "mirvok518");  // kept scrambled
  // Pwdr is stored encrypted as well; decrypted, it must give the very password the settings hold.
  EXPECT_EQ(Desencriptar(CfgXml_Leer(doc, "Pwdr")), a.PasswordRoot);
  EXPECT_EQ(a.CoreGrabNom, "T" + NombreHost());
  EXPECT_EQ(a.CoreP2PIP, NombreHost());
  EXPECT_EQ(a.CoreGrabPass, "5B8E2F0D73A1");
  EXPECT_EQ(CfgXml_Leer(doc, "Printer"), "(Null)");
  EXPECT_EQ(CfgXml_Leer(doc, "MaxTarjetasKR"), "20");
  EXPECT_EQ(a.MaxTarjetasKR, 20);
  EXPECT_EQ(a.CarpetaBD, sitio.Carpeta() + "/");
  EXPECT_EQ(a.FicheroBD, sitio.Carpeta() + "/hotel.mdb");
  EXPECT_EQ(QFile::permissions(sitio.Ruta("cfg.xml")) & 0x0077, 0);  // nobody but the owner
}

struct CasoCarpeta {
  const char* dbpath;
  const char* esperada;  // "@" stands for the program folder
};

TEST_F(FicheroCfg, DBpathNamesTheDatabaseFolder) {
  // Backslashes become slashes and the result ends in exactly one slash, so that a file name can
  // be added directly: "D:\Data" becomes "D:/Data/". A lone dot, with or without a slash, is the
  // program folder.
  const CasoCarpeta casos[] = {{".", "@/"}, {".\\", "@/"}, {"./", "@/"}, {"/srv/hotel", "/srv/hotel/"},
                               {"/srv/hotel/", "/srv/hotel/"}, {"D:\\Data", "D:/Data/"}};
  for (const CasoCarpeta& c : casos) {
    SCOPED_TRACE(c.dbpath);
    EXPECT_EQ(CarpetaDeDBpath(c.dbpath), QString(c.esperada).replace("@", sitio.Carpeta()));
  }
}

TEST_F(FicheroCfg, DBmodeOneIsTheServerAnyOtherNumberTheFile) {
  for (const char* modo : {"1", "0", "2"}) {
    EscribeCfg({{"DBmode", modo}, {"DBpath", "."}, {"Encoder1", "16"}, {"EncoderPort1", "-1"}});
    Lee();
    EXPECT_EQ(ModoMySQL(), QString(modo) == "1") << modo;
    EXPECT_EQ(encoder, 16);
    // A port of -1 is passed on as it stands and is not taken for a bad value.
    EXPECT_EQ(puerto, -1);
  }
}

TEST_F(FicheroCfg, BadValuesAndBadFilesAreFailures) {
  EscribeCfg({{"DBmode", "0"}, {"Encoder1", "sixteen"}, {"EncoderPort1", "0"}});
  EXPECT_THROW(Lee(), RtError);
  // A failed read of Encoder1 leaves -1 in the member, neither the 0 it started with nor some part
  // of the text.
  EXPECT_EQ(encoder, -1);
  // An empty DBmode is a failure, unlike the empty text keys further down, which are simply taken
  // as empty.
  EscribeCfg({{"DBmode", ""}, {"Encoder1", "16"}, {"EncoderPort1", "0"}});
  EXPECT_THROW(Lee(), RtError);
  sitio.Escribe("cfg.xml", "<Habitalis><DBmode>0</DBm");
  EXPECT_THROW(Lee(), RtError);
}

// The card limit of a key request: a card count from 1 up is taken; anything else leaves
// the default, says so in the error log, and never stops the initialisation.
TEST_F(FicheroCfg, MaxTarjetasKRIsACardCountOrTheDefault) {
  struct Caso {
    const char* valor;
    qint16 limite;
  } casos[] = {{"5", 5}, {"32767", 32767}, {"0", 20}, {"-4", 20}, {"", 20}, {"many", 20}, {"2.5", 20},
               {"40000", 20}};
  sitio.PonMarca("debug.txt");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.valor);
    EscribeCfg({{"DBmode", "0"}, {"DBpath", "."}, {"Encoder1", "16"}, {"EncoderPort1", "0"}, {"MaxTarjetasKR", c.valor}});
    // No row expects 1, so a 20 afterwards proves that Lee set the default and did not just leave
    // the old limit.
    Ajustes().MaxTarjetasKR = 1;
    EXPECT_NO_THROW(Lee());
    EXPECT_EQ(Ajustes().MaxTarjetasKR, c.limite);
    EXPECT_EQ(Clave("MaxTarjetasKR"), c.valor);  // a bad value is left for the installer to mend
    // The log is not cleared between rows. That does no harm here, because the message quotes the
    // refused value and so cannot be confused with an earlier row's.
    EXPECT_EQ(sitio.Lee(QFileInfo(FicheroLog()).fileName()).contains(QByteArray("MaxTarjetasKR is not a card count") +
                                                                      " from 1 to 32767: '" + c.valor + "'"),
              c.limite == 20);
  }
}

// The two-digit-year window: written with its sliding default, a site's own window taken,
// anything else logged and the default kept, as for the card limit.
TEST_F(FicheroCfg, MaxAnioDosCifrasIsAWindowOrTheDefault) {
  struct Caso {
    const char* valor;  // nullptr: the key is missing
    const char* tomado;
  } casos[] = {{nullptr, "+20"}, {"+20", "+20"}, {"+5", "+5"}, {"2029", "2029"}, {"", "+20"}, {"1999-2030", "+20"},
               {"+150", "+20"}};
  sitio.PonMarca("debug.txt");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.valor ? c.valor : "missing");
    // The text looked for below does not contain the value, so a message left by an earlier row
    // would count for this one; the log is removed first.
    QFile::remove(FicheroLog());
    if (c.valor) {
      EscribeCfg({{"DBmode", "0"}, {"DBpath", "."}, {"Encoder1", "16"}, {"EncoderPort1", "0"}, {"MaxAnioDosCifras", c.valor}});
    } else {
      EscribeCfg({{"DBmode", "0"}, {"DBpath", "."}, {"Encoder1", "16"}, {"EncoderPort1", "0"}});
    }
    // A window that no row expects, so that the result must come from Lee.
    AjustesFechas().VentanaDosCifras = VentanaAnios{1, 1234};
    EXPECT_NO_THROW(Lee());
    EXPECT_EQ(TextoVentana(AjustesFechas().VentanaDosCifras), c.tomado);
    EXPECT_EQ(Clave("MaxAnioDosCifras"), c.valor ? c.valor : "+20");  // a bad value is left for the installer
    // A missing key is not a refused one: it gets "+20" written into the file without a word in
    // the log. Only a value that is present and differs from the window taken, such as "+150",
    // must be logged.
    const bool rechazado = c.valor && QString::fromLatin1(c.valor) != QLatin1String(c.tomado);
    EXPECT_EQ(sitio.Lee(QFileInfo(FicheroLog()).fileName()).contains("MaxAnioDosCifras is neither"), rechazado);
  }
}

TEST_F(FicheroCfg, EmptyKeysStayEmptyExceptThePasswordsAndThePrinter) {
  EscribeCfg({{"DBmode", "0"}, {"Password", ""}, {"DBpath", "."}, {"Encoder1", "16"}, {"EncoderPort1", "0"},
              {"TapwellEmuPath", ""}, {"CoreGrabNom", ""}, {"CoreGrabPort", ""}, {"CoreGrabIP", ""},
              {"CoreCoorNom", ""}, {"CoreGrabPass", ""}, {"TeMotorRen", ""}, {"Pwdr", ""}, {"Printer", ""}});
  Lee();
  EXPECT_EQ(Ajustes().TapwellEmuPath, "");
  EXPECT_EQ(Clave("CoreOutPath"), "<missing>");  // its group's first key exists
  EXPECT_EQ(Ajustes().CoreOutPath, "");
  EXPECT_EQ(Ajustes().CoreGrabPass, "");
  // An empty password falls back to its default, while the empty CoreGrabPass above stays empty.
  // Pwdr and Printer are also filled in again in the file itself.
  EXPECT_EQ(Ajustes().PasswordMySQL, "mirvok518");
  EXPECT_NE(Clave("Pwdr"), "");
  EXPECT_EQ(Clave("Printer"), "(Null)");
}

TEST_F(FicheroCfg, AnOlderCfgTxtIsImportedOnce) {
  EscribeCfg({{"DBmode", "0"}, {"DBpath", "."}, {"Encoder1", "16"}, {"EncoderPort1", "0"}});
  // The old line holds folder, port and encoder, in that order. All three win over cfg.xml: port 3
  // replaces 0 and encoder 10 replaces 16, both in the file and in the values handed back.
  sitio.Escribe("cfg.txt", "\"/srv/data\\\",3,10\r\n");
  sitio.Escribe("cfg.kkk", "older");
  Lee();
  EXPECT_EQ(Clave("DBpath"), "/srv/data/");
  EXPECT_EQ(Clave("EncoderPort1"), "3");
  EXPECT_EQ(Clave("Encoder1"), "10");
  EXPECT_EQ(encoder, 10);
  EXPECT_EQ(puerto, 3);
  // The imported file becomes cfg.kkk, replacing the one already there. With cfg.txt gone, the
  // next start has nothing to import and later changes to cfg.xml last.
  EXPECT_FALSE(QFile::exists(sitio.Ruta("cfg.txt")));
  EXPECT_EQ(sitio.Lee("cfg.kkk"), "\"/srv/data\\\",3,10\r\n");
}

TEST_F(FicheroCfg, TheSecondServiceGenerationUsesItsOwnFoldersInTheSettingsOnly) {
  EscribeCfg({{"DBmode", "0"}, {"DBpath", "."}, {"Encoder1", "16"}, {"EncoderPort1", "0"},
              {"TapwellEmuPath", "C:\\Corvane\\QuiltaEncoderService\\QuiltaEncoderService.exe"},
              {"CoreOutPath", "C:\\Corvane\\QuiltaCoreService\\Files"}});
  // Has to be set before Lee, which adapts the two service paths while reading. Generation 2 puts
  // _v2 after the service names, in the folder and in the program name, and turns the whole path
  // to lower case.
  Ajustes().VersionQTL = 2;
  Lee();
  EXPECT_EQ(Ajustes().TapwellEmuPath, "c:\\corvane\\quiltaencoderservice_v2\\quiltaencoderservice_v2.exe");
  EXPECT_EQ(Ajustes().CoreOutPath, "c:\\corvane\\quiltacoreservice_v2\\files");
  // The file keeps the plain path, so each reading starts from it and the suffix is not added
  // twice.
  EXPECT_EQ(Clave("TapwellEmuPath"), "C:\\Corvane\\QuiltaEncoderService\\QuiltaEncoderService.exe");
}

}  // namespace
