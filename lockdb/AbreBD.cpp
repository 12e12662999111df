#include "lockdb/AbreBD.h"

#include "lockdb/AjustesSitio.h"
#include "lockdb/Idiomas.h"
#include "lockdb/MotivoBD.h"
#include "lockdb/SentenciasCompiladas.h"
#include "lockdb/ZR_DB.h"
#include "platform/PruebaEscritura.h"
#include "shared/Apartamento.h"
#include "shared/CajaMensaje.h"
#include "shared/CarpetaPrograma.h"
#include "shared/EscrituraFicheros.h"
#include "shared/HuellaFichero.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include <sys/stat.h>

namespace {


struct EstadoBD {
  std::unique_ptr<ZR_DB> baseDatos;
  // What the open database was opened on: the MySQL connect text, or the file's path and
  // identity (device and inode: a file replaced under the same name is another database).
  QString conexionMySQL;
  QString fichero;
  std::optional<std::pair<quint64, quint64>> identidad;
  bool libreria = false;
  std::function<void(const QString&)> salida;
  QString motivoFallo;
  bool sinRemedio = false;
  QString motivoIdiomas;
  // The translations database's connection name: one name per apartment, since a connection
  // serves only the thread that opened it.
  QString conexionIdiomas;
  // The file the open translations database was opened on, in the state it had then, and
  // a number that changes at every opening (what was read from an earlier one is stale).
  QString rutaIdiomas;
  std::optional<HuellaFichero> huellaIdiomas;
  quint64 aperturaIdiomas = 0;
  // The engine's count of changes that other connections made to the open file (an edit in
  // place within the file system's timestamp granularity), and the value seen at opening.
  std::unique_ptr<QSqlQuery> versionIdiomas;
  std::optional<qint64> versionVista;

  EstadoBD() = default;
  EstadoBD(const EstadoBD&) = delete;
  EstadoBD& operator=(const EstadoBD&) = delete;
  // A host thread that ends takes its connections with it; a program's one copy lives until
  // the process ends, as Qt's list of connections does.
  ~EstadoBD() {
    versionIdiomas.reset();
    if (!EstadoPorHilo() || conexionIdiomas.isEmpty()) return;
    if (QSqlDatabase::contains(conexionIdiomas)) {
      QSqlDatabase::database(conexionIdiomas, false).close();
      QSqlDatabase::removeDatabase(conexionIdiomas);
    }
  }
};

std::optional<std::pair<quint64, quint64>> IdentidadFichero(const QString& ruta) {
  struct stat st {};
  if (::stat(QFile::encodeName(ruta).constData(), &st) != 0) return std::nullopt;
  return std::pair<quint64, quint64>{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
}

EstadoBD& Estado_() {
  return DeApartamento<EstadoBD>();
}

const QString& ConexionIdiomas() {
  QString& nombre = Estado_().conexionIdiomas;
  if (nombre.isEmpty()) {
    static std::atomic<int> apartamentos{0};
    nombre = EstadoPorHilo() ? QStringLiteral("BDIdiomas_%1").arg(++apartamentos) : QStringLiteral("BDIdiomas");
  }
  return nombre;
}

std::optional<qint64> VersionIdiomas() {
  EstadoBD& e = Estado_();
  if (!e.versionIdiomas) {
    e.versionIdiomas = std::make_unique<QSqlQuery>(QSqlDatabase::database(ConexionIdiomas(), false));
    if (!PreparaSentencia(*e.versionIdiomas, QStringLiteral("PRAGMA data_version"))) {
      e.versionIdiomas.reset();
      return std::nullopt;
    }
  }
  std::optional<qint64> version;
  if (e.versionIdiomas->exec() && e.versionIdiomas->next()) version = e.versionIdiomas->value(0).toLongLong();
  e.versionIdiomas->finish();
  return version;
}

// A database file shorter than its header says (a copy cut short): why, or "" when the
// header tells nothing or the size agrees. The header's page count holds only while its
// "valid for" counter matches the change counter.
QString MotivoCortado(const QString& ruta) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  const qint64 tamano = f.size();
  const QByteArray cabecera = f.read(100);
  if (!cabecera.startsWith(QByteArrayLiteral("SQLite format 3\0"))) return QString();
  if (cabecera.size() < 100) return QStringLiteral("cut short: %1 bytes, not even the database header").arg(tamano);
  const auto numero = [&](int desde, int bytes) {
    quint64 n = 0;
    for (int i = 0; i < bytes; ++i) n = (n << 8) | static_cast<quint8>(cabecera[desde + i]);
    return n;
  };
  const quint64 pagina = numero(16, 2) == 1 ? 65536 : numero(16, 2);
  const quint64 paginas = numero(28, 4);
  if (numero(24, 4) != numero(92, 4) || pagina == 0 || paginas == 0) return QString();
  if (static_cast<quint64>(tamano) >= pagina * paginas) return QString();
  return QStringLiteral("cut short: %1 bytes of the %2 its header gives").arg(tamano).arg(pagina * paginas);
}

}  // namespace

