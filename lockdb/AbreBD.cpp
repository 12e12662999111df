#include "lockdb/AbreBD.h"

#include "lockdb/AjustesSitio.h"
#include "lockdb/ZR_DB.h"
#include "shared/CajaMensaje.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdlib>
#include <memory>

namespace {

const QString kConexionIdiomas = QStringLiteral("BDIdiomas");

struct EstadoBD {
  std::unique_ptr<ZR_DB> baseDatos;
  // The server settings the open MySQL database was opened with.
  QString conexionMySQL;
  bool libreria = false;
  std::function<void()> salida;
};

EstadoBD& Estado_() {
  static EstadoBD estado;
  return estado;
}

}  // namespace

ZR_DB* BaseDatos() { return Estado_().baseDatos.get(); }

ZR_DB& BaseDatosActual() {
  if (!Estado_().baseDatos) throw ErrorEstandar(Errores::ObjetoNoFijado, QStringLiteral("BaseDatos"));
  return *Estado_().baseDatos;
}

void FijaModoLibreria(bool libreria) { Estado_().libreria = libreria; }
bool ModoLibreria() { return Estado_().libreria; }
void FijaSalidaInmediata(std::function<void()> salida) { Estado_().salida = std::move(salida); }

bool Abre_BD_Hotel_Mdb_MYSQL(bool Exclusivo) {
  const AjustesSitio& a = Ajustes();
  const bool mysql = ModoMySQL();
  if (!mysql && !QFileInfo(a.FicheroBD).isFile()) {
    const QString texto = QStringLiteral("Database not found: ") + a.FicheroBD;
    GrabaError(QStringLiteral("Abre_BD_Hotel_Mdb_MYSQL"), texto);
    if (Estado_().libreria) return false;
    Mensaje(texto, Caja::Critical, QStringLiteral("Error"));
    if (Estado_().salida) {
      Estado_().salida();
    } else {
      std::exit(1);
    }
    return false;
  }
  try {
    const QString conexion =
        mysql ? TextoConexionMySQL(a.ServidorMySQL, a.PuertoMySQL, a.BaseMySQL, a.UsuarioMySQL, a.PasswordMySQL) : QString();
    // Every card operation opens the database: a server named by the same settings keeps
    // its connections (opening them costs more round trips than the whole operation),
    // checked first, and the settings rows are read afresh.
    ZR_DB* abierta = Estado_().baseDatos.get();
    if (mysql && abierta && abierta->Motor() == MotorBD::MariaDB && abierta->Abierta() &&
        Estado_().conexionMySQL == conexion && abierta->CompruebaConexiones()) {
      abierta->OlvidaConservadas();
      return true;
    }
    Estado_().baseDatos.reset();
    Estado_().conexionMySQL = conexion;
    Estado_().baseDatos = std::make_unique<ZR_DB>();
    ZR_DB& bd = *Estado_().baseDatos;
    if (mysql) {
      bd.TipoBase(QStringLiteral("MYSQL"));
      bd.OpenDatabase(QString(), true, false, conexion);
    } else {
      bd.TipoBase(QStringLiteral("ACCESS"));
      bd.OpenDatabase(a.FicheroBD, Exclusivo, false, QString());
    }
    if (bd.UltimoErrorNumber() != 0) return false;
    bd.ConectaADO();
    return true;
  } catch (...) {
    GrabaError(QStringLiteral("Abre_BD_Hotel_Mdb_MYSQL"), CapturaError());
    CierraBD();
    return false;
  }
}

void CierraBD() {
  try {
    if (Estado_().baseDatos) Estado_().baseDatos->CloseDB();
  } catch (...) {
  }
  Estado_().baseDatos.reset();
}

QSqlDatabase BDIdiomas() {
  return QSqlDatabase::contains(kConexionIdiomas) ? QSqlDatabase::database(kConexionIdiomas, false) : QSqlDatabase();
}

bool HayBDIdiomas() {
  const QSqlDatabase bd = BDIdiomas();
  return bd.isValid() && bd.isOpen();
}

void CierraBDIdiomas() {
  {
    QSqlDatabase bd = BDIdiomas();
    if (bd.isValid()) bd.close();
  }
  if (QSqlDatabase::contains(kConexionIdiomas)) QSqlDatabase::removeDatabase(kConexionIdiomas);
}

void AbreBDIdiomas() {
  CierraBDIdiomas();
  const QString ruta = RutaFicheroApp(QStringLiteral("LANG.GLF"));
  if (!QFileInfo::exists(ruta)) {
    const QString antigua = RutaFicheroApp(QStringLiteral("LANG.BTV"));
    if (!QFile::rename(antigua, ruta))
      throw RtError(53, QStringLiteral("File not found: ") + antigua, QStringLiteral("AbreBDIdiomas"));
  }
  QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConexionIdiomas);
  bd.setDatabaseName(ruta);
  bd.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
  QString fallo;
  if (!bd.open()) {
    fallo = bd.lastError().text();
  } else {
    // A file that is not a database opens; its first read fails.
    QSqlQuery q(bd);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) fallo = q.lastError().text();
  }
  if (!fallo.isEmpty()) {
    GrabaError(QStringLiteral("AbreBDIdiomas"), RtError(ErroresBD::Reservado, fallo, QStringLiteral("AbreBDIdiomas")),
               ruta);
    bd = QSqlDatabase();
    CierraBDIdiomas();
  }
}

void Cambia_Clave_BD(const QString& ruta, const QString& actual, const QString& anterior) {
  (void)ruta;
  (void)actual;
  (void)anterior;
}
