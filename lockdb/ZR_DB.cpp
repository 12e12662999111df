#include "lockdb/ZR_DB.h"

#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/ClienteMySQL.h"
#include "lockdb/Idiomas.h"
#include "lockdb/MotivoBD.h"
#include "lockdb/OyenteBD.h"
#include "lockdb/SentenciasCompiladas.h"
#include "lockdb/TextoSentencia.h"
#include "lockdb/ValoresMotor.h"
#include "shared/AmbitoPeticion.h"
#include "shared/Apartamento.h"
#include "shared/CajaMensaje.h"
#include "shared/Generales.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <atomic>
#include <optional>

namespace {

// A read that meets a lock is tried again at once this many times more; a transaction
// that meets a lock or a deadlock runs again this many times.
constexpr int kReintentosBloqueo = 3;
constexpr int kIntentosTransaccion = 5;
// SQLite waits this long for a lock another program holds on the file before reporting
// busy, and a read or a transaction waits that long at most twice (kEsperasBloqueoServidor),
// as for a row held on a server: then the request is answered in words, within the PMS's time.
constexpr int kEsperaBloqueoSqliteMs = 3000;
// A statement on the server waits this long for a row another session holds, and a
// transaction waits that long at most twice: a row held longer than that is held by a
// workstation that stalled or is gone, and a request must be answered within the PMS's
// 20 s whatever it met. Deadlocks are told at once and keep the retries above.
constexpr int kEsperaBloqueoServidorS = 3;
constexpr int kEsperasBloqueoServidor = 2;
// The server ends a session of ours left idle inside a transaction this long, and with it
// the rows it holds: its workstation lost its power or its network in the middle, and the
// server would otherwise keep the session, and every other workstation out, for hours. No
// transaction of ours waits between its statements for a person or a device (the card is
// written outside them), so a live one is idle for milliseconds; the margin covers a
// workstation stalled for seconds, or a transaction that one day spans a card prompt
// (about 10 s).
constexpr int kTransaccionAbandonadaS = 30;
// A statement the server leaves unanswered this long (a server machine that hangs or lost
// its power without a reset, a network that drops everything) counts as a lost connection.
// Well above the row waits above, so a held row is never taken for a silent server; and
// within the PMS's 20 s together with the one reconnection that follows (at most twice the
// connect bound of 5 s), since a request sends nothing more to a server once it has gone
// silent on it.
constexpr int kSilencioServidorS = 6;

constexpr int kErrorEsperaBloqueo = 1205;  // the server's lock wait timeout
// SQLite's busy wait that ran out (SQLITE_BUSY_TIMEOUT): the number of a file held past
// the waits, which no other error shares (a plain 5 or 6 is also a run-time error's number).
constexpr int kErrorEsperaBloqueoSqlite = 773;
constexpr int kErrorFicheroNoEncontrado = 3024;  // "Could not find file"
constexpr int kErrorTablaNoEncontrada = ErroresBD::TablaNoEncontrada;

std::function<void()>& AccionConexionPerdida() {
  static std::function<void()> accion;
  return accion;
}

int& SilencioServidor() {
  static int ms = kSilencioServidorS * 1000;
  return ms;
}

std::function<void(const QString&, const QVariantList&)>& ObservadorSentencias() {
  static std::function<void(const QString&, const QVariantList&)> observador;
  return observador;
}

// Prepared statements kept per connection: enough for every statement of a card operation.
constexpr int kMaximoPreparadas = 200;

QString NuevoNombreConexion() {
  static std::atomic<int> contador{0};
  return QStringLiteral("ZR_DB_%1").arg(++contador);
}

void Suelta(QSqlDatabase& bd, const QString& nombre) {
  if (bd.isValid()) bd.close();
  bd = QSqlDatabase();
  if (!nombre.isEmpty() && QSqlDatabase::contains(nombre)) QSqlDatabase::removeDatabase(nombre);
}

// Whether the failure says that the server cannot be reached: a lost connection's
// statements cannot be released on it, and the loss is said once.
bool SinServidor(MotorBD motor, int numero) { return motor == MotorBD::MariaDB && EsConexionPerdida(numero); }

// Whether a failed statement met its server gone, so that its connection is restored for
// what follows: one never sent found no server to lose, and a loss said already was given up.
bool PorRestaurar(MotorBD motor, const RtError& e) { return SinServidor(motor, e.Numero) && !e.Dicho && !e.SinEnviar; }

int NumeroDe(const QSqlError& e) {
  bool ok = false;
  const int n = e.nativeErrorCode().toInt(&ok);
  if (ok && n != 0) return n;
  return e.type() == QSqlError::ConnectionError ? ErroresBD::LlamadaFallida : ErroresBD::Reservado;
}

// The engine's own words (SQLite's "database or disk is full", the server's message); Qt's
// account of which call failed ("Unable to fetch row") only when the engine said nothing.
RtError ErrorDe(const QSqlError& e, const QString& origen) {
  return RtError(NumeroDe(e), TextoErrorBD(e), origen);
}

// The lost server that the error log has said: until a connection to it opens again, the
// steps that meet it once more add no line of their own.
QString& LugarPerdidaDicha() {
  struct MarcaPerdidaDicha;
  return DeApartamento<QString, MarcaPerdidaDicha>();
}

bool PerdidaYaDicha(MotorBD motor) {
  return motor == MotorBD::MariaDB && !LugarPerdidaDicha().isEmpty() && LugarPerdidaDicha() == LugarBD();
}

// A connection that is not open: one given up after its server was lost is that loss
// again, said when it was given up; else the database never opened, or was closed (nothing
// to reconnect).
RtError NoAbierta(const std::optional<RtError>& perdida) {
  RtError e = perdida ? *perdida : BaseDatosNoAbierta(QStringLiteral("ZR_DB"));
  e.Dicho = perdida.has_value();
  e.SinEnviar = true;
  return e;
}

bool EsTablaInexistente(MotorBD motor, int numero, const QString& descripcion) {
  if (motor == MotorBD::MariaDB) return numero == 1146;
  return descripcion.contains(QLatin1String("no such table"), Qt::CaseInsensitive);
}

// A statement that met the server gone is told to the request under way, as it happens.
void AvisaSiPerdida(MotorBD motor, const RtError& e) {
  if (motor == MotorBD::MariaDB && EsConexionPerdida(e.Numero)) AvisaConexionPerdida(e);
}

bool EsBloqueo(MotorBD motor, int numero) {
  if (motor == MotorBD::SQLite) return (numero & 0xFF) == 5 || (numero & 0xFF) == 6;  // BUSY, LOCKED
  return EsBloqueoServidor(numero);
}

// The same for a failure: on SQLite only the engine's own (or the words it became), since a
// run-time error of a step may carry the same low numbers.
bool EsBloqueo(MotorBD motor, const RtError& e) {
  if (!EsBloqueo(motor, e.Numero)) return false;
  return motor == MotorBD::MariaDB || e.Origen == QLatin1String("ZR_DB") || e.Numero == kErrorEsperaBloqueoSqlite;
}

// The session of the write connection, where the transactions run. A server that does not
// know idle_transaction_timeout (MySQL, MariaDB before 10.3) reads the versioned comment as
// a comment, so the statement never fails there.
QString SesionEscritura() {
  return QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1 /*M!100300 , idle_transaction_timeout = %2 */")
      .arg(kEsperaBloqueoServidorS)
      .arg(kTransaccionAbandonadaS);
}

// A row the server still found held after the waits allowed, in words: which of its
// errors it was (a lock wait timeout, a deadlock) and its advice to restart mean nothing
// to the operator or the PMS.
RtError BloqueoAjeno(MotorBD motor, const RtError& e) {
  // The file's lock is held by a program on a machine that shares it (the card library's
  // host, a second program of the site, a tool), a server's row by another session.
  if (motor == MotorBD::SQLite)
    return RtError(kErrorEsperaBloqueoSqlite, QStringLiteral("another program holds the lock database ") + LugarBD(),
                   e.Origen);
  return RtError(e.Numero, QStringLiteral("another workstation holds the lock database on ") + LugarBD(), e.Origen);
}

QSqlQuery Corre(MotorBD motor, QSqlDatabase& bd, const QString& sql, const QVariantList& parametros) {
  // Nothing is run on a connection that is not there (Qt would only complain of it).
  if (!bd.isValid() || !bd.isOpen()) throw NoAbierta(std::nullopt);
  if (ObservadorSentencias()) ObservadorSentencias()(sql, parametros);
  QSqlQuery q(bd);
  q.setForwardOnly(true);
  bool ok;
  if (parametros.isEmpty()) {
    ok = CorreTextoSentencia(q, sql);
  } else {
    ok = PreparaSentencia(q, sql);
    if (ok) {
      for (const QVariant& p : parametros) q.addBindValue(ValorParaMotor(motor, p));
      ok = q.exec();
    }
  }
  if (!ok) throw ErrorDe(q.lastError(), QStringLiteral("ZR_DB"));
  return q;
}

// A statement prepared on the connection before, run again with new values.
void CorrePreparada(MotorBD motor, QSqlQuery& q, const QString& sql, const QVariantList& parametros) {
  if (ObservadorSentencias()) ObservadorSentencias()(sql, parametros);
  for (int i = 0; i < parametros.size(); ++i) q.bindValue(i, ValorParaMotor(motor, parametros.at(i)));
  if (!q.exec()) throw ErrorDe(q.lastError(), QStringLiteral("ZR_DB"));
}

Recordset LeeFilas(MotorBD motor, QSqlQuery& q) {
  const QSqlRecord cabecera = q.record();
  QStringList nombres;
  for (int i = 0; i < cabecera.count(); ++i) nombres << cabecera.fieldName(i);
  std::vector<signed char> fechas(static_cast<size_t>(nombres.size()), -1);
  std::vector<QVariantList> filas;
  while (q.next()) {
    QVariantList fila;
    fila.reserve(nombres.size());
    for (int i = 0; i < nombres.size(); ++i)
      fila << ValorLeido(motor, nombres.at(i), fechas[static_cast<size_t>(i)], q.value(i));
    filas.push_back(std::move(fila));
  }
  if (q.lastError().isValid()) throw ErrorDe(q.lastError(), QStringLiteral("ZR_DB"));
  return Recordset(std::move(nombres), std::move(filas));
}

}  // namespace