ZR_DB* BaseDatos() { return Estado_().baseDatos.get(); }

QString MotivoFalloBD() { return Estado_().motivoFallo; }

bool FalloBDSinRemedio() { return Estado_().sinRemedio; }

QString LugarBD() {
  const AjustesSitio& a = Ajustes();
  if (!ModoMySQL()) return a.FicheroBD;
  return QStringLiteral("MariaDB at ") + a.ServidorMySQL + u':' + a.PuertoMySQL;
}

ZR_DB& BaseDatosActual() {
  if (!Estado_().baseDatos) throw BaseDatosNoAbierta(QStringLiteral("BaseDatos"));
  return *Estado_().baseDatos;
}

RtError BaseDatosNoAbierta(const QString& origen) {
  const QString lugar = LugarBD();
  QString texto = QStringLiteral("The lock database is not open");
  if (!lugar.isEmpty())
    texto = (ModoMySQL() ? QStringLiteral("The lock database on ") : QStringLiteral("The lock database ")) + lugar +
            QStringLiteral(" is not open");
  return RtError(Errores::ObjetoNoFijado, texto, origen);
}

void FijaModoLibreria(bool libreria) { Estado_().libreria = libreria; }
bool ModoLibreria() { return Estado_().libreria; }
void FijaSalidaInmediata(std::function<void(const QString&)> salida) { Estado_().salida = std::move(salida); }

