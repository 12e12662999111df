#include "lockdb/ClienteMySQL.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Recordset.h"
#include "lockdb/ZR_DB.h"
#include "shared/RtError.h"
#include "tests/support/SitioPrueba.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The mysql client replaced by a script that records how it was started.
class ClienteFalso : public ::testing::Test {
 protected:
  void SetUp() override {
    ReiniciaAjustes();
    Ajustes().ServidorMySQL = "db.example";
    Ajustes().PuertoMySQL = "3312";
    Ajustes().BaseMySQL = "habitalis";
    Ajustes().UsuarioMySQL = "habitalis";
    // The quotes make the escaping visible: the options file must hold password="pw \"with\"
    // quotes", or the value would end at the inner quote.
    Ajustes().PasswordMySQL = "pw \"with\" quotes";
    Ajustes().PasswordRoot = "root-secret";
    sitio.Escribe("script.sql", "SELECT 1;\n");
  }
  void TearDown() override {
    // The client and its limit are set outside the fixture object, so they would carry over into
    // the next test.
    FijaClienteMySQL(QString(), 0);
    ReiniciaAjustes();
  }
  // Writes an executable shell script and returns its path. The script starts by setting d to the
  // site's folder, so a body can leave files there for sitio.Lee to pick up.
  QString Cliente(const QByteArray& cuerpo) {
    const QString ruta = sitio.Ruta("cliente.sh");
    sitio.Escribe("cliente.sh", "#!/bin/sh\nd='" + sitio.Carpeta().toUtf8() + "'\n" + cuerpo);
    QFile::setPermissions(ruta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return ruta;
  }
  SitioPrueba sitio;
};

struct CasoCliente {
  const char* nombre;
  const char* servidor;
  const char* puerto;
  bool comoRoot;
  const char* destino;  // the arguments between --batch and --database, one a line
  // Expected start of the options file after its [client] line. It is compared as a prefix, so the
  // localhost cases can stop at the user.
  const char* opciones;
};

const CasoCliente kCasosCliente[] = {
    {"ANamedServerAndItsPortOverTcp", "db.example", "3312", false,
     "--host=db.example\n--port=3312\n--protocol=TCP\n", "user=\"habitalis\"\npassword=\"pw \\\"with\\\" quotes\"\n"},
    {"LocalhostWithAPortIsLoopbackOverTcp", "localhost", "3312", false,
     "--host=127.0.0.1\n--port=3312\n--protocol=TCP\n", "user=\"habitalis\"\n"},
    {"LocalhostWithoutAPortIsTheClientsDefault", "localhost", "", false, "--host=localhost\n", "user=\"habitalis\"\n"},
    {"AsRootTheRootAccountAndItsPassword", "db.example", "3312", true,
     "--host=db.example\n--port=3312\n--protocol=TCP\n", "user=\"root\"\npassword=\"root-secret\"\n"},
};

// The password never on the command line; the server, port and protocol there, as the
// program's own connections take them.
TEST_F(ClienteFalso, TheClientIsStartedWithTheSitesServerAndAPrivateOptionsFile) {
  // Taking the options file from $1 relies on --defaults-extra-file being the first argument. Its
  // mode and contents are copied while the client is still running.
  FijaClienteMySQL(Cliente("printf '%s\\n' \"$@\" > \"$d/args\"\nf=${1#--defaults-extra-file=}\n"
                           "stat -c %a \"$f\" > \"$d/mode\"\ncat \"$f\" > \"$d/opts\"\ncat > \"$d/stdin\"\n"),
                   5000);
  for (const CasoCliente& c : kCasosCliente) {
    SCOPED_TRACE(c.nombre);
    Ajustes().ServidorMySQL = c.servidor;
    Ajustes().PuertoMySQL = c.puerto;
    ASSERT_NO_THROW(CorreScriptMySQL(sitio.Ruta("script.sql"), c.comoRoot, "prueba"));
    const QString args = QString::fromUtf8(sitio.Lee("args"));
    EXPECT_TRUE(args.contains("\n--batch\n" + QLatin1String(c.destino) + "--database=habitalis\n")) << args.toStdString();
    // These fragments occur in the two passwords, "pw" in the site's and "secret" in root's, so
    // one check covers both accounts.
    EXPECT_FALSE(args.contains("pw") || args.contains("secret")) << args.toStdString();
    EXPECT_EQ(sitio.Lee("mode").trimmed(), "600");
    const QString opts = QString::fromUtf8(sitio.Lee("opts"));
    EXPECT_TRUE(opts.startsWith("[client]\n" + QLatin1String(c.opciones))) << opts.toStdString();
    EXPECT_EQ(sitio.Lee("stdin"), "SELECT 1;\n");
  }
}

TEST_F(ClienteFalso, FailuresRaiseWithTheirReason) {
  struct Caso {
    const char* nombre;
    QByteArray cuerpo;
    int limiteMs;
    const char* fichero;
    int numero;
    const char* texto;
  } casos[] = {
      {"NoSuchScript", "exit 0\n", 5000, "missing.sql", 53, "File not found: "},
      {"TheClientFails", "echo 'ERROR 1064 near x' >&2\nexit 1\n", 5000, "script.sql", ErroresBD::ProgramaExterno,
       "(TCP db.example:3312) ended with status 1: ERROR 1064 near x"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    FijaClienteMySQL(Cliente(c.cuerpo), c.limiteMs);
    try {
      CorreScriptMySQL(sitio.Ruta(c.fichero), false, "prueba");
      // Reached only when nothing was thrown; without it, a run that wrongly succeeds would pass
      // unnoticed.
      ADD_FAILURE() << "no error raised";
    } catch (const RtError& e) {
      EXPECT_EQ(e.Numero, c.numero);
      EXPECT_TRUE(e.Descripcion.contains(QLatin1String(c.texto))) << e.Descripcion.toStdString();
      EXPECT_EQ(e.Origen, "prueba");
    }
  }
}

TEST_F(ClienteFalso, AClientThatDoesNotFinishIsStoppedAndReported) {
  // Five seconds of sleep against a 300 ms limit, so the limit ends the run, and its value must
  // appear in the error text.
  FijaClienteMySQL(Cliente("sleep 5\n"), 300);
  ZR_DB bd;
  bd.TipoBase("MYSQL");
  bd.ExecuteFile(sitio.Ruta("script.sql"));
  EXPECT_EQ(bd.UltimoErrorNumber(), ErroresBD::ProgramaExterno);
  EXPECT_TRUE(bd.UltimoErrorDescription().contains("300 ms"));
}

TEST_F(ClienteFalso, TheFileDatabaseRunsNoScript) {
  FijaClienteMySQL(Cliente("touch \"$d/ran\"\n"), 5000);
  // No TipoBase call here: a new ZR_DB is of the file kind, for which ExecuteFile reports no error
  // and starts no client, so the marker file never appears.
  ZR_DB bd;
  bd.ExecuteFile(sitio.Ruta("script.sql"));
  EXPECT_EQ(bd.UltimoErrorNumber(), 0);
  EXPECT_FALSE(QFile::exists(sitio.Ruta("ran")));
}

}  // namespace