void FijaAccionConexionPerdida(std::function<void()> accion) { AccionConexionPerdida() = std::move(accion); }

ZR_DB::ZR_DB() : tipoBase_(QStringLiteral("ACCESS")) {
  nombreLectura_ = NuevoNombreConexion();
  nombreEscritura_ = nombreLectura_ + QStringLiteral("_w");
  LimpiaError();
}

ZR_DB::~ZR_DB() {
  SueltaConexion(escritura_, nombreEscritura_);
  SueltaConexion(lectura_, nombreLectura_);
  preparadas_.clear();
}

void ZR_DB::SueltaConexion(QSqlDatabase& bd, const QString& nombre) {
  // Closed first: the client library then lets the statements go without a word to the
  // server, which frees them with the connection (a lost server could not be told).
  if (bd.isValid()) bd.close();
  preparadas_.remove(nombre);
  Suelta(bd, nombre);
}

MotorBD ZR_DB::Motor() const {
  return tipoBase_.compare(QLatin1String("MYSQL"), Qt::CaseInsensitive) == 0 ? MotorBD::MariaDB : MotorBD::SQLite;
}

void ZR_DB::LimpiaError() {
  errorNumero_ = 0;
  errorDescripcion_.clear();
}

void ZR_DB::FijaError(int numero, const QString& descripcion) {
  errorNumero_ = numero;
  errorDescripcion_ = descripcion;
}

