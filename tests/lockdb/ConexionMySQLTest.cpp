#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Idiomas.h"
#include "lockdb/ZR_DB.h"
#include "shared/CajaMensaje.h"
#include "shared/EstadoPrograma.h"
#include "shared/FechaHora.h"
#include "tests/support/SitioBD.h"
#include "tests/support/ProxyTcp.h"

#include <QFile>

namespace {

// The MySQL connection under a server that goes away: the read reconnects once.
class ConexionMySQL : public ::testing::Test {
 protected:
  void SetUp() override {
    SALTA_SIN_MARIADB();
    sitio = std::make_unique<SitioBD>(MotorBD::MariaDB);
    sitio->Carga();
    FijaAccionConexionPerdida([this] { ++accionesPerdida; });
  }
  std::unique_ptr<SitioBD> sitio;
  CajasGuionizadas cajas;
  int accionesPerdida = 0;
};

TEST_F(ConexionMySQL, AServerThatWentAwayBetweenTwoRequestsIsReconnectedOnce) {
  ZR_DB& bd = BaseDatosActual();
  ASSERT_NE(bd.OpenRecordset("SELECT idioma FROM cfg"), nullptr);
  sitio->mariadb->CortaConexiones();
  const auto rs = bd.OpenRecordset("SELECT idioma FROM cfg");
  ASSERT_NE(rs, nullptr) << bd.UltimoErrorNumber() << ' ' << bd.UltimoErrorDescription().toStdString();
  EXPECT_EQ(rs->Campo(0).toString(), "ingles");
  EXPECT_EQ(bd.UltimoErrorNumber(), 0);
  bd.Execute("UPDATE cfg SET telhotel = ? WHERE codigo = 1", {"555 0100"});
  EXPECT_EQ(bd.UltimoErrorNumber(), 0) << bd.UltimoErrorDescription().toStdString();
  EXPECT_TRUE(cajas.mostradas.empty());
  EXPECT_EQ(accionesPerdida, 0);
}

TEST_F(ConexionMySQL, AConnectionThatCannotBeRestoredShowsTheMessageAndRunsTheShutDown) {
  ProxyTcp proxy(Ajustes().ServidorMySQL, static_cast<quint16>(Ajustes().PuertoMySQL.toUInt()));
  Ajustes().ServidorMySQL = "127.0.0.1";
  Ajustes().PuertoMySQL = QString::number(proxy.Puerto());
  ASSERT_TRUE(Abre_BD_Hotel_Mdb_MYSQL(false));
  ZR_DB& bd = BaseDatosActual();
  ASSERT_NE(bd.OpenRecordset("SELECT idioma FROM cfg"), nullptr);

  proxy.Detiene();
  EXPECT_EQ(bd.OpenRecordset("SELECT idioma FROM cfg"), nullptr);
  EXPECT_NE(bd.UltimoErrorNumber(), 0);
  ASSERT_EQ(cajas.mostradas.size(), 1u);
  EXPECT_EQ(cajas.mostradas[0].texto, TextoIdioma(2246) + "\r\n\r\n" + TextoIdioma(1153));
  EXPECT_EQ(cajas.mostradas[0].titulo, "Error");
  EXPECT_EQ(accionesPerdida, 1);
  EXPECT_EQ(Estado().ErrorUltimoProcedimiento, "ZR_DB.OpenRecordset");
}

// cfg.xml's own default form: "localhost" and a port. The test server has no socket where
// the client looks by default, so only the port reaches it, for the program's connections
// and for the mysql client alike.
TEST_F(ConexionMySQL, LocalhostWithAPortReachesTheServerOnThatPort) {
  Ajustes().ServidorMySQL = "localhost";
  ASSERT_TRUE(Abre_BD_Hotel_Mdb_MYSQL(false)) << MotivoFalloBD().toStdString();
  ZR_DB& bd = BaseDatosActual();
  const auto rs = bd.OpenRecordset("SELECT idioma FROM cfg");
  ASSERT_NE(rs, nullptr) << bd.UltimoErrorDescription().toStdString();
  EXPECT_EQ(rs->Campo(0).toString(), "ingles");
  bd.Execute("UPDATE cfg SET telhotel = ? WHERE codigo = 1", {"555 0101"});
  EXPECT_EQ(bd.UltimoErrorNumber(), 0) << bd.UltimoErrorDescription().toStdString();

  sitio->sitio.Escribe("local.sql", "CREATE TABLE por_puerto (x INT);\n");
  bd.ExecuteFile(sitio->sitio.Ruta("local.sql"));
  EXPECT_EQ(bd.UltimoErrorNumber(), 0) << bd.UltimoErrorDescription().toStdString();
  EXPECT_TRUE(bd.ExisteTabla("por_puerto"));
}

TEST_F(ConexionMySQL, ScriptFilesRunWithTheClientAndFailuresAreReported) {
  ZR_DB& bd = BaseDatosActual();
  sitio->sitio.Escribe("bueno.sql", "CREATE TABLE extra_core (x INT);\nINSERT INTO extra_core VALUES (1);\n");
  bd.ExecuteFile(sitio->sitio.Ruta("bueno.sql"));
  EXPECT_EQ(bd.UltimoErrorNumber(), 0) << bd.UltimoErrorDescription().toStdString();
  EXPECT_TRUE(bd.ExisteTabla("extra_core"));

  sitio->sitio.Escribe("malo.sql", "CREATE TABLE broken (;\n");
  bd.ExecuteFile(sitio->sitio.Ruta("malo.sql"), "opcion");
  EXPECT_EQ(bd.UltimoErrorNumber(), ErroresBD::ProgramaExterno);
  EXPECT_TRUE(bd.UltimoErrorDescription().contains("status 1")) << bd.UltimoErrorDescription().toStdString();
  EXPECT_EQ(Estado().ErrorUltimoProcedimiento, "ZR_DB.ExecuteFile");
}

// The mysql client replaced by a script that records how it was started.
class ClienteFalso : public ::testing::Test {
 protected:
  void SetUp() override {
    ReiniciaAjustes();
    Ajustes().ServidorMySQL = "db.example";
    Ajustes().PuertoMySQL = "3312";
    Ajustes().BaseMySQL = "habitalis";
    Ajustes().UsuarioMySQL = "habitalis";
    Ajustes().PasswordMySQL = "pw \"with\" quotes";
    Ajustes().PasswordRoot = "root-secret";
    sitio.Escribe("script.sql", "SELECT 1;\n");
  }
  void TearDown() override {
    FijaClienteMySQL(QString(), 0);
    ReiniciaAjustes();
  }
  QString Cliente(const QByteArray& cuerpo) {
    const QString ruta = sitio.Ruta("cliente.sh");
    sitio.Escribe("cliente.sh", "#!/bin/sh\nd='" + sitio.Carpeta().toUtf8() + "'\n" + cuerpo);
    QFile::setPermissions(ruta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return ruta;
  }
  SitioPrueba sitio;
};

TEST_F(ClienteFalso, ThePasswordGoesInAPrivateOptionsFileNeverOnTheCommandLine) {
  FijaClienteMySQL(Cliente("printf '%s\\n' \"$@\" > \"$d/args\"\nf=${1#--defaults-extra-file=}\n"
                           "stat -c %a \"$f\" > \"$d/mode\"\ncat \"$f\" > \"$d/opts\"\ncat > \"$d/stdin\"\n"),
                   5000);
  ZR_DB bd;
  bd.TipoBase("MYSQL");
  bd.ExecuteFile(sitio.Ruta("script.sql"));
  EXPECT_EQ(bd.UltimoErrorNumber(), 0) << bd.UltimoErrorDescription().toStdString();
  const QString args = QString::fromUtf8(sitio.Lee("args"));
  EXPECT_FALSE(args.contains("pw")) << args.toStdString();
  EXPECT_TRUE(args.contains("--database=habitalis"));
  EXPECT_TRUE(args.contains("--host=db.example\n--port=3312\n--protocol=TCP\n")) << args.toStdString();
  EXPECT_EQ(sitio.Lee("mode").trimmed(), "600");
  const QString opts = QString::fromUtf8(sitio.Lee("opts"));
  EXPECT_TRUE(opts.contains("password=\"pw \\\"with\\\" quotes\"")) << opts.toStdString();
  EXPECT_TRUE(opts.contains("user=\"habitalis\""));
  EXPECT_EQ(sitio.Lee("stdin"), "SELECT 1;\n");

  bd.ExecuteFile(sitio.Ruta("script.sql"), QVariant(), true);
  const QString root = QString::fromUtf8(sitio.Lee("opts"));
  EXPECT_TRUE(root.contains("user=\"root\""));
  EXPECT_TRUE(root.contains("password=\"root-secret\""));
}

TEST_F(ClienteFalso, AClientThatDoesNotFinishIsStoppedAndReported) {
  FijaClienteMySQL(Cliente("sleep 5\n"), 300);
  ZR_DB bd;
  bd.TipoBase("MYSQL");
  bd.ExecuteFile(sitio.Ruta("script.sql"));
  EXPECT_EQ(bd.UltimoErrorNumber(), ErroresBD::ProgramaExterno);
  EXPECT_TRUE(bd.UltimoErrorDescription().contains("300 ms"));
}

TEST_F(ClienteFalso, TheFileDatabaseRunsNoScript) {
  FijaClienteMySQL(Cliente("touch \"$d/ran\"\n"), 5000);
  ZR_DB bd;
  bd.ExecuteFile(sitio.Ruta("script.sql"));
  EXPECT_EQ(bd.UltimoErrorNumber(), 0);
  EXPECT_FALSE(QFile::exists(sitio.Ruta("ran")));
}

}  // namespace
