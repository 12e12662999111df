// The encoder service's core tables as the library creates them before it sets up the
// service's company: enciphered scripts beside the library, the progress window and its
// cancel, and the conversion of the lock database to utf8 on MariaDB.

#include "comlibrary/TablasCore.h"
#include "comlibrary/ui/ProgresoCoreVentana.h"
#include "encoderservice/EmpresaQuilta.h"
#include "encoderservice/TareaEncoderServicio.h"
#include "encoderservice/TareaQuilta.h"
#include "issuing/ResultadoPeticion.h"
#include "issuing/ServicioEncoder.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/ClienteMySQL.h"
#include "lockdb/SitioDemo.h"
#include "lockdb/ZR_DB.h"
#include "shared/CajaMensaje.h"
#include "shared/CifradoScripts.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Secretos.h"
#include "tests/support/SitioBD.h"
#include "tests/support/SitioEmision.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

// What the creation did with its progress windows.
struct ProgresoVisto {
  int creados = 0;
  bool cancela = false;
  QString titulo, mensaje, boton;
  int primero = -1, ultimo = -1, valor = -1, modo = -1;
};

class ProgresoGuionizado final : public ProgresoCore {
 public:
  explicit ProgresoGuionizado(ProgresoVisto& v) : v_(v) {}
  void CargaValoresFormulario(const QString& t, const QString& m, const QString& b) override {
    v_.titulo = t, v_.mensaje = m, v_.boton = b;
  }
  void CargaValoresBarra(int p, int u) override { v_.primero = p, v_.ultimo = u; }
  bool Visible() const override { return v_.modo >= 0; }
  void Show(int modo) override { v_.modo = modo; }
  void BarraVal(int paso) override { v_.valor = paso; }
  bool Cancelado() const override { return v_.cancela; }

 private:
  ProgresoVisto& v_;
};

void Instala(ProgresoVisto& visto) {
  InstalaTablasCore([&visto]() -> std::unique_ptr<ProgresoCore> {
    ++visto.creados;
    return std::make_unique<ProgresoGuionizado>(visto);
  });
}

void Desinstala() {
  InstalaTablasCore(nullptr);
  FijaPreparaTablasCore({});
}

// A secret of the site's secrets file set to a value of the test's choosing.
void FijaSecreto(SitioPrueba& sitio, const QString& nombre, const QString& valor) {
  Secreto(nombre);  // creates the file with its defaults
  QString xml = QString::fromUtf8(sitio.Lee(QStringLiteral("secrets.xml")));
  xml.replace(QRegularExpression(QStringLiteral("<%1>[^<]*</%1>|<%1/>").arg(nombre)),
              QStringLiteral("<%1>%2</%1>").arg(nombre, valor));
  sitio.Escribe(QStringLiteral("secrets.xml"), xml.toUtf8());
  ASSERT_EQ(Secreto(nombre), valor);
}

// The test server's administrator has no password: the site's settings say so.
void AdministradorSinPassword(SitioBD& bd) {
  FijaSecreto(bd.sitio, QStringLiteral("MySQL_PasswordRoot"), QString());
  QString cfg = QString::fromUtf8(bd.sitio.Lee(QStringLiteral("cfg.xml")));
  cfg.replace(QRegularExpression(QStringLiteral("<Pwdr>[^<]*</Pwdr>")), QStringLiteral("<Pwdr></Pwdr>"));
  bd.sitio.Escribe(QStringLiteral("cfg.xml"), cfg.toUtf8());
}

void EscribeCifrado(SitioPrueba& sitio, const QString& nombre, const QByteArray& script) {
  sitio.Escribe(nombre, CifraScript(script));
}

bool ExisteTabla(const QString& tabla) {
  return BaseDatosActual().OpenRecordset(QStringLiteral("SELECT * FROM ") + tabla + QStringLiteral(" WHERE 1 = 0")) !=
         nullptr;
}

