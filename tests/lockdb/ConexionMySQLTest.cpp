#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Idiomas.h"
#include "lockdb/TextoConexionMySQL.h"
#include "lockdb/ZR_DB.h"
#include "shared/CajaMensaje.h"
#include "shared/EstadoPrograma.h"
#include "shared/FechaHora.h"
#include "shared/RtError.h"
#include "tests/support/SitioBD.h"
#include "tests/support/MensajesQt.h"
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
  // The message names the server that was lost.
  EXPECT_EQ(cajas.mostradas[0].texto, TextoIdioma(2246) + " (MariaDB at 127.0.0.1:" + QString::number(proxy.Puerto()) +
                                           ")\r\n\r\n" + TextoIdioma(1153));
  EXPECT_EQ(cajas.mostradas[0].titulo, "Error");
  EXPECT_EQ(accionesPerdida, 1);
  EXPECT_EQ(Estado().ErrorUltimoProcedimiento, "ZR_DB.OpenRecordset");
}

// Each session that writes, the first and one opened again after the server ended it:
// the server ends it, and frees its rows, when it sits idle inside a transaction (its
// workstation is gone), and a statement waits a few seconds for a row another session
// holds, from the session's first statement on, inside a transaction or not.
TEST_F(ConexionMySQL, EveryWriteSessionEndsATransactionLeftIdleAndWaitsForARowOnlyAFewSeconds) {
  ZR_DB& bd = BaseDatosActual();
  for (const char* sesion : {"as opened", "opened again after the server ended it"}) {
    SCOPED_TRACE(sesion);
    if (QLatin1String(sesion) != QLatin1String("as opened")) {
      sitio->mariadb->CortaConexiones();
      ASSERT_TRUE(bd.CompruebaConexiones()) << bd.UltimoErrorDescription().toStdString();
    }
    bd.Execute_Error("SELECT @@session.idle_transaction_timeout, @@session.innodb_lock_wait_timeout");
    EXPECT_EQ(bd.ADO_RecordSet().Campo(0).toInt(), 30);
    EXPECT_EQ(bd.ADO_RecordSet().Campo(1).toInt(), 3);
  }
}

// A server lost under the statements each connection keeps prepared and under an open
// transaction: the connections are given up without a word from Qt's driver (nothing is
// run on a connection that is gone, its statements are let go once it is closed).
TEST_F(ConexionMySQL, AServerLostUnderItsStatementsLeavesNoDriverMessage) {
  ProxyTcp proxy(Ajustes().ServidorMySQL, static_cast<quint16>(Ajustes().PuertoMySQL.toUInt()));
  Ajustes().ServidorMySQL = "127.0.0.1";
  Ajustes().PuertoMySQL = QString::number(proxy.Puerto());
  ASSERT_TRUE(Abre_BD_Hotel_Mdb_MYSQL(false));
  MensajesQt qt;
  {
    ZR_DB& bd = BaseDatosActual();
    ASSERT_NE(bd.OpenRecordset("SELECT idioma FROM cfg WHERE codigo = ?", {1}), nullptr);
    bd.Execute("UPDATE cfg SET telhotel = ? WHERE codigo = 1", {"555 0102"});
    ASSERT_EQ(bd.UltimoErrorNumber(), 0) << bd.UltimoErrorDescription().toStdString();
    EXPECT_ANY_THROW(bd.Transaccion([&] {
      proxy.Detiene();
      bd.Execute_Error("UPDATE cfg SET telhotel = ? WHERE codigo = 1", {"555 0103"});
    }));
    EXPECT_EQ(bd.OpenRecordset("SELECT idioma FROM cfg WHERE codigo = ?", {1}), nullptr);
    // A transaction asked of a database whose server never answered runs nothing.
    ZR_DB sinServidor;
    sinServidor.TipoBase("MYSQL");
    const AjustesSitio& a = Ajustes();
    EXPECT_FALSE(sinServidor.OpenDatabase({}, false, false,
                                          TextoConexionMySQL(a.ServidorMySQL, a.PuertoMySQL, a.BaseMySQL,
                                                             a.UsuarioMySQL, a.PasswordMySQL)));
    EXPECT_ANY_THROW(sinServidor.Transaccion([] {}));
  }
  CierraBD();
  EXPECT_TRUE(qt.Mensajes().isEmpty()) << qt.Mensajes().join(u'\n').toStdString();
}

