// End-to-end: the exit status of a failed start tells a service manager whether a new start
// may help, and a missing secrets.xml is named; the unit's restart policy follows the statuses.

#include "lockdb/SitioDemo.h"
#include "pmslink/Principal.h"
#include "shared/OpcionesPrograma.h"
#include "tests/support/MariaDBPrueba.h"
#include "tests/support/ProgramaIFC.h"
#include "tests/support/SitioPrueba.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

void EscribeSecretos(const QString& carpeta, const QByteArray& contenido) {
  QFile f(carpeta + QStringLiteral("/secrets.xml"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(contenido);
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A server that refuses the account or its database refuses it at every new start, and so
// does one asked with the delivered password because the site's secrets.xml is missing: the
// program ends with 78 and says which, the missing file first. A server that does not
// answer may come back: 1.
TEST(ArranqueFallido, LoQueMariaDBRechazaEsperaAUnaPersonaYUnServidorAusenteNo) {
  SALTA_SIN_MARIADB();
  ProgramaIFC programa(QStringLiteral("site"));
  if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  // The scrambled password the demo writes is made with the test's own secrets.
  SitioPrueba secretos;
  BaseMariaDBPrueba base;
  const ServidorMariaDB& s = base.Servidor();
  const QString carpeta = QFileInfo(programa.Carpeta()).canonicalFilePath();
  CreaSitioDemo(carpeta, BaseDemoMySQL{s.host, s.puerto, s.usuario, s.password, base.Nombre()});
  ASSERT_TRUE(base.Ejecuta(QStringLiteral("UPDATE `%1`.cfg SET puerto_socket = %2").arg(base.Nombre()).arg(programa.Puerto())));
  quint16 cerrado = 0;
  {
    QTcpServer nadie;
    ASSERT_TRUE(nadie.listen(QHostAddress::LocalHost, 0));
    cerrado = nadie.serverPort();
  }
  const QString lugar = QStringLiteral("MariaDB at %1:%2: ").arg(s.host, s.puerto);
  const QByteArray suyo = "<Habitalis>\n    <MySQL_Password>" + s.password.toUtf8() + "</MySQL_Password>\n</Habitalis>\n";

  const struct {
    const char* nombre;
    QString base;
    QString puerto;
    std::optional<QByteArray> secretos;  // none: no secrets.xml
    int estado;
    QString mensaje;  // the start of the line after "<program>: cannot start: "
  } casos[] = {
      {"a wrong password", base.Nombre(), s.puerto,
       QByteArray("<Habitalis>\n    <MySQL_Password>not-the-password</MySQL_Password>\n</Habitalis>\n"), 78,
       lugar + "Access denied for user '" + s.usuario + "'@"},
      {"a database the server does not know", QStringLiteral("no_such_db_%1").arg(QCoreApplication::applicationPid()),
       s.puerto, suyo, 78, lugar + "Unknown database 'no_such_db_"},
      {"no secrets.xml, so the delivered password", base.Nombre(), s.puerto, std::nullopt, 78,
       carpeta + "/secrets.xml not found: on this MariaDB site it holds the database password (and the site's card "
                 "keys); put the site's own back (with the delivered defaults: " +
           lugar + "Access denied for user '" + s.usuario + "'@"},
      {"a server that does not answer", base.Nombre(), QString::number(cerrado), suyo, 1,
       QStringLiteral("MariaDB at %1:%2: connection refused (").arg(s.host).arg(cerrado)},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    ASSERT_TRUE(programa.FijaAjuste(QStringLiteral("Database"), caso.base));
    ASSERT_TRUE(programa.FijaAjuste(QStringLiteral("Port"), caso.puerto));
    // An empty Password takes the one of secrets.xml.
    ASSERT_TRUE(programa.FijaAjuste(QStringLiteral("Password"), QString()));
    QFile::remove(carpeta + QStringLiteral("/secrets.xml"));
    if (caso.secretos) EscribeSecretos(carpeta, *caso.secretos);

    ASSERT_TRUE(programa.Arranca());
    EXPECT_EQ(programa.EsperaFin(), caso.estado) << programa.Salida().toStdString();
    const QString esperado = ProgramaIFC::NombreCopia() + QStringLiteral(": cannot start: ") + caso.mensaje;
    EXPECT_TRUE(programa.Salida().startsWith(esperado))
        << "expected: " << esperado.toStdString() << "\nprinted: " << programa.Salida().toStdString();
    EXPECT_EQ(programa.Salida().trimmed().count(u'\n'), 0) << "one line only: " << programa.Salida().toStdString();
    // A failed start writes no file, a new secrets.xml of defaults least of all.
    EXPECT_EQ(QFileInfo::exists(carpeta + QStringLiteral("/secrets.xml")), caso.secretos.has_value());
  }
}

// A start that makes secrets.xml writes cards with the delivered card keys: it says so, once;
// a start that finds the file (even one that lacks keys, which it then adds) says nothing.
TEST(ArranqueLogrado, UnSecretsXmlNuevoDiceQueLasClavesSonLasDeFabrica) {
  ProgramaIFC programa(QStringLiteral("site"));
  if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  const QString ruta = QFileInfo(programa.Carpeta()).canonicalFilePath() + QStringLiteral("/secrets.xml");
  ASSERT_FALSE(QFileInfo::exists(ruta));
  const QString aviso = ProgramaIFC::NombreCopia() + QStringLiteral(": warning: ") + ruta +
                        QStringLiteral(" did not exist: made it with the delivered defaults, so cards are written with "
                                       "the delivered card keys;");

  ASSERT_TRUE(programa.Arranca());
  ASSERT_TRUE(programa.EsperaEscuchando()) << programa.Salida().toStdString();
  EXPECT_EQ(programa.Salida().count(aviso), 1) << programa.Salida().toStdString();
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
  EXPECT_TRUE(QFileInfo::exists(ruta));

  for (const bool incompleto : {false, true}) {
    SCOPED_TRACE(incompleto ? "a secrets.xml without its keys" : "the secrets.xml it made");
    if (incompleto) EscribeSecretos(programa.Carpeta(), "<Habitalis/>\n");
    ASSERT_TRUE(programa.Arranca());
    ASSERT_TRUE(programa.EsperaEscuchando()) << programa.Salida().toStdString();
    EXPECT_FALSE(programa.Salida().contains(u"secrets.xml")) << programa.Salida().toStdString();
    EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
  }
}

// systemd restarts the interface program on every status but those it is told to leave: they
// are exactly the program's statuses that a new start meets again.
TEST(UnidadSystemd, NoReintentaLoQueSoloUnaPersonaArregla) {
  QFile unidad(qEnvironmentVariable("HAB_SOURCE_DIR") + QStringLiteral("/dist/systemd/habitalis-ifc.service"));
  ASSERT_TRUE(unidad.open(QIODevice::ReadOnly)) << unidad.fileName().toStdString();
  QSet<int> sinReintento;
  bool enFallo = false;
  for (const QByteArray& linea : unidad.readAll().split('\n')) {
    if (linea.trimmed() == "Restart=on-failure") enFallo = true;
    if (!linea.startsWith("RestartPreventExitStatus=")) continue;
    for (const QByteArray& n : linea.mid(linea.indexOf('=') + 1).simplified().split(' ')) sinReintento.insert(n.toInt());
  }
  EXPECT_TRUE(enFallo);
  EXPECT_EQ(sinReintento, (QSet<int>{CodigoSalida::YaEnMarcha, kSalidaUso, CodigoSalida::RequierePersona}));
  for (const int vuelve : {CodigoSalida::SinBaseDatos, CodigoSalida::SinEscucha, CodigoSalida::Fallo})
    EXPECT_FALSE(sinReintento.contains(vuelve)) << vuelve;
}

}  // namespace