// The demo site of the newest service generation with its core scripts beside the library:
// the core script makes the users table, a latin1 table and a marker; the users script a
// marker of its own.
class TablasCoreTest : public PruebaEmision {
 protected:
  void SetUp() override {
    PruebaEmision::SetUp();
    if (IsSkipped()) return;
    SitioBD& bd = Sitio().bd;
    AdministradorSinPassword(bd);
    Sitio().Ejecuta(QStringLiteral("UPDATE cfg SET versionqtl = 2"));
    Sitio().Ejecuta(QStringLiteral("UPDATE cfg_quilta SET actualizado_core = 1"));
    Sitio().Recarga();
    EscribeCifrado(bd.sitio, QStringLiteral("quiltacore3.dlln"),
                   "CREATE TABLE qtv2_tblusuarios (usuario VARCHAR(20)) DEFAULT CHARSET=latin1;\n"
                   "CREATE TABLE core_marca (x INT);\n");
    EscribeCifrado(bd.sitio, QStringLiteral("quiltacore3_usu.dlln"),
                   "CREATE TABLE IF NOT EXISTS usu_marca (x INT);\nINSERT INTO usu_marca VALUES (1);\n");
    Instala(visto);
  }
  void TearDown() override {
    Desinstala();
    PruebaEmision::TearDown();
  }
  bool MariaDB() const { return GetParam() == MotorBD::MariaDB; }
  QString ActualizadoCore() {
    return Sitio().Valor(QStringLiteral("SELECT actualizado_core FROM cfg_quilta WHERE codigo = 1")).toString();
  }

  ProgresoVisto visto;
};

TEST_P(TablasCoreTest, FoundUsersTableCreatesNothingButTheUsersScriptRuns) {
  Sitio().Ejecuta(QStringLiteral("CREATE TABLE qtv2_tblusuarios (usuario VARCHAR(20))"));
  CreaTablasCore();
  CreaUsuariosCore();
  EXPECT_EQ(visto.creados, 0);
  EXPECT_FALSE(ExisteTabla(QStringLiteral("core_marca")));
  EXPECT_EQ(ActualizadoCore(), u"1");
  // The scripts run on MySQL only.
  EXPECT_EQ(ExisteTabla(QStringLiteral("usu_marca")), MariaDB());
}

// MariaDB creates the tables once; the file database never finds the users table, so the
// window shows and actualizado_core goes back to 0 every time, while the scripts do nothing.
TEST_P(TablasCoreTest, MissingUsersTableIsCreatedWithTheProgressWindow) {
  CreaTablasCore();
  EXPECT_EQ(visto.creados, 1);
  EXPECT_EQ(visto.titulo, u"Creating tables");
  EXPECT_EQ(visto.mensaje, u"Initial creation of core tables, please wait...");
  EXPECT_EQ(visto.boton, u"Cancel");
  EXPECT_EQ(visto.primero, 1);
  EXPECT_EQ(visto.ultimo, 2);
  EXPECT_EQ(visto.modo, 1);
  EXPECT_EQ(visto.valor, 2);
  EXPECT_EQ(ActualizadoCore(), u"0");
  EXPECT_EQ(ExisteTabla(QStringLiteral("core_marca")), MariaDB());
  if (MariaDB()) {
    // The new tables were converted right after the script made them.
    EXPECT_EQ(Sitio()
                  .Valor(QStringLiteral("SELECT table_collation FROM information_schema.tables WHERE table_schema = ? "
                                        "AND table_name = 'qtv2_tblusuarios'"),
                         {Ajustes().BaseMySQL})
                  .toString(),
              u"utf8mb3_unicode_ci");
  }

  Sitio().Ejecuta(QStringLiteral("UPDATE cfg_quilta SET actualizado_core = 1"));
  CreaTablasCore();
  EXPECT_EQ(visto.creados, MariaDB() ? 1 : 2);
  EXPECT_EQ(ActualizadoCore(), MariaDB() ? u"1" : u"0");
}

// The site switched to the encoder service with its company not set up yet: a guest request
// starts the company set-up, which starts the creation.
TEST_P(TablasCoreTest, CancelDropsTheUsersTableClosesTheDatabasesAndFailsTheRequest) {
  Sitio().Ejecuta(QStringLiteral("UPDATE cfg SET sistemaquilta = 1, quiltaip = '127.0.0.1', quiltapuerto = 9, "
                                 "quiltatimeout = 2"));
  Sitio().Ejecuta(QStringLiteral("UPDATE cfg_quilta SET codemp1 = '255', codemp2 = 0"));
  Sitio().Recarga();
  Empresa() = {};
  InstalaServicioEncoder();
  visto.cancela = true;

  PeticionHuesped p;
  EXPECT_EQ(p.Emite(), EstadoPeticion::FalloInterno);
  EXPECT_EQ(p.resultado.error.numero, u"18") << p.resultado.error.texto.toStdString();
  FijaServicioEncoder(nullptr);
  EXPECT_EQ(visto.creados, 1);
  EXPECT_EQ(BaseDatos(), nullptr);
  EXPECT_FALSE(HayBDIdiomas());
  EXPECT_EQ(Empresa().CodEmpresa1, 0);

  // The next start-up opens the databases again: the script had run, its users table is gone,
  // so the next set-up creates the tables again.
  Sitio().Recarga();
  EXPECT_FALSE(ExisteTabla(QStringLiteral("qtv2_tblusuarios")));
  EXPECT_EQ(ExisteTabla(QStringLiteral("core_marca")), MariaDB());
  visto.cancela = false;
  if (MariaDB()) Sitio().Ejecuta(QStringLiteral("DROP TABLE core_marca"));
  CreaTablasCore();
  EXPECT_EQ(visto.creados, 2);
  EXPECT_EQ(ExisteTabla(QStringLiteral("qtv2_tblusuarios")), MariaDB());
}