void ZR_DB::Atrapa(const QString& miembro, const QString& texto) {
  RtError e(errorNumero_, errorDescripcion_, QStringLiteral("ZR_DB.") + miembro);
  // A server that cannot be reached is said once, by the first member that meets it.
  if (SinServidor(Motor(), errorNumero_)) {
    e.Dicho = PerdidaYaDicha(Motor()) || Callado();
    if (!e.Dicho) LugarPerdidaDicha() = LugarBD();
  }
  GrabaError(QStringLiteral("ZR_DB.") + miembro, e, texto);
}

void ZR_DB::GuardaPerdida() {
  if (SinServidor(Motor(), errorNumero_)) perdida_ = RtError(errorNumero_, errorDescripcion_, QStringLiteral("ZR_DB"));
}

bool ZR_DB::Abierta() const { return lectura_.isValid() && lectura_.isOpen(); }

bool ZR_DB::CompruebaConexiones() {
  if (Motor() != MotorBD::MariaDB) return true;
  // Restored, or given up, when it went silent: asking it again would wait the bound again.
  if (Callado()) return Abierta() && EscrituraAbierta();
  const auto viva = [&](QSqlDatabase& bd) {
    if (!bd.isValid() || !bd.isOpen()) return false;
    QSqlQuery q(bd);
    return CorreTextoSentencia(q, QStringLiteral("DO 1"));
  };
  if (!viva(lectura_) && !AbreConexion(lectura_, nombreLectura_)) return false;
  if (!viva(escritura_) && !AbreConexion(escritura_, nombreEscritura_)) return false;
  LimpiaError();
  return true;
}

bool ZR_DB::EscrituraAbierta() const { return escritura_.isValid() && escritura_.isOpen(); }

bool ZR_DB::AbreConexion(QSqlDatabase& bd, const QString& nombre) {
  SueltaConexion(bd, nombre);
  std::optional<DestinoMySQL> destino;
  if (Motor() == MotorBD::SQLite) {
    bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
    bd.setDatabaseName(nombreFichero_);
    bd.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kEsperaBloqueoSqliteMs));
  } else {
    const QHash<QString, QString> c = LeeTextoConexion(textoConexion_);
    destino = DestinoConexionMySQL(c.value(QStringLiteral("server")), c.value(QStringLiteral("port")));
    bd = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), nombre);
    bd.setHostName(destino->host);
    if (destino->Tcp()) bd.setPort(destino->puerto);
    bd.setDatabaseName(c.value(QStringLiteral("database")));
    bd.setUserName(c.value(QStringLiteral("user")));
    bd.setPassword(c.value(QStringLiteral("password")));
    // Bounded waits: a server that does not answer never hangs the front desk.
    bd.setConnectOptions(
        QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=%1;MYSQL_OPT_WRITE_TIMEOUT=%1;CLIENT_FOUND_ROWS")
            .arg(qMax(1, SilencioMs() / 1000)));
  }
  if (!bd.open()) {
    const RtError e = ErrorDe(bd.lastError(), QString());
    // The engine's text names the host it gave up on, not the settings it came from.
    FijaError(e.Numero, destino ? e.Descripcion + QStringLiteral("; tried ") + destino->Describe() : e.Descripcion);
    Suelta(bd, nombre);
    return false;
  }
  if (&bd == &escritura_) {
    esperaBloqueoFijada_ = false;
    if (Motor() == MotorBD::MariaDB) {
      // Set before any statement of the connection, so that a write outside a transaction
      // waits no longer than one inside; a transaction sets it again when this failed.
      try {
        Corre(Motor(), bd, SesionEscritura(), {});
        esperaBloqueoFijada_ = true;
      } catch (const RtError& e) {
        GrabaError(QStringLiteral("ZR_DB.ConectaADO"), e);
      }
    }
  }
  if (destino) {
    LugarPerdidaDicha().clear();
    if (Abierta() && EscrituraAbierta()) perdida_.reset();
  }
  return true;
}

