/*
 * Builds a demo site in a folder: two SQLite files filled from SQL sources, a server database when
 * a server is named, and a cfg.xml that selects between file and server. CreaSitioDemo calls the
 * other builders in that order and touches cfg.xml last, so a database step that throws leaves an
 * existing configuration as it was. Each database is built over its own named connection, closed
 * and unregistered once the sources have run.
 */
#include "lockdb/SitioDemo.h"

#include "lockdb/EsquemaBD.h"
#include "lockdb/TextoConexionMySQL.h"
#include "shared/CfgXml.h"
#include "shared/CrypDecryp.h"
#include "shared/RtError.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace {

const QString kOrigen = QStringLiteral("CreaSitioDemo");

// Gives SitioDemo_1, SitioDemo_2 and so on. Qt replaces a connection registered again under the
// same name, so a repeated name would cut off a build still using it; the atomic counter keeps
// names apart across threads.
QString NombreConexion() {
  static std::atomic<int> n{0};
  return QStringLiteral("SitioDemo_%1").arg(++n);
}

// Keeps the engine's own number when it has one: native code "1045" gives 1045, while an empty,
// non-numeric or "0" code becomes ErrorInterno.
RtError FalloBD(const QSqlError& e) {
  bool ok = false;
  const int numero = e.nativeErrorCode().toInt(&ok);
  return RtError(ok && numero != 0 ? numero : Errores::ErrorInterno, e.text(), kOrigen);
}

// A fresh SQLite file, readable by its owner only, holding the given sources.
void CreaFicheroSQLite(const QString& fichero, std::initializer_list<const char*> fuentes) {
  // An earlier demo's tables would otherwise still be there when the sources run.
  QFile::remove(fichero);
  const QString nombre = NombreConexion();
  {
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
    bd.setDatabaseName(fichero);
    if (!bd.open()) throw FalloBD(bd.lastError());
    try {
      for (const char* f : fuentes) EjecutaFuente(bd, QString::fromLatin1(f), MotorBD::SQLite);
    } catch (...) {
      bd.close();
      throw;
    }
    bd.close();
  }
  // bd is out of scope by now: Qt complains when a connection is removed while a QSqlDatabase
  // still refers to it, hence the inner block.
  QSqlDatabase::removeDatabase(nombre);
  QFile::setPermissions(fichero, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace

void CreaBaseDemoSQLite(const QString& fichero) {
  // The order matters: the seed needs the tables that the schema creates.
  CreaFicheroSQLite(fichero, {FuenteSql::Esquema, FuenteSql::Demo});
}

void CreaIdiomasDemo(const QString& fichero) {
  CreaFicheroSQLite(fichero, {FuenteSql::EsquemaIdiomas, FuenteSql::TextosIdiomas});
}

void CreaBaseDemoMySQL(const BaseDemoMySQL& mysql) {
  // The name goes into CREATE DATABASE, where no parameter can stand.
  static const QRegularExpression nombreValido(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
  // A backtick in the name would end the quoting used below; an empty name is refused as well,
  // before any connection is made.
  if (!nombreValido.match(mysql.base).hasMatch())
    throw RtError(Errores::LlamadaNoValida, QStringLiteral("Invalid database name: ") + mysql.base, kOrigen);
  const QString nombre = NombreConexion();
  {
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), nombre);
    const DestinoMySQL destino = DestinoConexionMySQL(mysql.servidor, mysql.puerto);
    bd.setHostName(destino.host);
    // Port "3312" is set as 3312; with an empty or invalid one nothing is set and the client uses
    // its default.
    if (destino.Tcp()) bd.setPort(destino.puerto);
    bd.setUserName(mysql.usuario);
    bd.setPassword(mysql.password);
    bd.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5"));
    if (!bd.open()) {
      const RtError e = FalloBD(bd.lastError());
      // Keeps the number and adds the address really tried, which may differ from the server in
      // the settings.
      throw RtError(e.Numero, e.Descripcion + QStringLiteral("; tried ") + destino.Describe(), kOrigen);
    }
    QSqlQuery q(bd);
    const QString cita = u'`' + mysql.base + u'`';
    // The connection was opened without a database because this one may not exist yet; USE selects
    // it for the sources that follow. The chain stops at the first failure, so lastError belongs
    // to that statement. DROP discards everything in a database of the same name.
    if (!q.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + cita) ||
        !q.exec(QStringLiteral("CREATE DATABASE ") + cita + QStringLiteral(" CHARACTER SET utf8mb4")) ||
        !q.exec(QStringLiteral("USE ") + cita)) {
      const RtError e = FalloBD(q.lastError());
      bd.close();
      throw e;
    }
    try {
      EjecutaFuente(bd, QString::fromLatin1(FuenteSql::Esquema), MotorBD::MariaDB);
      EjecutaFuente(bd, QString::fromLatin1(FuenteSql::Demo), MotorBD::MariaDB);
    } catch (...) {
      bd.close();
      throw;
    }
    bd.close();
  }
  QSqlDatabase::removeDatabase(nombre);
}

void CreaSitioDemo(const QString& carpeta, const BaseDemoMySQL& mysql, int tipoGrabador) {
  // The demo offers the encoders that need no vendor device: the image and the PC/SC reader.
  if (tipoGrabador != 16 && tipoGrabador != 17)
    throw RtError(5, QStringLiteral("The demo site takes encoder type 16 or 17, not %1").arg(tipoGrabador), kOrigen);
  QDir dir(carpeta);
  // Creates the folder itself with any missing parents, and succeeds when it already exists.
  if (!dir.mkpath(QStringLiteral(".")))
    throw RtError(75, QStringLiteral("Cannot create the folder ") + carpeta, kOrigen);
  const QString raiz = dir.absolutePath() + u'/';

  CreaBaseDemoSQLite(raiz + QStringLiteral("hotel.mdb"));
  CreaIdiomasDemo(raiz + QStringLiteral("LANG.GLF"));
  // The server name alone decides the mode; the port, user and password are not looked at when it
  // is empty.
  const bool enServidor = !mysql.servidor.isEmpty();
  if (enServidor) CreaBaseDemoMySQL(mysql);

  const QString cfg = raiz + QStringLiteral("cfg.xml");
  QFile::remove(cfg);
  DocumentoXml doc;
  CfgXml_CreaPorDefecto(doc, cfg);
  CfgXml_Escribir(doc, QStringLiteral("DBmode"), enServidor ? QStringLiteral("1") : QStringLiteral("0"));
  if (enServidor) {
    CfgXml_Escribir(doc, QStringLiteral("Server"), mysql.servidor);
    CfgXml_Escribir(doc, QStringLiteral("Port"), mysql.puerto);
    CfgXml_Escribir(doc, QStringLiteral("Database"), mysql.base);
    CfgXml_Escribir(doc, QStringLiteral("User"), mysql.usuario);
    // Stored as Encriptar returns it, unlike the other settings, which are written as given.
    CfgXml_Escribir(doc, QStringLiteral("Password"), Encriptar(mysql.password));
  }
  // The program folder, whatever it is called: the site still works once moved.
  CfgXml_Escribir(doc, QStringLiteral("DBpath"), QStringLiteral("."));
  CfgXml_Escribir(doc, QStringLiteral("Encoder1"), QString::number(tipoGrabador));
  CfgXml_Escribir(doc, QStringLiteral("EncoderPort1"), QStringLiteral("0"));
  CfgXml_Guardar(doc, cfg);
  QFile::setPermissions(cfg, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