EN_AMBOS_MOTORES(TablasCoreTest);

struct FilaVersion {
  const char* nombre;
  qint16 version;
  const char* tabla;
  const char* scriptTablas;
  const char* scriptUsuarios;
};

class VersionesCore : public ::testing::TestWithParam<FilaVersion> {};

// Each generation looks for its own users table (found: no window) and names its scripts.
TEST_P(VersionesCore, UsersTableAndScriptsFollowTheGeneration) {
  const FilaVersion& f = GetParam();
  const FicherosCore ficheros = FicherosCorePorVersion(f.version);
  EXPECT_EQ(ficheros.tablaUsuarios, QLatin1String(f.tabla));
  EXPECT_EQ(ficheros.scriptTablas, QLatin1String(f.scriptTablas));
  EXPECT_EQ(ficheros.scriptUsuarios, QLatin1String(f.scriptUsuarios));

  SitioBD sitio(MotorBD::SQLite);
  sitio.Carga();
  ProgresoVisto visto;
  Instala(visto);
  Ajustes().VersionQTL = f.version;
  sitio.Ejecuta(QStringLiteral("CREATE TABLE %1 (usuario VARCHAR(20))").arg(QLatin1String(f.tabla)));
  CreaTablasCore();
  EXPECT_EQ(visto.creados, 0);
  sitio.Ejecuta(QStringLiteral("DROP TABLE %1").arg(QLatin1String(f.tabla)));
  CreaTablasCore();
  EXPECT_EQ(visto.creados, 1);
  Desinstala();
}

INSTANTIATE_TEST_SUITE_P(
    Generaciones, VersionesCore,
    ::testing::Values(FilaVersion{"Version2", 2, "qtv2_tblusuarios", "quiltacore3.dlln", "quiltacore3_usu.dlln"},
                      FilaVersion{"Version1", 1, "qt2tblusuarios", "quiltacore2.dlln", "quiltacore2_usu.dlln"},
                      FilaVersion{"Version0", 0, "tblusuarios", "quiltacore.dlln", "quiltacore_usu.dlln"},
                      FilaVersion{"OtherValue", 7, "tblusuarios", "quiltacore.dlln", "quiltacore_usu.dlln"}),
    [](const ::testing::TestParamInfo<FilaVersion>& i) { return std::string(i.param.nombre); });

// The conversion on a lock database of its own, so that only the test's tables are touched.
class ConversionMariaDB : public ::testing::Test {
 protected:
  void SetUp() override {
    SALTA_SIN_MARIADB();
    base = std::make_unique<BaseMariaDBPrueba>();
    base->Crea();
    sitio = std::make_unique<SitioBD>(MotorBD::MariaDB);
    sitio->Carga();
    Ajustes().BaseMySQL = base->Nombre();
    ASSERT_TRUE(Abre_BD_Hotel_Mdb_MYSQL());
    FijaObservadorSentencias([this](const QString& sql, const QVariantList&) {
      if (sql.startsWith(QStringLiteral("ALTER"))) alteraciones << sql;
    });
  }
  void TearDown() override {
    FijaObservadorSentencias({});
    sitio.reset();
    base.reset();
  }
  void Crea(const char* sql) { sitio->Ejecuta(QString::fromUtf8(sql)); }

  std::unique_ptr<BaseMariaDBPrueba> base;
  std::unique_ptr<SitioBD> sitio;
  QStringList alteraciones;
};