bool ZR_DB::OpenDatabase(const QString& Name, bool Exclusivo, bool SoloLectura, const QString& Connect) {
  (void)Exclusivo;
  LimpiaError();
  perdida_.reset();
  textoConexion_ = Connect;
  columnas_.clear();
  nombresColumnas_.clear();
  tablas_.clear();
  conservadas_.Reinicia();
  if (Motor() == MotorBD::SQLite) {
    // The engine would make an empty database of a missing file.
    if (!QFileInfo(Name).isFile()) {
      FijaError(kErrorFicheroNoEncontrado, QStringLiteral("Could not find file '") + Name + u'\'');
      Atrapa(QStringLiteral("OpenDatabase"), QStringLiteral("QUERY: ") + Name);
      return false;
    }
    nombreFichero_ = Name;
  }
  if (!AbreConexion(lectura_, nombreLectura_)) {
    Atrapa(QStringLiteral("OpenDatabase"), QStringLiteral("QUERY: ") + Name);
    GuardaPerdida();
    return false;
  }
  if (SoloLectura && Motor() == MotorBD::SQLite) {
    QSqlQuery q(lectura_);
    CorreTextoSentencia(q, QStringLiteral("PRAGMA query_only = 1"));
  }
  if (Motor() == MotorBD::SQLite) {
    // A file that is not a database opens without complaint; its first read fails.
    try {
      QSqlQuery q = Corre(Motor(), lectura_, QStringLiteral("SELECT count(*) FROM sqlite_master"), {});
      (void)q;
    } catch (const RtError& e) {
      FijaError(e.Numero, e.Descripcion);
      SueltaConexion(lectura_, nombreLectura_);
      Atrapa(QStringLiteral("OpenDatabase"), QStringLiteral("QUERY: ") + Name);
      return false;
    }
  }
  return true;
}

void ZR_DB::CloseDB() {
  LimpiaError();
  conservadas_.Reinicia();
  SueltaConexion(escritura_, nombreEscritura_);
  if (lectura_.isValid()) lectura_.close();
  preparadas_.clear();
}

void ZR_DB::SueltaMemoria() {
  if (Motor() != MotorBD::SQLite || transaccion_ || !Abierta()) return;
  QSqlQuery q(lectura_);
  q.exec(QStringLiteral("PRAGMA shrink_memory"));
}

QSqlDatabase& ZR_DB::ConexionLectura() {
  if (transaccion_ && Motor() == MotorBD::MariaDB) return escritura_;
  return lectura_;
}

QSqlDatabase& ZR_DB::ConexionEscritura() { return Motor() == MotorBD::MariaDB ? escritura_ : lectura_; }

QSqlQuery* ZR_DB::Preparada(QSqlDatabase& bd, const QString& sql, const QVariantList& parametros) {
  // MariaDB prepares on the server, a round trip that only pays when values are bound;
  // SQLite prepares every statement, so each one is kept.
  if (Motor() == MotorBD::MariaDB && parametros.isEmpty()) return nullptr;
  auto& propias = preparadas_[bd.connectionName()];
  const auto it = propias.constFind(sql);
  if (it != propias.constEnd()) return it.value().get();
  if (propias.size() >= kMaximoPreparadas) propias.clear();
  auto q = std::make_shared<QSqlQuery>(bd);
  q->setForwardOnly(true);
  if (!PreparaSentencia(*q, sql)) throw ErrorDe(q->lastError(), QStringLiteral("ZR_DB"));
  propias.insert(sql, q);
  return q.get();
}

template <typename Lectura>
auto ZR_DB::ConPreparada(QSqlDatabase& bd, const QString& sql, const QVariantList& parametros, Lectura lee) {
  if (transaccion_ && transaccionPerdida_ && &bd == &escritura_) throw *transaccionPerdida_;
  if (!bd.isValid() || !bd.isOpen()) throw NoAbierta(perdida_);
  // A server that went silent on this request is asked nothing more in it: each statement
  // would wait the whole bound again, past the PMS's time.
  if (Callado()) throw SinRespuestaAntes();
  QElapsedTimer reloj;
  reloj.start();
  const auto silencio = [&](const RtError& e) {
    if (!SinServidor(Motor(), e.Numero) || PeticionEnCurso() == 0 || reloj.elapsed() < SilencioMs() - 500)
      return;
    calladoEn_ = PeticionEnCurso();
    // Said here, once: the steps that meet it afterwards add no line of their own.
    GrabaError(QStringLiteral("ZR_DB"),
               RtError(e.Numero,
                       QStringLiteral("the lock database on %1 did not answer within %2 s (%3)")
                           .arg(LugarBD())
                           .arg(reloj.elapsed() / 1000)
                           .arg(e.Descripcion),
                       QStringLiteral("ZR_DB")),
               QStringLiteral("QUERY: ") + sql);
  };
  QSqlQuery* q = Preparada(bd, sql, parametros);
  if (!q) {
    try {
      QSqlQuery suelta = Corre(Motor(), bd, sql, parametros);
      return lee(suelta);
    } catch (const RtError& e) {
      silencio(e);
      throw;
    }
  }
  try {
    CorrePreparada(Motor(), *q, sql, parametros);
    auto r = lee(*q);
    // Reset at once: a statement left open would keep SQLite's read lock.
    q->finish();
    return r;
  } catch (const RtError& e) {
    silencio(e);
    q->finish();
    // A statement of a connection that is gone goes with the connection (its release would
    // fail on the dead socket, and Qt's driver would complain).
    if (!SinServidor(Motor(), e.Numero)) preparadas_[bd.connectionName()].remove(sql);
    throw;
  } catch (...) {
    q->finish();
    preparadas_[bd.connectionName()].remove(sql);
    throw;
  }
}

