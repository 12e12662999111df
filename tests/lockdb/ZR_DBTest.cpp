/*
 * Drives the database object from its blank state through errors, typed reads, name checks,
 * transactions and concurrent use. The first fixture needs no server because its objects fail to
 * connect; the parameterized tests work on the current database once per engine. Execute and
 * OpenRecordset leave a failure in the object's last error, while the _Error forms, Transaccion
 * and LeeParaActualizar throw RtError. TipoBase is set before OpenDatabase, and LeeParaActualizar
 * needs an open Transaccion around it.
 */
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/TextoConexionMySQL.h"
#include "lockdb/ZR_DB.h"
#include "shared/RtError.h"
#include "tests/support/SitioBD.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QTcpServer>

#include <array>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace {

TEST(ZR_DB, ANewObjectIsAnAccessObjectWithoutError) {
  ZR_DB bd;
  EXPECT_EQ(bd.TipoBase(), "ACCESS");
  EXPECT_EQ(bd.UltimoErrorNumber(), 0);
  EXPECT_EQ(bd.UltimoErrorDescription(), "");
}

// Server database objects whose servers cannot be reached (ports on loopback nobody listens
// on), with the settings naming one server or another; no server is needed.
class ServidoresInalcanzables : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QSqlDatabase::isDriverAvailable("QMYSQL")) GTEST_SKIP() << "no MySQL driver";
    // Both listeners are open at once, so the system gives two different ports. They are locals,
    // so both ports are closed again when SetUp returns and later connections there find nobody.
    QTcpServer a, b;
    ASSERT_TRUE(a.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(b.listen(QHostAddress::LocalHost, 0));
    puertos = {a.serverPort(), b.serverPort()};
    FijaModoMySQL(true);
    Ajustes().ServidorMySQL = "127.0.0.1";
  }
  void TearDown() override { CierraSitio(); }
  void Nombra(quint16 puerto) { Ajustes().PuertoMySQL = QString::number(puerto); }
  // An object that tried the server at the port, named by the settings, and failed.
  std::unique_ptr<ZR_DB> Intenta(quint16 puerto) {
    Nombra(puerto);
    auto bd = std::make_unique<ZR_DB>();
    bd->TipoBase("MYSQL");
    // The failed open is part of the setup: it leaves the object with its own server's failure,
    // which the test later expects to see raised.
    EXPECT_FALSE(bd->OpenDatabase({}, false, false,
                                  TextoConexionMySQL("127.0.0.1", QString::number(puerto), "habitalis", "habitalis",
                                                     "secret-password")));
    return bd;
  }
  std::array<quint16, 2> puertos{};
};

// What a statement asked of a connection the object could not have raises comes from the
// object: its own server's failure (never sent, said already when the object met it),
// whichever lost server the error log said last and whichever the settings name now.
TEST_F(ServidoresInalcanzables, AConnectionNotHadRaisesItsOwnServersFailureWhateverWasSaidSince) {
  const std::unique_ptr<ZR_DB> propia = Intenta(puertos[0]);
  const std::unique_ptr<ZR_DB> otra = Intenta(puertos[1]);
  // One statement of each kind. The transaction's body is empty, so the error it raises can only
  // come from the transaction itself.
  const struct {
    const char* sentencia;
    std::function<void(ZR_DB&)> corre;
  } sentencias[] = {
      {"a read", [](ZR_DB& bd) { bd.OpenRecordset_Error("SELECT idioma FROM cfg"); }},
      {"a write", [](ZR_DB& bd) { bd.Execute_Error("UPDATE cfg SET telhotel = ? WHERE codigo = 1", {"555 0100"}); }},
      {"a transaction", [](ZR_DB& bd) { bd.Transaccion([] {}); }},
  };
  // Two named ports, two objects and three statements give twelve combinations. In half of them
  // the settings name the other object's server, which must not leak into the message.
  for (const quint16 nombrado : puertos) {
    Nombra(nombrado);
    for (const auto& [bd, puerto] : {std::pair{propia.get(), puertos[0]}, std::pair{otra.get(), puertos[1]}}) {
      for (const auto& s : sentencias) {
        SCOPED_TRACE(QStringLiteral("%1 asked of the object at port %2, the settings naming port %3")
                         .arg(s.sentencia)
                         .arg(puerto)
                         .arg(nombrado)
                         .toStdString());
        try {
          s.corre(*bd);
          // Reached only if the statement did not throw. The failure is not fatal, so the
          // remaining combinations still run.
          ADD_FAILURE() << "ran";
        } catch (const RtError& e) {
          EXPECT_TRUE(EsConexionPerdida(e.Numero)) << e.Numero << ' ' << e.Descripcion.toStdString();
          EXPECT_TRUE(e.Descripcion.contains(QStringLiteral("127.0.0.1:%1").arg(puerto))) << e.Descripcion.toStdString();
          EXPECT_TRUE(e.Dicho);
          EXPECT_TRUE(e.SinEnviar);
          // A statement that never left the program cannot have changed anything, so even the
          // write must not count as in doubt.
          EXPECT_FALSE(EscrituraEnDuda(e));
        }
      }
    }
  }
}