TEST_F(ConversionMariaDB, TablesAndTextColumnsBecomeUtf8Once) {
  Crea("CREATE TABLE `hab core` (nombre VARCHAR(40) NOT NULL DEFAULT 'sin nombre', nota TEXT, codigo CHAR(3), "
       "numero INT) DEFAULT CHARSET=latin1");
  Crea("CREATE TABLE `a``b` (`c``d` VARCHAR(10)) DEFAULT CHARSET=latin1");
  Crea("CREATE TABLE hecha (x VARCHAR(5)) DEFAULT CHARSET=utf8 COLLATE=utf8_unicode_ci");
  Crea("CREATE VIEW vista AS SELECT nombre FROM `hab core`");

  ConvierteColacionUtf8();
  const QStringList esperadas = {
      "ALTER TABLE `a``b` DEFAULT CHARSET=utf8 COLLATE=utf8_unicode_ci ;",
      "ALTER TABLE `hab core` DEFAULT CHARSET=utf8 COLLATE=utf8_unicode_ci ;",
      "ALTER TABLE `a``b` CHANGE COLUMN `c``d` `c``d` varchar(10) CHARACTER SET 'utf8' COLLATE 'utf8_unicode_ci';",
      "ALTER TABLE `hab core` CHANGE COLUMN `nombre` `nombre` varchar(40) CHARACTER SET 'utf8' COLLATE "
      "'utf8_unicode_ci' NOT NULL DEFAULT 'sin nombre';",
      "ALTER TABLE `hab core` CHANGE COLUMN `nota` `nota` text CHARACTER SET 'utf8' COLLATE 'utf8_unicode_ci';",
      "ALTER TABLE `hab core` CHANGE COLUMN `codigo` `codigo` char(3) CHARACTER SET 'utf8' COLLATE "
      "'utf8_unicode_ci';"};
  EXPECT_EQ(alteraciones, esperadas);
  EXPECT_EQ(BaseDatosActual().UltimoErrorNumber(), 0) << BaseDatosActual().UltimoErrorDescription().toStdString();

  const Recordset columnas = BaseDatosActual().OpenRecordset_Error(
      QStringLiteral("SELECT column_name, column_type, collation_name, is_nullable, column_default FROM "
                     "information_schema.columns WHERE table_schema = ? AND table_name = 'hab core' "
                     "ORDER BY ordinal_position"),
      {base->Nombre()});
  QStringList vistas;
  for (Recordset rs = columnas; !rs.Eof(); rs.MoveNext()) {
    QStringList fila;
    for (int i = 0; i < 5; ++i) fila << (rs.Campo(i).isNull() ? QStringLiteral("<null>") : rs.Campo(i).toString());
    vistas << fila.join(u' ');
  }
  EXPECT_EQ(vistas, QStringList({"nombre varchar(40) utf8mb3_unicode_ci NO 'sin nombre'",
                                 "nota text utf8mb3_unicode_ci YES NULL", "codigo char(3) utf8mb3_unicode_ci YES NULL",
                                 "numero int(11) <null> YES NULL"}));

  // Converted tables read back as utf8mb3: nothing is converted a second time.
  alteraciones.clear();
  ConvierteColacionUtf8();
  EXPECT_TRUE(alteraciones.isEmpty()) << alteraciones.join(u'\n').toStdString();
}

// A column whose text utf8 cannot hold keeps its type and its data, even on a connection
// whose mode would replace such text; the failed statement is logged and the next one runs.
TEST_F(ConversionMariaDB, FailedStatementIsLoggedAndTheNextOneRuns) {
  sitio->sitio.Escribe(QStringLiteral("debug.txt"), "");
  Crea("SET SESSION sql_mode = ''");
  Crea("CREATE TABLE a_emoji (t VARCHAR(10)) DEFAULT CHARSET=utf8mb4");
  Crea("INSERT INTO a_emoji VALUES ('\xF0\x9F\x98\x80')");
  Crea("CREATE TABLE b_latin (x VARCHAR(5)) DEFAULT CHARSET=latin1");
  ConvierteColacionUtf8();
  const QString sql = QStringLiteral("SELECT collation_name FROM information_schema.columns WHERE table_schema = ? "
                                     "AND table_name = ?");
  EXPECT_EQ(BaseDatosActual().OpenRecordset_Error(sql, {base->Nombre(), "a_emoji"}).Campo(0).toString(),
            u"utf8mb4_general_ci");
  EXPECT_EQ(BaseDatosActual().OpenRecordset_Error(sql, {base->Nombre(), "b_latin"}).Campo(0).toString(),
            u"utf8mb3_unicode_ci");
  EXPECT_EQ(BaseDatosActual().OpenRecordset_Error(QStringLiteral("SELECT t FROM a_emoji")).Campo(0).toString(),
            QString::fromUtf8("\xF0\x9F\x98\x80"));
  QFile log(FicheroLog());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << FicheroLog().toStdString();
  const QString lineas = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(lineas.contains(QStringLiteral("ALTER TABLE `a_emoji` CHANGE COLUMN `t`"))) << lineas.toStdString();
  EXPECT_EQ(BaseDatosActual().UltimoErrorNumber(), 0);
}