bool Abre_BD_Hotel_Mdb_MYSQL(bool Exclusivo) {
  const AjustesSitio& a = Ajustes();
  const bool mysql = ModoMySQL();
  Estado_().motivoFallo.clear();
  Estado_().sinRemedio = false;
  // Without the plugin every connection fails with Qt's bare "Driver not loaded"; the
  // plugin is a package of its own, which a machine that only runs the programs may lack.
  if (mysql && !QSqlDatabase::isDriverAvailable(QStringLiteral("QMYSQL"))) {
    CierraBD();
    Estado_().motivoFallo = LugarBD() + QStringLiteral(": Qt's MySQL driver (QMYSQL) is not installed: ") +
                            QStringLiteral("the package libqt6sql6-mysql brings it");
    Estado_().sinRemedio = true;
    GrabaError(QStringLiteral("Abre_BD_Hotel_Mdb_MYSQL"), Estado_().motivoFallo);
    return false;
  }
  if (!mysql && !QFileInfo(a.FicheroBD).isFile()) {
    // A folder or other thing of that name is said as such after the usual words.
    const QString queEs = NoEsFichero(a.FicheroBD);
    const QString texto =
        QStringLiteral("Database not found: ") + a.FicheroBD + (queEs.isEmpty() ? QString() : QStringLiteral(": ") + queEs);
    Estado_().motivoFallo = texto;
    GrabaError(QStringLiteral("Abre_BD_Hotel_Mdb_MYSQL"), texto);
    if (Estado_().libreria) return false;
    if (Estado_().salida) {
      Estado_().salida(texto);
    } else {
      MensajeFinal(texto, Caja::Critical, QStringLiteral("Error"));
      std::exit(1);
    }
    return false;
  }
  try {
    const QString conexion = mysql ? TextoConexionMySQL(a.ServidorMySQL, a.PuertoMySQL, a.BaseMySQL,
                                                        a.UsuarioMySQL, a.PasswordMySQL)
                                   : QString();
    // Every card operation opens the database. The database the same settings name keeps
    // its connections and prepared statements (opening them costs more than the whole
    // operation): a server's connections are checked first, a file must still be the same
    // file; the settings rows and the other kept reads are read afresh, unless the file
    // tells that nobody changed it since.
    ZR_DB* abierta = Estado_().baseDatos.get();
    const auto identidad = mysql ? std::nullopt : IdentidadFichero(a.FicheroBD);
    if (abierta && abierta->Abierta() && abierta->Motor() == (mysql ? MotorBD::MariaDB : MotorBD::SQLite)) {
      const bool misma = mysql ? Estado_().conexionMySQL == conexion && abierta->CompruebaConexiones()
                               : Estado_().fichero == a.FicheroBD && identidad && Estado_().identidad == identidad;
      if (misma) {
        abierta->RenuevaConservadas();
        return true;
      }
    }
    Estado_().baseDatos.reset();
    Estado_().conexionMySQL = conexion;
    Estado_().fichero = mysql ? QString() : a.FicheroBD;
    Estado_().identidad = identidad;
    Estado_().baseDatos = std::make_unique<ZR_DB>();
    ZR_DB& bd = *Estado_().baseDatos;
    if (mysql) {
      bd.TipoBase(QStringLiteral("MYSQL"));
      bd.OpenDatabase(QString(), true, false, conexion);
    } else {
      bd.TipoBase(QStringLiteral("ACCESS"));
      bd.OpenDatabase(a.FicheroBD, Exclusivo, false, QString());
    }
    if (bd.UltimoErrorNumber() != 0) {
      Estado_().motivoFallo =
          LugarBD() + QStringLiteral(": ") + MotivoErrorBD(mysql, bd.UltimoErrorNumber(), bd.UltimoErrorDescription());
      Estado_().sinRemedio = mysql && CuentaRechazadaMySQL(bd.UltimoErrorNumber());
      return false;
    }
    bd.ConectaADO();
    return true;
  } catch (...) {
    const RtError e = CapturaError();
    GrabaError(QStringLiteral("Abre_BD_Hotel_Mdb_MYSQL"), e);
    CierraBD();
    Estado_().motivoFallo = LugarBD() + QStringLiteral(": ") + MotivoErrorBD(mysql, e.Numero, e.Descripcion);
    return false;
  }
}

QString FalloEscrituraBD() {
  const AjustesSitio& a = Ajustes();
  if (ModoMySQL() || a.FicheroBD.isEmpty()) return QString();
  QString motivo = FalloEscrituraFichero(a.FicheroBD);
  if (!motivo.isEmpty()) return QStringLiteral("Database cannot be written: ") + a.FicheroBD + QStringLiteral(" (") + motivo + u')';
  const QString carpeta = QFileInfo(a.FicheroBD).absolutePath();
  motivo = FalloEscrituraCarpeta(carpeta);
  if (!motivo.isEmpty())
    return QStringLiteral("Database folder cannot be written: ") + carpeta + QStringLiteral(" (") + motivo + u')';
  return QString();
}

void CierraBD() {
  try {
    if (Estado_().baseDatos) Estado_().baseDatos->CloseDB();
  } catch (...) {
  }
  Estado_().baseDatos.reset();
}

QSqlDatabase BDIdiomas() {
  return QSqlDatabase::contains(ConexionIdiomas()) ? QSqlDatabase::database(ConexionIdiomas(), false) : QSqlDatabase();
}

bool HayBDIdiomas() {
  const QSqlDatabase bd = BDIdiomas();
  return bd.isValid() && bd.isOpen();
}