int ZR_DB::SilencioMs() const { return esperaRespuestaMs_ > 0 ? esperaRespuestaMs_ : SilencioServidorMs(); }

bool ZR_DB::Callado() const {
  return Motor() == MotorBD::MariaDB && calladoEn_ != 0 && calladoEn_ == PeticionEnCurso();
}

RtError ZR_DB::SinRespuestaAntes() const {
  RtError e(2013,
            QStringLiteral("the lock database on %1 did not answer earlier in this request").arg(LugarBD()),
            QStringLiteral("ZR_DB"));
  e.SinEnviar = true;
  e.Dicho = true;
  return e;
}

Recordset ZR_DB::Consulta(QSqlDatabase& bd, const QString& sql, const QVariantList& parametros, bool avisa) {
  try {
    return ConPreparada(bd, sql, parametros, [&](QSqlQuery& q) { return LeeFilas(Motor(), q); });
  } catch (const RtError& e) {
    if (avisa) AvisaSiPerdida(Motor(), e);
    // The file held by another program, in words; inside a transaction, the transaction
    // decides whether to wait again.
    if (Motor() == MotorBD::SQLite && !transaccion_ && EsBloqueo(Motor(), e)) throw BloqueoAjeno(Motor(), e);
    throw;
  }
}

int ZR_DB::Ejecuta(QSqlDatabase& bd, const QString& sql, const QVariantList& parametros) {
  // What this object writes may change what it kept.
  conservadas_.Escritura(sql);
  try {
    return ConPreparada(bd, sql, parametros, [&](QSqlQuery& q) {
      if (q.isSelect()) ultimoResultado_ = LeeFilas(Motor(), q);
      return q.numRowsAffected();
    });
  } catch (const RtError& e) {
    // A write that meets a lost connection is not sent again (it may have reached the
    // server), but the connection is restored for what follows, or reported lost as a read
    // that cannot restore it is. A connection given up earlier is that loss again, said
    // already.
    AvisaSiPerdida(Motor(), e);
    if (PorRestaurar(Motor(), e)) throw TrasConexionPerdida(e, QStringLiteral("Execute"), sql);
    // Inside a transaction the transaction decides whether to wait again.
    if (!transaccion_ && EsBloqueo(Motor(), e)) throw BloqueoAjeno(Motor(), e);
    throw;
  }
}

const Recordset* ZR_DB::LecturaConservada(const QString& sql, const QVariantList& parametros) {
  if (const Recordset* kept = conservadas_.Busca(sql, parametros)) return kept;
  std::unique_ptr<Recordset> rs = OpenRecordset(sql, parametros);
  if (!rs) return nullptr;
  return &conservadas_.Guarda(sql, parametros, std::move(*rs));
}

const Recordset& ZR_DB::LecturaConservada_Error(const QString& sql, const QVariantList& parametros) {
  if (const Recordset* kept = conservadas_.Busca(sql, parametros)) return *kept;
  return conservadas_.Guarda(sql, parametros, OpenRecordset_Error(sql, parametros));
}

void ZR_DB::RenuevaConservadas() {
  std::optional<qint64> version;
  if (Motor() == MotorBD::SQLite && !transaccion_ && Abierta()) {
    try {
      version = ConPreparada(lectura_, QStringLiteral("PRAGMA data_version"), {}, [](QSqlQuery& q) {
        return q.next() ? std::optional<qint64>(q.value(0).toLongLong()) : std::nullopt;
      });
    } catch (...) {
      // Not known: read everything again.
    }
  }
  conservadas_.Renueva(version, PeticionEnCurso());
}

AlmacenLecturas::AjustesPeticion& ZR_DB::AjustesDePeticion(const QString& tabla) {
  if (AlmacenLecturas::AjustesPeticion* a = conservadas_.AjustesDe(tabla, PeticionEnCurso())) return *a;
  std::unique_ptr<Recordset> rs = OpenRecordset(QStringLiteral("SELECT * FROM ") + Cita(TablaValida(tabla)));
  if (!rs) {
    conservadas_.OlvidaAjustes(tabla);
    throw ErrorDeLectura();
  }
  return conservadas_.GuardaAjustes(tabla, PeticionEnCurso(), std::move(*rs));
}

const Recordset& ZR_DB::FilasAjustes(const QString& tabla) {
  if (PeticionEnCurso() != 0) return AjustesDePeticion(tabla).filas;
  const Recordset* filas = LecturaConservada(QStringLiteral("SELECT * FROM ") + Cita(TablaValida(tabla)));
  if (!filas) throw ErrorDeLectura();
  return *filas;
}

const Recordset& ZR_DB::FilaAjustes(const QString& tabla) {
  if (PeticionEnCurso() != 0) {
    AlmacenLecturas::AjustesPeticion& a = AjustesDePeticion(tabla);
    if (!a.fila) a.fila = FilaUno(tabla, a.filas);
    return *a.fila;
  }
  // Taken from the table's kept rows (the start-up reads them all), kept on its own.
  const QString clave = QStringLiteral("SELECT * FROM ") + Cita(TablaValida(tabla)) + QStringLiteral(" WHERE codigo = 1");
  if (const Recordset* kept = conservadas_.Busca(clave)) return *kept;
  return conservadas_.GuardaDerivada(clave, FilaUno(tabla, FilasAjustes(tabla)), {tabla.trimmed().toLower()});
}