// A FEDERATED table keeps its table character set; its column is still tried (the engine
// refuses the change, which is logged like any failed statement).
TEST_F(ConversionMariaDB, FederatedTableKeepsItsCharsetAndItsColumnsAreStillTried) {
  BaseDatosActual().Execute(QStringLiteral("INSTALL SONAME 'ha_federatedx'"));  // already there on a rerun
  if (BaseDatosActual()
          .OpenRecordset_Error(QStringLiteral("SELECT COUNT(*) FROM information_schema.engines WHERE engine = "
                                              "'FEDERATED' AND support IN ('YES', 'DEFAULT')"))
          .Campo(0)
          .toInt() == 0)
    GTEST_SKIP() << "the server has no FEDERATED engine";
  const ServidorMariaDB& s = base->Servidor();
  Crea("CREATE TABLE destino (x VARCHAR(10)) DEFAULT CHARSET=utf8 COLLATE=utf8_unicode_ci");
  sitio->Ejecuta(QStringLiteral("CREATE TABLE fed (x VARCHAR(10)) ENGINE=FEDERATED DEFAULT CHARSET=latin1 "
                                "CONNECTION='mysql://%1:%2@%3:%4/%5/destino'")
                     .arg(s.usuario, s.password, s.host, s.puerto, base->Nombre()));
  ConvierteColacionUtf8();
  EXPECT_EQ(alteraciones, QStringList({"ALTER TABLE `fed` CHANGE COLUMN `x` `x` varchar(10) CHARACTER SET 'utf8' "
                                       "COLLATE 'utf8_unicode_ci';"}));
  EXPECT_EQ(BaseDatosActual()
                .OpenRecordset_Error(QStringLiteral("SELECT table_collation FROM information_schema.tables WHERE "
                                                    "table_schema = ? AND table_name = 'fed'"),
                                     {base->Nombre()})
                .Campo(0)
                .toString(),
            u"latin1_swedish_ci");
}

// A table of a large site takes the server a long while to rebuild, longer than a request's
// statements may go unanswered; here another session holds the table for a while, which the
// conversion waits out like a rebuild: the table is converted and no statement of it failed.
TEST_F(ConversionMariaDB, AConversionTheServerTakesLongOverIsWaitedFor) {
  Crea("CREATE TABLE vieja (x VARCHAR(5)) DEFAULT CHARSET=latin1");
  sitio->sitio.Escribe(QStringLiteral("debug.txt"), "");
  FijaSilencioServidorMs(1000);
  struct Restaura {
    ~Restaura() { FijaSilencioServidorMs(0); }
  } restaura;
  CierraBD();
  ASSERT_TRUE(Abre_BD_Hotel_Mdb_MYSQL());
  std::promise<bool> tomada;
  std::thread otraSesion([&, servidor = base->Servidor(), nombre = base->Nombre()] {
    bool ok = false;
    {
      QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("OtraSesion"));
      bd.setHostName(servidor.host);
      bd.setPort(servidor.puerto.toInt());
      bd.setUserName(servidor.usuario);
      bd.setPassword(servidor.password);
      bd.setDatabaseName(nombre);
      QSqlQuery q(bd);
      ok = bd.open() && q.exec(QStringLiteral("LOCK TABLES vieja READ"));
      tomada.set_value(ok);
      if (ok) {
        QThread::msleep(3000);
        q.exec(QStringLiteral("UNLOCK TABLES"));
      }
      bd.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("OtraSesion"));
  });
  const bool retenida = tomada.get_future().get();
  CajasGuionizadas cajas;
  if (retenida) ConvierteColacionUtf8();
  otraSesion.join();
  ASSERT_TRUE(retenida);
  EXPECT_TRUE(cajas.mostradas.empty());
  EXPECT_EQ(BaseDatosActual()
                .OpenRecordset_Error(QStringLiteral("SELECT collation_name FROM information_schema.columns WHERE "
                                                    "table_schema = ? AND table_name = 'vieja'"),
                                     {base->Nombre()})
                .Campo(0)
                .toString(),
            u"utf8mb3_unicode_ci");
  QFile log(FicheroLog());
  const QString lineas = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  EXPECT_FALSE(lineas.contains(QStringLiteral("ALTER TABLE"))) << lineas.toStdString();
}