void CierraBDIdiomas() {
  // The tables hold statements prepared on the connection.
  CierraTablasIdiomas();
  Estado_().versionIdiomas.reset();
  Estado_().versionVista.reset();
  Estado_().rutaIdiomas.clear();
  Estado_().huellaIdiomas.reset();
  {
    QSqlDatabase bd = BDIdiomas();
    if (bd.isValid()) bd.close();
  }
  if (QSqlDatabase::contains(ConexionIdiomas())) QSqlDatabase::removeDatabase(ConexionIdiomas());
}

quint64 AperturaBDIdiomas() { return Estado_().aperturaIdiomas; }

QString MotivoFalloIdiomas() { return Estado_().motivoIdiomas; }

void AbreBDIdiomas() {
  QString ruta = RutaFicheroApp(QStringLiteral("LANG.GLF"));
  if (!QFileInfo::exists(ruta)) {
    CierraBDIdiomas();
    const QString antigua = RutaFicheroApp(QStringLiteral("LANG.BTV"));
    if (!QFileInfo::exists(antigua))
      throw RtError(53,
                    QStringLiteral("LANG.GLF not found in ") + CarpetaPrograma() + QStringLiteral(" or ") +
                        CarpetaPadre(CarpetaPrograma()) + QStringLiteral(", nor LANG.BTV"),
                    QStringLiteral("AbreBDIdiomas"));
    const QString nueva = ruta;
    CambiaFichero({antigua, nueva}, ClaseCambio::Otro, [antigua, nueva] {
      if (!QFile::rename(antigua, nueva))
        throw RtError(75, antigua + QStringLiteral(" cannot be renamed ") + nueva, QStringLiteral("AbreBDIdiomas"));
    });
    // Held, the rename waits for the start to succeed: the file is read where it lies.
    if (CambiosFicherosRetenidos()) ruta = antigua;
  }
  // Every card operation opens the translations: the open one stays while the file is the
  // same file, unchanged.
  const std::optional<HuellaFichero> huella = HuellaDe(ruta);
  EstadoBD& e = Estado_();
  if (huella && e.rutaIdiomas == ruta && e.huellaIdiomas == huella && HayBDIdiomas() && e.versionVista &&
      VersionIdiomas() == e.versionVista)
    return;
  CierraBDIdiomas();
  ++e.aperturaIdiomas;
  e.motivoIdiomas.clear();
  // A folder of that name opens as no database; a copy cut short opens, and fails only at
  // the first text read from its missing pages.
  QString fallo = NoEsFichero(ruta);
  if (fallo.isEmpty()) fallo = NoLegible(ruta);
  if (fallo.isEmpty()) fallo = MotivoCortado(ruta);
  QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), ConexionIdiomas());
  bd.setDatabaseName(ruta);
  bd.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
  if (fallo.isEmpty()) {
    if (!bd.open()) {
      fallo = MotivoErrorBD(false, bd.lastError().nativeErrorCode().toInt(), TextoErrorBD(bd.lastError()));
    } else {
      // A file that is not a database opens; its first read fails.
      QSqlQuery q(bd);
      if (!CorreTextoSentencia(q, QStringLiteral("SELECT count(*) FROM sqlite_master")))
        fallo = MotivoErrorBD(false, q.lastError().nativeErrorCode().toInt(), TextoErrorBD(q.lastError()));
    }
  }
  if (!fallo.isEmpty()) {
    GrabaError(QStringLiteral("AbreBDIdiomas"), RtError(ErroresBD::Reservado, fallo, QStringLiteral("AbreBDIdiomas")),
               ruta);
    bd = QSqlDatabase();
    CierraBDIdiomas();
    e.motivoIdiomas = ruta + QStringLiteral(": ") + fallo;
    return;
  }
  e.rutaIdiomas = ruta;
  e.huellaIdiomas = huella;
  e.versionVista = VersionIdiomas();
}

void Cambia_Clave_BD(const QString& ruta, const QString& actual, const QString& anterior) {
  (void)ruta;
  (void)actual;
  (void)anterior;
}