class BaseDeDatos : public PruebaBD {};
EN_AMBOS_MOTORES(BaseDeDatos);

TEST_P(BaseDeDatos, LastErrorIsKeptUntilTheNextSuccess) {
  ZR_DB& bd = BaseDatosActual();
  // The quiet form does not throw; the failure shows only in the last error, which the next
  // successful statement clears.
  bd.Execute("UPDATE no_such_table SET x = 1");
  EXPECT_NE(bd.UltimoErrorNumber(), 0);
  EXPECT_FALSE(bd.UltimoErrorDescription().isEmpty());
  bd.Execute("UPDATE cfg SET idioma = ? WHERE codigo = 1", {"ingles"});
  EXPECT_EQ(bd.UltimoErrorNumber(), 0);
  EXPECT_EQ(bd.UltimoErrorDescription(), "");

  EXPECT_EQ(bd.OpenRecordset("SELECT nothing FROM nowhere"), nullptr);
  EXPECT_NE(bd.UltimoErrorNumber(), 0);
  const int antes = bd.UltimoErrorNumber();
  EXPECT_THROW(bd.OpenRecordset_Error("SELECT nothing FROM nowhere"), RtError);
  // The same bad statement gives the same number whether its failure is returned as nullptr or
  // thrown.
  EXPECT_EQ(bd.UltimoErrorNumber(), antes);
}