int ZR_DB::EscribeAjuste(const QString& tabla, const QString& columna, const QVariant& valor) {
  const QString t = TablaValida(tabla);
  return conservadas_.EscribeAjuste(tabla, PeticionEnCurso(), columna, ValorParaMotor(Motor(), valor), [&] {
    return Execute_Error(QStringLiteral("UPDATE ") + Cita(t) + QStringLiteral(" SET ") + Cita(columna) +
                             QStringLiteral(" = ? WHERE codigo = 1"),
                         {valor});
  });
}

std::unique_ptr<Recordset> ZR_DB::OpenRecordset(const QString& Name, const QVariantList& Parametros) {
  LimpiaError();
  int reconexiones = 0;
  int reintentos = 0;
  for (;;) {
    try {
      // A lost connection is told once the read gives up: one it restores costs nothing.
      auto rs = std::make_unique<Recordset>(Consulta(ConexionLectura(), Name, Parametros, false));
      LimpiaError();
      return rs;
    } catch (...) {
      const RtError e = CapturaError();
      FijaError(e.Numero, e.Descripcion);
      // SQLite has waited its whole bound already: once more, then the words.
      const int reintentosMaximos = Motor() == MotorBD::SQLite ? kEsperasBloqueoServidor - 1 : kReintentosBloqueo;
      if (EsBloqueo(Motor(), e) && reintentos < reintentosMaximos) {
        ++reintentos;
        continue;
      }
      if (Motor() == MotorBD::MariaDB && !transaccion_ && EsConexionPerdida(e.Numero) && !e.Dicho &&
          reconexiones == 0) {
        reconexiones = 1;
        CierraADO();
        if (Reconecta()) continue;
        AvisaSiPerdida(Motor(), e);
        Atrapa(QStringLiteral("OpenRecordset"), QStringLiteral("QUERY: ") + Name);
        GuardaPerdida();
        ConexionPerdida();
        return nullptr;
      }
      AvisaSiPerdida(Motor(), e);
      Atrapa(QStringLiteral("OpenRecordset"), QStringLiteral("QUERY: ") + Name);
      return nullptr;
    }
  }
}

Recordset ZR_DB::OpenRecordset_Error(const QString& Name, const QVariantList& Parametros) {
  return Consulta(ConexionLectura(), Name, Parametros);
}

bool ZR_DB::Reconecta() {
  const int numero = errorNumero_;
  const QString descripcion = errorDescripcion_;
  const bool ok = AbreConexion(lectura_, nombreLectura_) && AbreConexion(escritura_, nombreEscritura_);
  if (ok) FijaError(numero, descripcion);
  return ok;
}

RtError ZR_DB::TrasConexionPerdida(const RtError& e, const QString& miembro, const QString& sql) {
  // The transaction under way is lost with its connection: what its body still runs gets
  // this loss, unsent.
  const auto pierdeTransaccion = [&](const RtError& perdida) {
    if (!transaccion_ || transaccionPerdida_) return;
    transaccionPerdida_ = perdida;
    transaccionPerdida_->SinEnviar = true;
  };
  CierraADO();
  if (Reconecta()) {
    pierdeTransaccion(e);
    return e;
  }
  // The callers keep the statement's own error without another line.
  FijaError(e.Numero, e.Descripcion + QStringLiteral("; reconnecting: ") + errorDescripcion_);
  Atrapa(miembro, sql.isEmpty() ? QString() : QStringLiteral("QUERY: ") + sql);
  GuardaPerdida();
  RtError dicho = e;
  dicho.Dicho = true;
  pierdeTransaccion(dicho);
  ConexionPerdida();
  return dicho;
}

void ZR_DB::CierraADO() {
  if (Motor() != MotorBD::MariaDB) return;
  SueltaConexion(escritura_, nombreEscritura_);
}

void ZR_DB::ConexionPerdida() { ConexionBDPerdida(); }

bool EsBloqueoServidor(int numero) { return numero == kErrorEsperaBloqueo || numero == 1213; }  // or a deadlock

bool EsBloqueoBD(int numero) { return ModoMySQL() ? EsBloqueoServidor(numero) : numero == kErrorEsperaBloqueoSqlite; }

RtError ZR_DB::ErrorDeLectura() const {
  // The read logged its failure already.
  RtError e(errorNumero_, errorDescripcion_, QStringLiteral("ZR_DB.FilaAjustes"));
  e.Dicho = true;
  return e;
}

bool EsConexionPerdida(int numero) {
  // Server gone away, lost during query, cannot connect, killed, closed for inactivity.
  return numero == 2006 || numero == 2013 || numero == 2002 || numero == 2003 || numero == 2055 ||
         numero == 1927 || numero == 4031 || numero == ErroresBD::LlamadaFallida;
}

bool EscrituraEnDuda(const RtError& e) {
  return EsConexionPerdida(e.Numero) && e.Numero != 2002 && e.Numero != 2003 && !e.SinEnviar;
}

