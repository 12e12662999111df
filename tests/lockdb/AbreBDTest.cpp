#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgTablas.h"
#include "lockdb/Idiomas.h"
#include "lockdb/SitioDemo.h"
#include "lockdb/ZR_DB.h"
#include "shared/CajaMensaje.h"
#include "shared/CarpetaPrograma.h"
#include "shared/EstadoPrograma.h"
#include "shared/FechaHora.h"
#include "shared/RtError.h"
#include "tests/support/SitioBD.h"
#include "tests/support/SitioPrueba.h"
#include "tests/support/SoloLectura.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>

#include <optional>

#include <gtest/gtest.h>

namespace {

class AperturaBD : public ::testing::Test {
 protected:
  void SetUp() override {
    ReiniciaAjustes();
    ReiniciaAjustesFecha();
    FijaSalidaInmediata([this](const QString& mensaje) { mensajes << mensaje; });
  }
  void TearDown() override { CierraSitio(); }
  SitioPrueba sitio;
  CajasGuionizadas cajas;
  QStringList mensajes;  // handed to the program's end, one for each end
};

// The program's end gets the message (it shows it in its own form) and ends at once.
TEST_F(AperturaBD, AMissingDatabaseFileEndsTheProgramWithItsMessage) {
  Ajustes().FicheroBD = sitio.Ruta("hotel.mdb");
  EXPECT_FALSE(Abre_BD_Hotel_Mdb_MYSQL(false));
  EXPECT_EQ(mensajes, QStringList{"Database not found: " + sitio.Ruta("hotel.mdb")});
  EXPECT_TRUE(cajas.mostradas.empty());
  EXPECT_EQ(Estado().ErrorUltimoProcedimiento, "Abre_BD_Hotel_Mdb_MYSQL");
  EXPECT_FALSE(QFile::exists(sitio.Ruta("hotel.mdb")));  // nothing was created in its place
}

// Without an end installed, the opener shows the box itself (on standard error while
// messages are off, for the journal) and ends the process with status 1.
TEST_F(AperturaBD, AMissingDatabaseFileWithoutTheProgramsEndShowsTheBoxAndExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FijaSalidaInmediata({});
  Ajustes().FicheroBD = sitio.Ruta("hotel.mdb");
  Estado().MostrarMensajes = "0";
  // The death test runs in a process of its own, with a site folder of its own.
  EXPECT_EXIT(Abre_BD_Hotel_Mdb_MYSQL(false), ::testing::ExitedWithCode(1), "\\[Error\\] Database not found: /.*/hotel.mdb");
}

TEST_F(AperturaBD, TheLibraryOnlyLogsAMissingDatabaseFile) {
  FijaModoLibreria(true);
  Ajustes().FicheroBD = sitio.Ruta("hotel.mdb");
  EXPECT_FALSE(Abre_BD_Hotel_Mdb_MYSQL(false));
  EXPECT_TRUE(cajas.mostradas.empty());
  EXPECT_TRUE(mensajes.isEmpty());
  EXPECT_EQ(Estado().ErrorUltimoProcedimiento, "Abre_BD_Hotel_Mdb_MYSQL");
}

TEST_F(AperturaBD, AFileThatIsNotADatabaseFailsTheOpen) {
  sitio.Escribe("hotel.mdb", QByteArray("this is no database, only some text that is long enough"));
  Ajustes().FicheroBD = sitio.Ruta("hotel.mdb");
  EXPECT_FALSE(Abre_BD_Hotel_Mdb_MYSQL(false));
  ASSERT_NE(BaseDatos(), nullptr);
  EXPECT_NE(BaseDatos()->UltimoErrorNumber(), 0);
  EXPECT_EQ(Estado().ErrorUltimoProcedimiento, "ZR_DB.OpenDatabase");
  EXPECT_TRUE(mensajes.isEmpty());
}

TEST_F(AperturaBD, AServerThatIsDownAtStartFailsTheOpen) {
  quint16 puerto = 0;
  {
    QTcpServer libre;
    ASSERT_TRUE(libre.listen(QHostAddress::LocalHost, 0));
    puerto = libre.serverPort();
  }
  FijaModoMySQL(true);
  Ajustes().ServidorMySQL = "127.0.0.1";
  Ajustes().PuertoMySQL = QString::number(puerto);
  Ajustes().BaseMySQL = "habitalis";
  Ajustes().UsuarioMySQL = "habitalis";
  Ajustes().PasswordMySQL = "secret-password";
  EXPECT_FALSE(Abre_BD_Hotel_Mdb_MYSQL(false));
  ASSERT_NE(BaseDatos(), nullptr);
  EXPECT_TRUE(BaseDatos()->UltimoErrorNumber() == 2002 || BaseDatos()->UltimoErrorNumber() == 2003)
      << BaseDatos()->UltimoErrorNumber();
  EXPECT_FALSE(Estado().ErrorUltimoTexto.contains("secret-password"));
  // Reading from a database that never opened is a failure, not a lost connection.
  int acciones = 0;
  FijaAccionConexionPerdida([&] { ++acciones; });
  EXPECT_THROW(Lee_CFG("idioma"), RtError);
  EXPECT_TRUE(cajas.mostradas.empty());
  EXPECT_EQ(acciones, 0);
  FijaAccionConexionPerdida({});
}

TEST_F(AperturaBD, CierraBDWithoutADatabaseDoesNothing) {
  CierraBD();
  EXPECT_EQ(BaseDatos(), nullptr);
  EXPECT_THROW(BaseDatosActual(), RtError);
}

TEST_F(AperturaBD, AnOlderTranslationsFileIsRenamedIntoTheParentFolder) {
  QDir(sitio.Carpeta()).mkdir("bin");
  FijaCarpetaPrograma(sitio.Ruta("bin"));
  CreaIdiomasDemo(sitio.Ruta("bin/LANG.BTV"));
  AbreBDIdiomas();
  EXPECT_TRUE(HayBDIdiomas());
  EXPECT_TRUE(QFile::exists(sitio.Ruta("LANG.GLF")));
  EXPECT_FALSE(QFile::exists(sitio.Ruta("bin/LANG.BTV")));
  FijaCarpetaPrograma(sitio.Carpeta());
}

TEST_F(AperturaBD, ATranslationsFileThatDoesNotOpenLeavesTheTextsMissing) {
  sitio.Escribe("LANG.GLF", QByteArray("not a database either, but text long enough to be read"));
  AbreBDIdiomas();
  EXPECT_FALSE(HayBDIdiomas());
  EXPECT_THROW(AbreTablasIdiomas(), RtError);
  EXPECT_EQ(TextoIdioma(1003), "NO TEXT!!");
}

TEST_F(AperturaBD, NoTranslationsFileAtAllIsAFailure) {
  QDir(sitio.Carpeta()).mkdir("bin");
  FijaCarpetaPrograma(sitio.Ruta("bin"));
  EXPECT_THROW(AbreBDIdiomas(), RtError);
  FijaCarpetaPrograma(sitio.Carpeta());
}

using EscrituraBD = PruebaBD;

// The lock database must take writes: in file mode the file itself and its folder, where
// SQLite makes its journal. A MySQL-mode site leaves the unused hotel.mdb alone.
TEST_P(EscrituraBD, FileModeNeedsTheFileAndItsFolderWritable) {
  const QString carpeta = Sitio().sitio.Carpeta();
  const struct {
    const char* nombre;
    QString bloqueada;  // made unwritable for the row; empty: nothing
    QString fallo;      // how the text starts in file mode; empty: no failure
  } casos[] = {
      {"everything writable", QString(), QString()},
      {"database file unwritable", carpeta + "/hotel.mdb", "Database cannot be written: " + carpeta + "/hotel.mdb ("},
      {"database folder unwritable", carpeta, "Database folder cannot be written: " + carpeta + " ("},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::optional<SoloLectura> bloqueo;
    if (!c.bloqueada.isEmpty()) {
      bloqueo.emplace(c.bloqueada);
      if (!bloqueo->Aplicado()) GTEST_SKIP() << bloqueo->Motivo().toStdString();
    }
    const QString fallo = FalloEscrituraBD();
    if (GetParam() == MotorBD::MariaDB || c.fallo.isEmpty()) {
      EXPECT_EQ(fallo, "");
    } else {
      EXPECT_TRUE(fallo.startsWith(c.fallo)) << fallo.toStdString();
    }
  }
}

EN_AMBOS_MOTORES(EscrituraBD);

}  // namespace