TEST_P(BaseDeDatos, ValuesComeBackWithTheSameTypesOnBothEngines) {
  ZR_DB& bd = BaseDatosActual();
  const QDateTime momento(QDate(2026, 3, 10), QTime(9, 30, 15));
  bd.Execute("INSERT INTO globaleslin (codigo, nroserierf, fechadesde) VALUES (?, ?, ?)", {7, "0A0B0C0D", momento});
  // The values go in as a QDate, a text time and a bool, and must come back as a midnight
  // QDateTime, a QTime and the number 1. hab2 is left out so that a null can be read.
  bd.Execute("INSERT INTO checkin (habitacion, camanumero, fecha_in, hora_in, numsec, emitida) VALUES (?, 0, ?, ?, ?, ?)",
             {"0101", QDate(2026, 3, 10), "14:05", "00000001", true});
  ASSERT_EQ(bd.UltimoErrorNumber(), 0) << bd.UltimoErrorDescription().toStdString();
  Recordset g = bd.OpenRecordset_Error("SELECT codigo, nroserierf, fechadesde FROM globaleslin WHERE codigo = ?", {7});
  ASSERT_EQ(g.RecordCount(), 1);
  EXPECT_EQ(g.Campo("codigo").typeId(), QMetaType::LongLong);
  // The field is found although its name is written in another letter case than in the query.
  EXPECT_EQ(g.Campo("NroSerieRF").toString(), "0A0B0C0D");
  EXPECT_EQ(g.Campo(2).toDateTime(), momento);
  Recordset c = bd.OpenRecordset_Error("SELECT fecha_in, hora_in, emitida, hab2 FROM checkin");
  EXPECT_EQ(c.Campo("fecha_in").toDateTime(), QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
  EXPECT_EQ(c.Campo("hora_in").toTime(), QTime(14, 5));
  EXPECT_EQ(c.Campo("emitida").toLongLong(), 1);
  EXPECT_TRUE(c.Campo("hab2").isNull());
  EXPECT_THROW(c.Campo("missing"), RtError);
  c.MoveNext();
  EXPECT_TRUE(c.Eof());
  // After the single row there is no current record, so even a valid column index throws.
  EXPECT_THROW(c.Campo(0), RtError);
  EXPECT_THROW(bd.OpenRecordset_Error("SELECT * FROM checkinh").MoveLast(), RtError);
}

TEST_P(BaseDeDatos, ColumnNamesAreCheckedAgainstTheTable) {
  ZR_DB& bd = BaseDatosActual();
  // The answer is the name in lower case, whatever case was asked for, and an empty text when the
  // table has no such column. Text carrying SQL therefore never comes back as a name.
  EXPECT_EQ(bd.ColumnaValida("CFG", "Puerto_Socket"), "puerto_socket");
  EXPECT_EQ(bd.ColumnaValida("cfg", "idioma FROM cfg; --"), "");
  EXPECT_TRUE(bd.ExisteTabla("Habitacion"));
  EXPECT_FALSE(bd.ExisteTabla("habitacion; DROP TABLE cfg"));
  EXPECT_TRUE(bd.ExisteTabla("cfg"));
}

TEST_P(BaseDeDatos, ATransactionIsAllOrNothing) {
  ZR_DB& bd = BaseDatosActual();
  // The first update succeeds and the second throws. The exception must pass out of Transaccion,
  // and the counter must read 00000000 again, not 000000FF.
  EXPECT_THROW(bd.Transaccion([&] {
    bd.Execute_Error("UPDATE cfg SET contadorrf = '000000FF' WHERE codigo = 1");
    bd.Execute_Error("UPDATE no_such_table SET x = 1");
  }),
               RtError);
  EXPECT_FALSE(bd.EnTransaccion());
  EXPECT_EQ(bd.OpenRecordset_Error("SELECT contadorrf FROM cfg").Campo(0).toString(), "00000000");
  EXPECT_THROW(bd.LeeParaActualizar("SELECT contadorrf FROM cfg"), RtError);  // no transaction
}

// Several workstations share one database: each has its own database object; every
// read-advance-write of a shared counter must count once.
TEST_P(BaseDeDatos, WorkstationsSharingTheDatabaseNeverLoseAnIncrement) {
  constexpr int kPuestos = 4;
  constexpr int kIncrementos = 25;
  const bool mysql = GetParam() == MotorBD::MariaDB;
  // The settings are copied before any thread starts, and the threads take their connection values
  // from this copy. It outlives them because they are joined in this scope.
  const AjustesSitio a = Ajustes();
  const QString conexion =
      mysql ? TextoConexionMySQL(a.ServidorMySQL, a.PuertoMySQL, a.BaseMySQL, a.UsuarioMySQL, a.PasswordMySQL) : QString();
  std::vector<std::thread> puestos;
  std::atomic<int> fallos{0};
  for (int p = 0; p < kPuestos; ++p) {
    puestos.emplace_back([&] {
      // The object is created inside the thread that uses it, since Qt allows an SQL connection
      // only in the thread that made it.
      ZR_DB bd;
      bd.TipoBase(mysql ? "MYSQL" : "ACCESS");
      if (!bd.OpenDatabase(mysql ? QString() : a.FicheroBD, false, false, conexion)) {
        ++fallos;
        return;
      }
      bd.ConectaADO();
      for (int i = 0; i < kIncrementos; ++i) {
        try {
          bd.Transaccion([&] {
            // The read has to hold the row until the commit. If two workstations both read 5, both
            // would write 6 and one increment would be lost.
            const Recordset r = bd.LeeParaActualizar("SELECT numeromaestras FROM cfg WHERE codigo = 1");
            const qint64 n = r.Campo(0).toLongLong();
            // Giving up the processor between read and write makes an overlap with another
            // workstation more likely.
            std::this_thread::yield();
            bd.Execute_Error("UPDATE cfg SET numeromaestras = ? WHERE codigo = 1", {n + 1});
          });
        } catch (...) {
          ++fallos;
        }
      }
    });
  }
  for (auto& t : puestos) t.join();
  EXPECT_EQ(fallos, 0);
  // The counter starts at 5, so 4 workstations with 25 increments each must leave 105.
  EXPECT_EQ(BaseDatosActual().OpenRecordset_Error("SELECT numeromaestras FROM cfg").Campo(0).toLongLong(),
            5 + kPuestos * kIncrementos);
}

}  // namespace