void ConexionBDPerdida() {
  AvisaBaseDatosAbandonada();
  // Called from trapped members: nothing may escape from here.
  try {
    // The texts may live in the database that was just lost: without them the message is
    // said in English. It names the database either way.
    const auto texto = [](int numero, const char* ingles) {
      QString t;
      try {
        t = TextoIdioma(numero);
      } catch (...) {
      }
      return t.isEmpty() || t == QLatin1String("NO TEXT!!") ? QString::fromLatin1(ingles) : t;
    };
    QString mensaje = texto(2246, "The connection to the database has been lost.") + QStringLiteral(" (") + LugarBD() +
                      u')';
    // The library closes its databases and its host carries on: no word of a program closing.
    if (!ModoLibreria()) mensaje += QStringLiteral("\r\n\r\n") + texto(1153, "The program will close.");
    MensajeFinal(mensaje, Caja::Critical, QStringLiteral("Error"));
  } catch (...) {
    GrabaError(QStringLiteral("ZR_DB.OpenRecordset"), CapturaError());
  }
  try {
    if (AccionConexionPerdida()) AccionConexionPerdida()();
  } catch (...) {
    GrabaError(QStringLiteral("ZR_DB.OpenRecordset"), CapturaError());
  }
}

void ZR_DB::ConectaADO() {
  if (Motor() != MotorBD::MariaDB) return;
  if (EscrituraAbierta()) return;
  const int numero = errorNumero_;
  const QString descripcion = errorDescripcion_;
  if (!AbreConexion(escritura_, nombreEscritura_)) {
    Atrapa(QStringLiteral("ConectaADO"), QString());
    GuardaPerdida();
    return;
  }
  FijaError(numero, descripcion);
}

void ZR_DB::Execute(const QString& Query, const QVariantList& Parametros, bool CambiarFormatoFecha,
                    const QVariant& Options) {
  LimpiaError();
  QString sql = Query;
  if (Motor() == MotorBD::MariaDB && !escritura_.isValid()) ConectaADO();
  try {
    sql = ReescribeSentencia(Query, CambiarFormatoFecha);
    Ejecuta(ConexionEscritura(), sql, Parametros);
    LimpiaError();
  } catch (...) {
    const RtError e = CapturaError();
    FijaError(e.Numero, e.Descripcion);
    Atrapa(QStringLiteral("Execute"), QStringLiteral("QUERY: ") + sql + QStringLiteral(", OPTIONS: ") + Options.toString());
  }
}

int ZR_DB::Execute_Error(const QString& Query, const QVariantList& Parametros) {
  const QString sql = ReescribeSentencia(Query, false);
  if (Motor() == MotorBD::MariaDB && !escritura_.isValid()) ConectaADO();
  return Ejecuta(ConexionEscritura(), sql, Parametros);
}

void ZR_DB::Transaccion(const std::function<void()>& cuerpo) {
  if (transaccion_) {
    cuerpo();
    return;
  }
  const bool mysql = Motor() == MotorBD::MariaDB;
  int esperasAgotadas = 0;
  for (int intento = 1;; ++intento) {
    transaccionPerdida_.reset();
    if (mysql && !EscrituraAbierta()) ConectaADO();
    QSqlDatabase& bd = ConexionEscritura();
    try {
      // Kept prepared like every other statement (SQLite would compile them at every run).
      // One that meets the server gone restores the connections for what follows, or says
      // the loss, as a write does.
      const auto propia = [&](const QString& sql) {
        try {
          ConPreparada(bd, sql, {}, [](QSqlQuery&) { return 0; });
        } catch (const RtError& e) {
          if (PorRestaurar(Motor(), e)) throw TrasConexionPerdida(e, QStringLiteral("Transaccion"), sql);
          throw;
        }
      };
      if (mysql && !esperaBloqueoFijada_) {
        // The session's bounds failed to go in when the connection opened: without them a
        // held row is waited for nearly a minute and a gone workstation's for hours.
        propia(SesionEscritura());
        esperaBloqueoFijada_ = true;
      }
      propia(mysql ? QStringLiteral("START TRANSACTION") : QStringLiteral("BEGIN IMMEDIATE"));
      transaccion_ = true;
      cuerpo();
      propia(QStringLiteral("COMMIT"));
      transaccion_ = false;
      transaccionPerdida_.reset();
      return;
    } catch (...) {
      const RtError e = CapturaError();
      AvisaSiPerdida(Motor(), e);
      const bool sinServidor = SinServidor(Motor(), e.Numero);
      if (transaccion_) {
        // A server whose connection was lost or given up undoes the transaction itself.
        if (bd.isValid() && bd.isOpen() && !sinServidor) {
          QSqlQuery rollback(bd);
          CorreTextoSentencia(rollback, QStringLiteral("ROLLBACK"));
        }
        transaccion_ = false;
        transaccionPerdida_.reset();
        // A read kept inside the transaction may hold what was just undone.
        conservadas_.Deshecho();
      }
      if (!EsBloqueo(Motor(), e)) throw e;
      // A wait that ran its whole bound (the server's lock wait, SQLite's busy wait) counts;
      // a deadlock is told at once and is only tried again.
      const bool espera = mysql ? e.Numero == kErrorEsperaBloqueo : (e.Numero & 0xFF) == 5;
      const bool esperaAgotada = espera && ++esperasAgotadas >= kEsperasBloqueoServidor;
      if (esperaAgotada || intento >= kIntentosTransaccion) throw BloqueoAjeno(Motor(), e);
      // Another workstation holds the rows: give it a moment, at a random offset so that
      // two waiting workstations do not collide again.
      QThread::msleep(static_cast<unsigned long>(10 * intento + QRandomGenerator::global()->bounded(20)));
    }
  }
}