// A transaction whose connection is cut under one of its statements, the server free to
// be reached again at once: the server undid the transaction with its connection, and the
// body goes on past the failure. None of its later statements, nor its COMMIT, may run on
// the connection that replaces the lost one (they would run outside any transaction and
// keep half of it); the transaction fails, and the connection serves what follows it.
TEST_F(ConexionMySQL, NothingOfATransactionRunsOnTheConnectionThatReplacesItsLostOne) {
  ProxyTcp proxy(Ajustes().ServidorMySQL, static_cast<quint16>(Ajustes().PuertoMySQL.toUInt()));
  Ajustes().ServidorMySQL = "127.0.0.1";
  Ajustes().PuertoMySQL = QString::number(proxy.Puerto());
  ASSERT_TRUE(Abre_BD_Hotel_Mdb_MYSQL(false));
  ZR_DB& bd = BaseDatosActual();
  const auto telefono = [&] { return sitio->mariadb->Valor("select telhotel from `" + sitio->mariadb->Nombre() + "`.cfg"); };
  bd.Execute_Error("UPDATE cfg SET telhotel = ? WHERE codigo = 1", {"555 0100"});
  int cortadas = 0;
  EXPECT_THROW(bd.Transaccion([&] {
    bd.Execute_Error("UPDATE cfg SET telhotel = ? WHERE codigo = 1", {"555 0101"});
    proxy.CortaConexiones();
    for (const char* numero : {"555 0102", "555 0103"}) {
      try {
        bd.Execute_Error("UPDATE cfg SET telhotel = ? WHERE codigo = 1", {numero});
      } catch (const RtError&) {
        ++cortadas;
      }
    }
  }),
               RtError);
  EXPECT_EQ(cortadas, 2);
  EXPECT_EQ(telefono().toString(), "555 0100");
  EXPECT_FALSE(bd.EnTransaccion());
  bd.Execute_Error("UPDATE cfg SET telhotel = ? WHERE codigo = 1", {"555 0104"});
  EXPECT_EQ(telefono().toString(), "555 0104");
  EXPECT_EQ(accionesPerdida, 0);
}

// A server lost under a statement, and out of reach when the object reconnects: the object
// gives its connections up, and every statement asked of them raises that loss, unsent and
// said already (no line of its own), even once another connection has reached a server and
// the error log would say a loss again. When the server is back and the connections open
// again, the statements run.
TEST_F(ConexionMySQL, AConnectionGivenUpRaisesItsOwnLossUntilItOpensAgain) {
  const AjustesSitio directo = Ajustes();
  ProxyTcp proxy(Ajustes().ServidorMySQL, static_cast<quint16>(Ajustes().PuertoMySQL.toUInt()));
  Ajustes().ServidorMySQL = "127.0.0.1";
  Ajustes().PuertoMySQL = QString::number(proxy.Puerto());
  ASSERT_TRUE(Abre_BD_Hotel_Mdb_MYSQL(false));
  ZR_DB& bd = BaseDatosActual();
  ASSERT_NE(bd.OpenRecordset("SELECT idioma FROM cfg WHERE codigo = ?", {1}), nullptr);
  proxy.Detiene();
  EXPECT_THROW(bd.Execute_Error("UPDATE cfg SET telhotel = ? WHERE codigo = 1", {"555 0105"}), RtError);
  ASSERT_FALSE(bd.Abierta());
  EXPECT_EQ(accionesPerdida, 1);

  ZR_DB otra;
  otra.TipoBase("MYSQL");
  ASSERT_TRUE(otra.OpenDatabase({}, false, false,
                                TextoConexionMySQL(directo.ServidorMySQL, directo.PuertoMySQL, directo.BaseMySQL,
                                                   directo.UsuarioMySQL, directo.PasswordMySQL)));
  for (const char* sentencia : {"a read", "a locking read"}) {
    SCOPED_TRACE(sentencia);
    try {
      if (QLatin1String(sentencia) == QLatin1String("a read"))
        bd.OpenRecordset_Error("SELECT idioma FROM cfg WHERE codigo = ?", {1});
      else
        bd.Transaccion([&] { bd.LeeParaActualizar("SELECT contadorrf FROM cfg WHERE codigo = ?", {1}); });
      ADD_FAILURE() << "ran";
    } catch (const RtError& e) {
      EXPECT_TRUE(EsConexionPerdida(e.Numero)) << e.Numero << ' ' << e.Descripcion.toStdString();
      EXPECT_TRUE(e.Descripcion.contains(QStringLiteral("127.0.0.1:%1").arg(proxy.Puerto()))) << e.Descripcion.toStdString();
      EXPECT_TRUE(e.Dicho);
      EXPECT_TRUE(e.SinEnviar);
    }
  }

  ASSERT_TRUE(proxy.Reanuda());
  ASSERT_TRUE(bd.CompruebaConexiones()) << bd.UltimoErrorDescription().toStdString();
  EXPECT_EQ(bd.OpenRecordset_Error("SELECT idioma FROM cfg WHERE codigo = ?", {1}).Campo(0).toString(), "ingles");
  bd.Execute_Error("UPDATE cfg SET telhotel = ? WHERE codigo = 1", {"555 0106"});
  EXPECT_EQ(accionesPerdida, 1);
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

}  // namespace