TEST_F(ConversionMariaDB, CatalogueThatDoesNotOpenIsReportedAndNothingChanges) {
  Crea("CREATE TABLE vieja (x VARCHAR(5)) DEFAULT CHARSET=latin1");
  CajasGuionizadas cajas;
  Ajustes().PasswordMySQL = QStringLiteral("not-the-password");
  ConvierteColacionUtf8();
  ASSERT_EQ(cajas.mostradas.size(), 1u);
  EXPECT_TRUE(cajas.mostradas[0].texto.startsWith(QStringLiteral("Error 1045: "))) << cajas.mostradas[0].texto.toStdString();
  EXPECT_EQ(cajas.mostradas[0].estilo, Caja::Critical);
  EXPECT_EQ(cajas.mostradas[0].titulo, u"Error");
  EXPECT_TRUE(alteraciones.isEmpty());
}

// A client that records how it was started, checks that no plain script lies on disk while it
// runs, and hands over to the real client when one is given.
QString ClienteEspia(SitioPrueba& sitio, const QString& carpetaTemporal, const QByteArray& final) {
  const QByteArray d = sitio.Carpeta().toUtf8();
  sitio.Escribe(QStringLiteral("cliente.sh"),
                "#!/bin/sh\nd='" + d + "'\nt='" + carpetaTemporal.toUtf8() +
                    "'\nprintf '%s\\n' \"$@\" > \"$d/args\"\nf=${1#--defaults-extra-file=}\n"
                    "stat -c %a \"$f\" > \"$d/mode\"\ncat \"$f\" > \"$d/opts.txt\"\n"
                    "m=MARCA_EN\ngrep -rl \"${m}_CLARO\" \"$d\" \"$t\" > \"$d/en_claro\" 2>/dev/null\n" +
                    final);
  const QString ruta = sitio.Ruta(QStringLiteral("cliente.sh"));
  QFile::setPermissions(ruta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return ruta;
}

class ScriptCifrado : public ::testing::Test {
 protected:
  void SetUp() override {
    tmpAnterior = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporal.path().toUtf8());
  }
  void TearDown() override {
    FijaClienteMySQL(QString(), 0);
    ReiniciaAjustes();
    qputenv("TMPDIR", tmpAnterior);
  }
  QTemporaryDir temporal;
  QByteArray tmpAnterior;
  const QByteArray script = "CREATE TABLE cifrada (nota VARCHAR(40));\nINSERT INTO cifrada VALUES ('MARCA_EN_CLARO');\n";
};