Recordset ZR_DB::LeeParaActualizar(const QString& Name, const QVariantList& Parametros) {
  if (!transaccion_)
    throw RtError(Errores::LlamadaNoValida, QStringLiteral("A locking read needs a transaction"),
                  QStringLiteral("ZR_DB.LeeParaActualizar"));
  const QString sql = Motor() == MotorBD::MariaDB ? Name + QStringLiteral(" FOR UPDATE") : Name;
  try {
    return Consulta(ConexionEscritura(), sql, Parametros);
  } catch (const RtError& e) {
    // The transaction is lost with its connection; the connections are restored for what
    // follows, or the loss said, as a write does.
    if (PorRestaurar(Motor(), e)) throw TrasConexionPerdida(e, QStringLiteral("LeeParaActualizar"), sql);
    throw;
  }
}

QStringList ZR_DB::ColumnasTabla(const QString& tabla) {
  const QString clave = tabla.trimmed().toLower();
  const auto it = columnas_.constFind(clave);
  if (it != columnas_.constEnd()) return it.value();
  // A table name is an identifier: letters, digits and "_" only, so that quoted it can name
  // nothing but a table. The table's own header then gives its columns, in one cheap read.
  static const QRegularExpression nombreTabla(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
  const RtError noEncontrada(kErrorTablaNoEncontrada, QStringLiteral("Cannot find the table '") + tabla + u'\'',
                             QStringLiteral("ZR_DB"));
  if (!nombreTabla.match(clave).hasMatch()) throw noEncontrada;
  Recordset rs;
  try {
    rs = Consulta(ConexionLectura(), QStringLiteral("SELECT * FROM ") + Cita(clave) + QStringLiteral(" LIMIT 0"), {});
  } catch (const RtError& e) {
    if (EsTablaInexistente(Motor(), e.Numero, e.Descripcion)) throw noEncontrada;
    throw;
  }
  QStringList columnas;
  QHash<QString, QString> nombres;
  for (int i = 0; i < rs.NumeroCampos(); ++i) {
    columnas << rs.NombreCampo(i);
    // The first of two names that differ only in case, as a search through the list finds.
    if (!nombres.contains(columnas.last().toLower())) nombres.insert(columnas.last().toLower(), columnas.last());
  }
  tablas_.insert(clave, clave);
  columnas_.insert(clave, columnas);
  nombresColumnas_.insert(clave, nombres);
  return columnas;
}

QString ZR_DB::TablaValida(const QString& tabla) {
  ColumnasTabla(tabla);
  return tablas_.value(tabla.trimmed().toLower());
}

QString ZR_DB::ColumnaValida(const QString& tabla, const QString& columna) {
  ColumnasTabla(tabla);
  const auto nombres = nombresColumnas_.constFind(tabla.trimmed().toLower());
  if (nombres == nombresColumnas_.constEnd()) return QString();
  return nombres->value(columna.trimmed().toLower());
}

bool ZR_DB::ExisteTabla(const QString& tabla) {
  try {
    return !ColumnasTabla(tabla).isEmpty();
  } catch (const RtError& e) {
    if (e.Numero == kErrorTablaNoEncontrada) return false;
    throw;
  }
}

QString ZR_DB::Cita(const QString& identificador) const { return CitaIdentificador(Motor(), identificador); }

int SilencioServidorMs() { return SilencioServidor(); }
void FijaSilencioServidorMs(int ms) { SilencioServidor() = ms > 0 ? ms : kSilencioServidorS * 1000; }

void FijaObservadorSentencias(std::function<void(const QString&, const QVariantList&)> observador) {
  ObservadorSentencias() = std::move(observador);
}

void ZR_DB::ExecuteFile(const QString& FilePath, const QVariant& Options, bool ComoRoot) {
  LimpiaError();
  if (Motor() != MotorBD::MariaDB) return;
  try {
    CorreScriptMySQL(FilePath, ComoRoot, QStringLiteral("ZR_DB.ExecuteFile"));
  } catch (...) {
    const RtError e = CapturaError();
    FijaError(e.Numero, e.Descripcion);
    Atrapa(QStringLiteral("ExecuteFile"),
           QStringLiteral("FilePath: ") + FilePath + QStringLiteral(", OPTIONS: ") + Options.toString());
  }
}

void ZR_DB::ExecuteFileEnc(const QString& FilePath, const QVariant& Options, bool ComoRoot) {
  LimpiaError();
  if (Motor() != MotorBD::MariaDB) return;
  try {
    CorreScriptCifradoMySQL(FilePath, ComoRoot, QStringLiteral("ZR_DB.ExecuteFileEnc"));
  } catch (...) {
    const RtError e = CapturaError();
    FijaError(e.Numero, e.Descripcion);
    Atrapa(QStringLiteral("ExecuteFileEnc"),
           QStringLiteral("FilePath: ") + FilePath + QStringLiteral(", OPTIONS: ") + Options.toString());
  }
}