TEST_F(ScriptCifrado, RunsOnTheServerThroughThePipeWithNoPlainTextOnDisk) {
  SALTA_SIN_MARIADB();
  SitioBD sitio(MotorBD::MariaDB);
  sitio.Carga();
  EscribeCifrado(sitio.sitio, QStringLiteral("prueba.dlln"), script);
  EXPECT_FALSE(sitio.sitio.Lee(QStringLiteral("prueba.dlln")).contains("MARCA"));
  FijaClienteMySQL(ClienteEspia(sitio.sitio, temporal.path(), "exec mysql \"$@\"\n"), 30000);

  ZR_DB& bd = BaseDatosActual();
  bd.ExecuteFileEnc(sitio.sitio.Ruta(QStringLiteral("prueba.dlln")));
  ASSERT_EQ(bd.UltimoErrorNumber(), 0) << bd.UltimoErrorDescription().toStdString();
  EXPECT_EQ(bd.OpenRecordset_Error(QStringLiteral("SELECT nota FROM cifrada")).Campo(0).toString(), u"MARCA_EN_CLARO");
  EXPECT_EQ(sitio.sitio.Lee(QStringLiteral("en_claro")), "");
  EXPECT_EQ(sitio.sitio.Lee(QStringLiteral("mode")).trimmed(), "600");
  const QString args = QString::fromUtf8(sitio.sitio.Lee(QStringLiteral("args")));
  EXPECT_FALSE(args.contains(Ajustes().PasswordMySQL)) << args.toStdString();
  // The options file went with the call.
  EXPECT_TRUE(QDir(temporal.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// As administrator the options file names root with the administrator's password; a file
// that is not enciphered with the installation's key starts no client.
TEST_F(ScriptCifrado, AdministratorPasswordStaysOffTheCommandLineAndForeignFilesAreRefused) {
  SitioPrueba sitio;
  ReiniciaAjustes();
  Ajustes().ServidorMySQL = QStringLiteral("db.example");
  Ajustes().UsuarioMySQL = QStringLiteral("habitalis");
  Ajustes().PasswordMySQL = QStringLiteral("user-secret");
  Ajustes().PasswordRoot = QStringLiteral("root-secret");
  FijaClienteMySQL(ClienteEspia(sitio, temporal.path(), "cat > \"$d/stdin.txt\"\n"), 5000);
  ZR_DB bd;
  bd.TipoBase(QStringLiteral("MYSQL"));
  EscribeCifrado(sitio, QStringLiteral("core.dlln"), script);
  bd.ExecuteFileEnc(sitio.Ruta(QStringLiteral("core.dlln")), QVariant(), true);
  ASSERT_EQ(bd.UltimoErrorNumber(), 0) << bd.UltimoErrorDescription().toStdString();
  EXPECT_EQ(sitio.Lee(QStringLiteral("stdin.txt")), script);
  const QString args = QString::fromUtf8(sitio.Lee(QStringLiteral("args")));
  EXPECT_FALSE(args.contains(QStringLiteral("secret"))) << args.toStdString();
  const QString opciones = QString::fromUtf8(sitio.Lee(QStringLiteral("opts.txt")));
  EXPECT_TRUE(opciones.contains(QStringLiteral("user=\"root\"")));
  EXPECT_TRUE(opciones.contains(QStringLiteral("password=\"root-secret\"")));

  // Two encipherments of one script differ (a fresh chaining value each time).
  EXPECT_NE(CifraScript(script), CifraScript(script));
  QFile::remove(sitio.Ruta(QStringLiteral("args")));
  sitio.Escribe(QStringLiteral("plano.dlln"), script);
  const QByteArray cifrado = CifraScript(script);
  FijaSecreto(sitio, QStringLiteral("ClaveScriptsCore"), QStringLiteral("00112233445566778899aabbccddeeff"));
  sitio.Escribe(QStringLiteral("otra_clave.dlln"), cifrado);
  for (const char* fichero : {"plano.dlln", "otra_clave.dlln", "no_existe.dlln"}) {
    bd.ExecuteFileEnc(sitio.Ruta(QLatin1String(fichero)), QVariant(), true);
    EXPECT_NE(bd.UltimoErrorNumber(), 0) << fichero;
  }
  EXPECT_FALSE(QFile::exists(sitio.Ruta(QStringLiteral("args"))));
}

// An installer enciphers a script with the openssl command line, as the README shows: the
// chaining value first, then AES-128-CBC with the site's key.
TEST_F(ScriptCifrado, AScriptEncipheredWithTheOpensslCommandLineDeciphers) {
  if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) GTEST_SKIP() << "no openssl";
  SitioPrueba sitio;
  const QString clave = QStringLiteral("00112233445566778899aabbccddeeff");
  FijaSecreto(sitio, QStringLiteral("ClaveScriptsCore"), clave);
  sitio.Escribe(QStringLiteral("core.sql"), script);
  QProcess p;
  p.setWorkingDirectory(sitio.Carpeta());
  p.start(QStringLiteral("bash"),
          {QStringLiteral("-c"),
           QStringLiteral("iv=$(openssl rand -hex 16); { printf \"$(echo \"$iv\" | sed 's/../\\\\x&/g')\"; "
                          "openssl enc -aes-128-cbc -K \"$1\" -iv \"$iv\" -in core.sql; } > core.dlln"),
           QStringLiteral("cifra"), clave});
  ASSERT_TRUE(p.waitForFinished(30000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const QByteArray cifrado = sitio.Lee(QStringLiteral("core.dlln"));
  EXPECT_EQ(cifrado.size(), 16 + (script.size() / 16 + 1) * 16);
  EXPECT_EQ(DescifraScript(cifrado), script);
}

// The file database has no script client: nothing runs, nothing fails.
TEST_F(ScriptCifrado, FileDatabaseRunsNoScript) {
  SitioPrueba sitio;
  FijaClienteMySQL(ClienteEspia(sitio, temporal.path(), ""), 5000);
  ZR_DB bd;
  EscribeCifrado(sitio, QStringLiteral("core.dlln"), script);
  bd.ExecuteFileEnc(sitio.Ruta(QStringLiteral("core.dlln")), QVariant(), true);
  EXPECT_EQ(bd.UltimoErrorNumber(), 0);
  EXPECT_FALSE(QFile::exists(sitio.Ruta(QStringLiteral("args"))));
}

TEST(ProgresoCoreVentana, ShowsTheTextsBlocksOtherWindowsAndItsButtonCancels) {
  ProgresoCoreVentana v;
  v.CargaValoresFormulario(QStringLiteral("Creating tables"), QStringLiteral("Initial creation of core tables, please wait..."),
                           QStringLiteral("Cancel"));
  v.CargaValoresBarra(1, 2);
  EXPECT_FALSE(v.Visible());
  v.Show(1);
  EXPECT_TRUE(v.Visible());
  EXPECT_EQ(v.windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(v.windowTitle(), u"Creating tables");
  EXPECT_EQ(v.Texto()->text(), u"Initial creation of core tables, please wait...");
  EXPECT_EQ(v.Boton()->text(), u"Cancel");
  v.BarraVal(2);
  EXPECT_EQ(v.Barra()->value(), 2);
  EXPECT_FALSE(v.Cancelado());
  v.Boton()->click();
  EXPECT_TRUE(v.Cancelado());

  // Without a screen (the tests run offscreen) nobody can press the button.
  const std::unique_ptr<ProgresoCore> sinPantalla = CreaProgresoCore();
  EXPECT_NE(dynamic_cast<ProgresoCoreSinVentana*>(sinPantalla.get()), nullptr);
}

// The library in a host process of its own, on a site of the newest service generation
// whose company was pushed before: the library's set-up still starts with the core tables,
// which the file database never finds, so the company is marked to be pushed again; the
// request then fails on the absent service and the host carries on to its next command.
TEST(TablasCoreLibreria, TheLibraryLooksForTheCoreTablesBeforeTheCompanySetUp) {
  SitioPrueba sitio(QStringLiteral("InterZRtmp"));
  CreaSitioDemo(sitio.Carpeta());
  const QString compilacion = qEnvironmentVariable("HAB_BINARY_DIR");
  const QString biblioteca = sitio.Ruta(QStringLiteral("libInterZRtmp.so"));
  ASSERT_TRUE(QFile::copy(compilacion + QStringLiteral("/comlibrary/libInterZRtmp.so"), biblioteca));
  const auto sql = [&](const QString& sentencia) -> QString {
    QString valor;
    {
      QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tablascore"));
      bd.setDatabaseName(sitio.Ruta(QStringLiteral("hotel.mdb")));
      EXPECT_TRUE(bd.open());
      QSqlQuery q(bd);
      EXPECT_TRUE(q.exec(sentencia)) << sentencia.toStdString();
      if (q.next()) valor = q.value(0).toString();
      bd.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tablascore"));
    return valor;
  };
  sql(QStringLiteral("UPDATE cfg SET sistemaquilta = 1, quiltaip = '127.0.0.1', quiltapuerto = 9, quiltatimeout = 1, "
                     "versionqtl = 2"));
  sql(QStringLiteral("UPDATE cfg_quilta SET codemp1 = '255', codemp2 = 0, actualizado_core = 1"));

  QTemporaryDir registro;
  const auto host = [&](const QStringList& argumentos) {
    QProcess p;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("INTERZR_REGISTRO"), registro.path());
    p.setProcessEnvironment(entorno);
    p.start(compilacion + QStringLiteral("/comlibrary/InterZRhost"), argumentos);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    return QString::fromUtf8(p.readAllStandardOutput());
  };
  host({QStringLiteral("register"), biblioteca});
  const QString hoy = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
  const QString manana = QDate::currentDate().addDays(1).toString(QStringLiteral("yyyyMMdd"));
  const QStringList guest = {QStringLiteral("guest"), QStringLiteral("101"), hoy,     QStringLiteral("1400"),
                             manana,                  QStringLiteral("1200")};
  const QString salida = host(guest + guest);
  EXPECT_EQ(salida.count(QStringLiteral("guest status=")), 2) << salida.toStdString();
  EXPECT_FALSE(salida.contains(QStringLiteral("guest status=0 "))) << salida.toStdString();
  EXPECT_EQ(sql(QStringLiteral("SELECT actualizado_core FROM cfg_quilta WHERE codigo = 1")), u"0");
}

}  // namespace
