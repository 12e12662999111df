#include "lockdb/ZR_DB.h"

#include "lockdb/AjustesSitio.h"
#include "lockdb/Idiomas.h"
#include "lockdb/SentenciasCompiladas.h"
#include "platform/Procesos.h"
#include "shared/AmbitoPeticion.h"
#include "shared/Apartamento.h"
#include "shared/CajaMensaje.h"
#include "shared/CifradoScripts.h"
#include "shared/FechaHora.h"
#include "shared/Generales.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <QThread>

#include <atomic>

namespace {

// A read that meets a lock is tried again at once this many times more; a transaction
// that meets a lock or a deadlock runs again this many times.
constexpr int kReintentosBloqueo = 3;
constexpr int kIntentosTransaccion = 5;
// SQLite waits this long for another workstation's write lock before reporting busy.
constexpr int kEsperaBloqueoSqliteMs = 2000;

constexpr int kErrorFicheroNoEncontrado = 3024;  // "Could not find file"
constexpr int kErrorTablaNoEncontrada = ErroresBD::TablaNoEncontrada;

std::function<void()>& AccionConexionPerdida() {
  static std::function<void()> accion;
  return accion;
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

int NumeroDe(const QSqlError& e) {
  bool ok = false;
  const int n = e.nativeErrorCode().toInt(&ok);
  if (ok && n != 0) return n;
  return e.type() == QSqlError::ConnectionError ? ErroresBD::LlamadaFallida : ErroresBD::Reservado;
}

RtError ErrorDe(const QSqlError& e, const QString& origen) {
  QString texto = e.text().trimmed();
  if (texto.isEmpty()) texto = QStringLiteral("Database engine error");
  return RtError(NumeroDe(e), texto, origen);
}

// A database that never opened (or was closed) is no lost connection: nothing to reconnect.
RtError NoAbierta() {
  RtError e = ErrorEstandar(Errores::ObjetoNoFijado, QStringLiteral("ZR_DB"));
  e.Descripcion += QStringLiteral(" (the database is not open)");
  return e;
}

bool EsTablaInexistente(MotorBD motor, int numero, const QString& descripcion) {
  if (motor == MotorBD::MariaDB) return numero == 1146;
  return descripcion.contains(QLatin1String("no such table"), Qt::CaseInsensitive);
}

bool EsBloqueo(MotorBD motor, int numero) {
  if (motor == MotorBD::SQLite) return (numero & 0xFF) == 5 || (numero & 0xFF) == 6;  // BUSY, LOCKED
  return numero == 1205 || numero == 1213;  // lock wait timeout, deadlock
}

QVariant ValorParaMotor(MotorBD motor, const QVariant& v) {
  if (v.isNull()) return v;
  switch (v.typeId()) {
    case QMetaType::Bool:
      return v.toBool() ? 1 : 0;
    case QMetaType::QDateTime:
      if (motor == MotorBD::SQLite) return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
      return v;
    case QMetaType::QDate:
      if (motor == MotorBD::SQLite) return v.toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
      return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime:
      if (motor == MotorBD::SQLite) return v.toTime().toString(QStringLiteral("hh:mm:ss"));
      return v;
    default:
      return v;
  }
}

QVariant FechaDeTexto(const QString& texto, char tipo) {
  if (tipo == 'T') {
    for (const char* f : {"hh:mm:ss", "hh:mm", "h:mm"}) {
      const QTime t = QTime::fromString(texto, QLatin1String(f));
      if (t.isValid()) return t;
    }
    return texto;
  }
  for (const char* f : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-ddThh:mm:ss"}) {
    const QDateTime d = QDateTime::fromString(texto, QLatin1String(f));
    if (d.isValid()) return d;
  }
  const QDate d = QDate::fromString(texto, QStringLiteral("yyyy-MM-dd"));
  if (d.isValid()) return QDateTime(d, QTime(0, 0));
  return texto;
}

// The schema's date or time kind of a column ('D', 'T') whose values SQLite keeps as text;
// 0 for any other column, and for every column on MariaDB (its driver gives dates).
char FechaDeColumna(MotorBD motor, const QString& campo) {
  if (motor != MotorBD::SQLite) return 0;
  return ColumnasFechaEsquema().value(campo.toLower(), 0);
}

// The same types on both engines: whole numbers as qlonglong, DATETIME/TIME as dates. A
// column's date kind is looked up at its first text value (-1 until then).
QVariant ValorLeido(MotorBD motor, const QString& campo, signed char& tipoFecha, const QVariant& v) {
  if (v.isNull()) return QVariant();
  switch (v.typeId()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return v.toLongLong();
    case QMetaType::QString:
      if (tipoFecha < 0) tipoFecha = static_cast<signed char>(FechaDeColumna(motor, campo));
      if (tipoFecha != 0) return FechaDeTexto(v.toString(), static_cast<char>(tipoFecha));
      return v;
    default:
      return v;
  }
}

QSqlQuery Corre(MotorBD motor, QSqlDatabase& bd, const QString& sql, const QVariantList& parametros) {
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

// The tables a query reads: the names after FROM and JOIN, lower case.
QStringList TablasLeidas(const QString& sql) {
  static const QRegularExpression tabla(QStringLiteral("\\b(?:from|join)\\s+[`\"]?([A-Za-z0-9_]+)"),
                                        QRegularExpression::CaseInsensitiveOption);
  QStringList tablas;
  for (auto it = tabla.globalMatch(sql); it.hasNext();) tablas << it.next().captured(1).toLower();
  return tablas;
}

// The table a statement that changes data writes, lower case; "" when it cannot be told.
QString TablaEscrita(const QString& sql) {
  static const QRegularExpression tabla(
      QStringLiteral("^\\s*(?:insert(?:\\s+or\\s+\\w+)?(?:\\s+ignore)?\\s+into|replace\\s+into|update|delete\\s+from)"
                     "\\s+[`\"]?([A-Za-z0-9_]+)[`\"]?(?:\\s|\\(|$)"),
      QRegularExpression::CaseInsensitiveOption);
  // A statement that joins tables (MySQL's multi-table UPDATE and DELETE) may write any of them.
  static const QRegularExpression conJoin(QStringLiteral("\\bjoin\\b"), QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = tabla.match(sql);
  if (!m.hasMatch() || conJoin.match(sql).hasMatch()) return QString();
  return m.captured(1).toLower();
}

// ODBC writes a value that holds ";" or a brace in braces, doubling its closing braces.
QString ValorConexion(const QString& valor) {
  if (!valor.contains(u';') && !valor.contains(u'{') && !valor.contains(u'}')) return valor;
  QString v = valor;
  v.replace(QStringLiteral("}"), QStringLiteral("}}"));
  return u'{' + v + u'}';
}

}  // namespace

QString TextoConexionMySQL(const QString& servidor, const QString& puerto, const QString& base,
                           const QString& usuario, const QString& password) {
  return QStringLiteral("Driver={MySQL ODBC 5.2 Unicode Driver};Server=") + ValorConexion(servidor) +
         QStringLiteral(";Port=") + ValorConexion(puerto) + QStringLiteral(";Database=") + ValorConexion(base) +
         QStringLiteral("; User=") + ValorConexion(usuario) + QStringLiteral(";Password=") +
         ValorConexion(password) + QStringLiteral(";Option=4194323;");
}

QHash<QString, QString> LeeTextoConexion(const QString& texto) {
  QHash<QString, QString> r;
  qsizetype i = 0;
  while (i < texto.size()) {
    const qsizetype igual = texto.indexOf(u'=', i);
    if (igual < 0) break;
    const QString clave = texto.mid(i, igual - i).trimmed().toLower();
    QString valor;
    qsizetype j = igual + 1;
    if (j < texto.size() && texto.at(j) == u'{') {
      ++j;
      while (j < texto.size()) {
        if (texto.at(j) == u'}') {
          if (j + 1 < texto.size() && texto.at(j + 1) == u'}') {
            valor += u'}';
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        valor += texto.at(j++);
      }
      const qsizetype fin = texto.indexOf(u';', j);
      i = fin < 0 ? texto.size() : fin + 1;
    } else {
      const qsizetype fin = texto.indexOf(u';', j);
      valor = texto.mid(j, fin < 0 ? -1 : fin - j);
      i = fin < 0 ? texto.size() : fin + 1;
    }
    if (!clave.isEmpty()) r.insert(clave, valor);
  }
  return r;
}

void FijaAccionConexionPerdida(std::function<void()> accion) { AccionConexionPerdida() = std::move(accion); }

QString ReescribeSentencia(const QString& sentencia, bool cambiarFormatoFecha) {
  QString s = sentencia;
  if (s.contains(QLatin1String("delete *"), Qt::CaseInsensitive)) {
    s = s.toLower();
    s.replace(QLatin1String("delete * "), QLatin1String("delete "));
    s.replace(QLatin1String("delete *"), QLatin1String("delete "));
  }
  if (!cambiarFormatoFecha) return s;
  qsizetype abre = s.indexOf(u'#');
  const bool literales = abre >= 0;
  while (abre >= 0) {
    const qsizetype cierra = s.indexOf(u'#', abre + 1);
    if (cierra < 0) break;
    // Year first keeps the same number of characters, so the positions stay valid.
    const QString fecha = s.mid(abre + 1, cierra - abre - 1);
    s.replace(abre + 1, fecha.size(), FechaAMD(fecha));
    abre = s.indexOf(u'#', cierra + 1);
  }
  if (literales) s.replace(u'#', u'\'');
  return s;
}

ZR_DB::ZR_DB() : tipoBase_(QStringLiteral("ACCESS")) {
  nombreLectura_ = NuevoNombreConexion();
  nombreEscritura_ = nombreLectura_ + QStringLiteral("_w");
  LimpiaError();
}

ZR_DB::~ZR_DB() {
  preparadas_.clear();
  Suelta(escritura_, nombreEscritura_);
  Suelta(lectura_, nombreLectura_);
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
  GrabaError(QStringLiteral("ZR_DB.") + miembro, RtError(errorNumero_, errorDescripcion_, QStringLiteral("ZR_DB.") + miembro),
             texto);
}

bool ZR_DB::Abierta() const { return lectura_.isValid() && lectura_.isOpen(); }

bool ZR_DB::CompruebaConexiones() {
  if (Motor() != MotorBD::MariaDB) return true;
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
  preparadas_.remove(nombre);
  Suelta(bd, nombre);
  if (Motor() == MotorBD::SQLite) {
    bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
    bd.setDatabaseName(nombreFichero_);
    bd.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kEsperaBloqueoSqliteMs));
  } else {
    const QHash<QString, QString> c = LeeTextoConexion(textoConexion_);
    bd = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), nombre);
    bd.setHostName(c.value(QStringLiteral("server")));
    bool ok = false;
    const int puerto = c.value(QStringLiteral("port")).toInt(&ok);
    if (ok && puerto > 0) bd.setPort(puerto);
    bd.setDatabaseName(c.value(QStringLiteral("database")));
    bd.setUserName(c.value(QStringLiteral("user")));
    bd.setPassword(c.value(QStringLiteral("password")));
    // Bounded waits: a server that does not answer never hangs the front desk.
    bd.setConnectOptions(
        QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=60;MYSQL_OPT_WRITE_TIMEOUT=60;CLIENT_FOUND_ROWS"));
  }
  if (!bd.open()) {
    const RtError e = ErrorDe(bd.lastError(), QString());
    FijaError(e.Numero, e.Descripcion);
    Suelta(bd, nombre);
    return false;
  }
  if (&bd == &escritura_) esperaBloqueoFijada_ = false;
  return true;
}

bool ZR_DB::OpenDatabase(const QString& Name, bool Exclusivo, bool SoloLectura, const QString& Connect) {
  (void)Exclusivo;
  LimpiaError();
  textoConexion_ = Connect;
  columnas_.clear();
  nombresColumnas_.clear();
  tablas_.clear();
  conservadas_.clear();
  ajustesPeticion_.clear();
  versionConservadas_.reset();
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
      preparadas_.remove(nombreLectura_);
      Suelta(lectura_, nombreLectura_);
      Atrapa(QStringLiteral("OpenDatabase"), QStringLiteral("QUERY: ") + Name);
      return false;
    }
  }
  return true;
}

void ZR_DB::CloseDB() {
  LimpiaError();
  preparadas_.clear();
  conservadas_.clear();
  ajustesPeticion_.clear();
  versionConservadas_.reset();
  Suelta(escritura_, nombreEscritura_);
  if (lectura_.isValid()) lectura_.close();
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
  if (!bd.isValid() || !bd.isOpen()) throw NoAbierta();
  QSqlQuery* q = Preparada(bd, sql, parametros);
  if (!q) {
    QSqlQuery suelta = Corre(Motor(), bd, sql, parametros);
    return lee(suelta);
  }
  try {
    CorrePreparada(Motor(), *q, sql, parametros);
    auto r = lee(*q);
    // Reset at once: a statement left open would keep SQLite's read lock.
    q->finish();
    return r;
  } catch (...) {
    q->finish();
    preparadas_[bd.connectionName()].remove(sql);
    throw;
  }
}

Recordset ZR_DB::Consulta(QSqlDatabase& bd, const QString& sql, const QVariantList& parametros) {
  return ConPreparada(bd, sql, parametros, [&](QSqlQuery& q) { return LeeFilas(Motor(), q); });
}

void ZR_DB::OlvidaConservadasDe(const QString& escritura) {
  // A program writes with a few statements, again and again: each is looked at once.
  auto conocida = tablasEscritas_.constFind(escritura);
  if (conocida == tablasEscritas_.constEnd()) {
    if (tablasEscritas_.size() >= kMaximoPreparadas) tablasEscritas_.clear();
    conocida = tablasEscritas_.insert(escritura, TablaEscrita(escritura));
  }
  const QString escrita = conocida.value();
  std::erase_if(ajustesPeticion_, [&](const auto& par) {
    return escrita.isEmpty() || par.first.trimmed().toLower() == escrita;
  });
  if (escrita.isEmpty()) {
    conservadas_.clear();
    return;
  }
  std::erase_if(conservadas_, [&](const auto& par) {
    return par.second.tablas.isEmpty() || par.second.tablas.contains(escrita);
  });
}

int ZR_DB::Ejecuta(QSqlDatabase& bd, const QString& sql, const QVariantList& parametros) {
  // What this object writes may change what it kept.
  OlvidaConservadasDe(sql);
  try {
    return ConPreparada(bd, sql, parametros, [&](QSqlQuery& q) {
      if (q.isSelect()) ultimoResultado_ = LeeFilas(Motor(), q);
      return q.numRowsAffected();
    });
  } catch (const RtError& e) {
    // A write that meets a lost connection is not sent again (it may have reached the
    // server), but the connection is restored for what follows, or reported lost as a read
    // that cannot restore it is.
    if (Motor() == MotorBD::MariaDB && EsConexionPerdida(e.Numero)) {
      CierraADO();
      if (!Reconecta()) ConexionPerdida();
    }
    throw;
  }
}

namespace {

QString ClaveConservada(const QString& sql, const QVariantList& parametros) {
  QString clave = sql;
  for (const QVariant& p : parametros) clave += QChar(0x1F) + p.toString() + QChar(0x1E) + QString::number(p.typeId());
  return clave;
}

}  // namespace

const Recordset* ZR_DB::LecturaConservada(const QString& sql, const QVariantList& parametros) {
  const QString clave = ClaveConservada(sql, parametros);
  const auto it = conservadas_.find(clave);
  if (it != conservadas_.end()) return &it->second.filas;
  std::unique_ptr<Recordset> rs = OpenRecordset(sql, parametros);
  if (!rs) return nullptr;
  return &conservadas_.insert_or_assign(clave, Conservada{std::move(*rs), TablasLeidas(sql)}).first->second.filas;
}

const Recordset& ZR_DB::LecturaConservada_Error(const QString& sql, const QVariantList& parametros) {
  const QString clave = ClaveConservada(sql, parametros);
  const auto it = conservadas_.find(clave);
  if (it != conservadas_.end()) return it->second.filas;
  Recordset rs = OpenRecordset_Error(sql, parametros);
  return conservadas_.insert_or_assign(clave, Conservada{std::move(rs), TablasLeidas(sql)}).first->second.filas;
}

namespace {

// The rows of a settings table whose codigo is 1.
Recordset FilaUno(const QString& tabla, Recordset todas) {
  QStringList nombres;
  for (int i = 0; i < todas.NumeroCampos(); ++i) nombres << todas.NombreCampo(i);
  std::vector<QVariantList> filas;
  if (!todas.TieneCampo(QStringLiteral("codigo")))
    throw RtError(ErroresBD::ElementoNoEncontrado, QStringLiteral("The table ") + tabla + QStringLiteral(" has no column codigo"),
                  QStringLiteral("ZR_DB.FilaAjustes"));
  for (todas.MoveFirst(); !todas.Eof(); todas.MoveNext()) {
    const QVariant codigo = todas.Campo(QStringLiteral("codigo"));
    if (codigo.isNull() || codigo.toLongLong() != 1) continue;
    QVariantList fila;
    for (int i = 0; i < todas.NumeroCampos(); ++i) fila << todas.Campo(i);
    filas.push_back(std::move(fila));
  }
  return Recordset(std::move(nombres), std::move(filas));
}

}  // namespace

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
  if (version && version == versionConservadas_) {
    // Still current: the settings tables belong to this request too.
    for (auto& [tabla, ajustes] : ajustesPeticion_) ajustes.peticion = PeticionEnCurso();
    return;
  }
  conservadas_.clear();
  ajustesPeticion_.clear();
  versionConservadas_ = version;
}

ZR_DB::AjustesPeticion& ZR_DB::AjustesDePeticion(const QString& tabla) {
  AjustesPeticion& a = ajustesPeticion_[tabla];
  if (a.peticion == PeticionEnCurso()) return a;
  std::unique_ptr<Recordset> rs = OpenRecordset(QStringLiteral("SELECT * FROM ") + Cita(TablaValida(tabla)));
  if (!rs) {
    ajustesPeticion_.erase(tabla);
    throw RtError(errorNumero_, errorDescripcion_, QStringLiteral("ZR_DB.FilaAjustes"));
  }
  a.filas = std::move(*rs);
  a.fila.reset();
  a.peticion = PeticionEnCurso();
  return a;
}

const Recordset& ZR_DB::FilasAjustes(const QString& tabla) {
  if (PeticionEnCurso() != 0) return AjustesDePeticion(tabla).filas;
  const Recordset* filas = LecturaConservada(QStringLiteral("SELECT * FROM ") + Cita(TablaValida(tabla)));
  if (!filas) throw RtError(errorNumero_, errorDescripcion_, QStringLiteral("ZR_DB.FilaAjustes"));
  return *filas;
}

const Recordset& ZR_DB::FilaAjustes(const QString& tabla) {
  if (PeticionEnCurso() != 0) {
    AjustesPeticion& a = AjustesDePeticion(tabla);
    if (!a.fila) a.fila = FilaUno(tabla, a.filas);
    return *a.fila;
  }
  // Taken from the table's kept rows (the start-up reads them all), kept on its own.
  const QString clave = QStringLiteral("SELECT * FROM ") + Cita(TablaValida(tabla)) + QStringLiteral(" WHERE codigo = 1");
  const auto it = conservadas_.find(clave);
  if (it != conservadas_.end()) return it->second.filas;
  Recordset fila = FilaUno(tabla, FilasAjustes(tabla));
  return conservadas_.insert_or_assign(clave, Conservada{std::move(fila), {tabla.trimmed().toLower()}})
      .first->second.filas;
}

int ZR_DB::EscribeAjuste(const QString& tabla, const QString& columna, const QVariant& valor) {
  const QString t = TablaValida(tabla);
  // The request's copy of the table is set aside while the statement runs (a write to the
  // table drops it) and comes back with the new value.
  auto copia = ajustesPeticion_.extract(tabla);
  const int filas = Execute_Error(QStringLiteral("UPDATE ") + Cita(t) + QStringLiteral(" SET ") + Cita(columna) +
                                      QStringLiteral(" = ? WHERE codigo = 1"),
                                  {valor});
  if (copia.empty() || copia.mapped().peticion != PeticionEnCurso()) return filas;
  const QVariant guardado = ValorParaMotor(Motor(), valor);
  const auto cambia = [&](Recordset& rs, bool todas) {
    if (rs.Vacio()) return;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
      if (todas) {
        const QVariant codigo = rs.Campo(QStringLiteral("codigo"));
        if (codigo.isNull() || codigo.toLongLong() != 1) continue;
      }
      rs.FijaCampo(columna, guardado);
    }
    rs.MoveFirst();
  };
  cambia(copia.mapped().filas, true);
  if (copia.mapped().fila) cambia(*copia.mapped().fila, false);
  ajustesPeticion_.insert(std::move(copia));
  return filas;
}

std::unique_ptr<Recordset> ZR_DB::OpenRecordset(const QString& Name, const QVariantList& Parametros) {
  LimpiaError();
  int reconexiones = 0;
  int reintentos = 0;
  for (;;) {
    try {
      auto rs = std::make_unique<Recordset>(Consulta(ConexionLectura(), Name, Parametros));
      LimpiaError();
      return rs;
    } catch (...) {
      const RtError e = CapturaError();
      FijaError(e.Numero, e.Descripcion);
      if (EsBloqueo(Motor(), e.Numero) && reintentos < kReintentosBloqueo) {
        ++reintentos;
        continue;
      }
      if (Motor() == MotorBD::MariaDB && !transaccion_ && EsConexionPerdida(e.Numero) && reconexiones == 0) {
        reconexiones = 1;
        CierraADO();
        if (Reconecta()) continue;
        Atrapa(QStringLiteral("OpenRecordset"), QStringLiteral("QUERY: ") + Name);
        ConexionPerdida();
        return nullptr;
      }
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

void ZR_DB::CierraADO() {
  if (Motor() != MotorBD::MariaDB) return;
  preparadas_.remove(nombreEscritura_);
  Suelta(escritura_, nombreEscritura_);
}

void ZR_DB::ConexionPerdida() { ConexionBDPerdida(); }

bool EsConexionPerdida(int numero) {
  // Server gone away, lost during query, cannot connect, killed, closed for inactivity.
  return numero == 2006 || numero == 2013 || numero == 2002 || numero == 2003 || numero == 2055 ||
         numero == 1927 || numero == 4031 || numero == ErroresBD::LlamadaFallida;
}

quint64& PerdidasConexion() {
  struct MarcaPerdidasConexion;
  return DeApartamento<quint64, MarcaPerdidasConexion>();
}

quint64 ConexionesBDPerdidas() { return PerdidasConexion(); }

void ConexionBDPerdida() {
  ++PerdidasConexion();
  // Called from trapped members: nothing may escape from here.
  try {
    MensajeFinal(TextoIdioma(2246) + QStringLiteral("\r\n\r\n") + TextoIdioma(1153), Caja::Critical,
                 QStringLiteral("Error"));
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
  for (int intento = 1;; ++intento) {
    if (mysql && !EscrituraAbierta()) ConectaADO();
    QSqlDatabase& bd = ConexionEscritura();
    try {
      if (mysql && !esperaBloqueoFijada_) {
        // A row another workstation holds is waited for a few seconds, not the server's
        // default of nearly a minute; the transaction then runs again.
        Corre(Motor(), bd, QStringLiteral("SET SESSION innodb_lock_wait_timeout = 3"), {});
        esperaBloqueoFijada_ = true;
      }
      // Kept prepared like every other statement (SQLite would compile them at every run).
      const auto sinFilas = [](QSqlQuery&) { return 0; };
      ConPreparada(bd, mysql ? QStringLiteral("START TRANSACTION") : QStringLiteral("BEGIN IMMEDIATE"), {}, sinFilas);
      transaccion_ = true;
      cuerpo();
      ConPreparada(bd, QStringLiteral("COMMIT"), {}, sinFilas);
      transaccion_ = false;
      return;
    } catch (...) {
      const RtError e = CapturaError();
      if (transaccion_) {
        QSqlQuery rollback(bd);
        CorreTextoSentencia(rollback, QStringLiteral("ROLLBACK"));
        transaccion_ = false;
        // A read kept inside the transaction may hold what was just undone.
        conservadas_.clear();
        ajustesPeticion_.clear();
      }
      if (!EsBloqueo(Motor(), e.Numero) || intento >= kIntentosTransaccion) throw e;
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
  return Consulta(ConexionEscritura(), sql, Parametros);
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

QString ZR_DB::Cita(const QString& identificador) const {
  QString s = identificador;
  if (Motor() == MotorBD::MariaDB) return u'`' + s.replace(QStringLiteral("`"), QStringLiteral("``")) + u'`';
  return u'"' + s.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

namespace {

struct ClienteMySQL {
  QString programa = QStringLiteral("mysql");
  int esperaMaximaMs = 10 * 60 * 1000;
};

ClienteMySQL& Cliente() {
  static ClienteMySQL cliente;
  return cliente;
}

// A value of an option file, quoted, with its backslashes, quotes and line breaks escaped.
QString ValorOpcion(QString v) {
  v.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
  v.replace(QStringLiteral("\""), QStringLiteral("\\\""));
  v.replace(QStringLiteral("\n"), QStringLiteral("\\n"));
  v.replace(QStringLiteral("\r"), QStringLiteral("\\r"));
  return u'"' + v + u'"';
}

}  // namespace

void FijaObservadorSentencias(std::function<void(const QString&, const QVariantList&)> observador) {
  ObservadorSentencias() = std::move(observador);
}

void FijaClienteMySQL(const QString& programa, int esperaMaximaMs) {
  Cliente().programa = programa.isEmpty() ? QStringLiteral("mysql") : programa;
  Cliente().esperaMaximaMs = esperaMaximaMs > 0 ? esperaMaximaMs : 10 * 60 * 1000;
}

namespace {

// Runs the mysql client on the site's lock database, fed by the file or the bytes the
// order carries. The password never reaches the command line: the client reads it from a
// file only this user can read, removed when the call ends. Raises on any failure.
void CorreClienteMySQL(OrdenExterna orden, bool ComoRoot, const QString& origen) {
  const AjustesSitio& a = Ajustes();
  QTemporaryFile opciones(QDir::tempPath() + QStringLiteral("/habitalis-mysql-XXXXXX.cnf"));
  if (!opciones.open())
    throw RtError(ErroresBD::ProgramaExterno, QStringLiteral("Cannot create the client's options file"), origen);
  opciones.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const QString texto = QStringLiteral("[client]\nhost=") + ValorOpcion(a.ServidorMySQL) + QStringLiteral("\nport=") +
                        ValorOpcion(a.PuertoMySQL) + QStringLiteral("\nuser=") +
                        ValorOpcion(ComoRoot ? QStringLiteral("root") : a.UsuarioMySQL) +
                        QStringLiteral("\npassword=") + ValorOpcion(ComoRoot ? a.PasswordRoot : a.PasswordMySQL) +
                        QStringLiteral("\n");
  opciones.write(texto.toUtf8());
  opciones.flush();

  orden.programa = Cliente().programa;
  orden.argumentos = {QStringLiteral("--defaults-extra-file=") + opciones.fileName(), QStringLiteral("--batch"),
                      QStringLiteral("--database=") + a.BaseMySQL};
  orden.limiteMs = Cliente().esperaMaximaMs;
  const ResultadoOrden r = ShellAndWait(orden);
  if (r.tiempoAgotado)
    throw RtError(ErroresBD::ProgramaExterno,
                  QStringLiteral("The mysql client did not finish within %1 ms and was stopped").arg(orden.limiteMs),
                  origen);
  if (r.codigoSalida != 0) {
    const QString salida = QString::fromLocal8Bit(r.salida).trimmed().left(300);
    throw RtError(ErroresBD::ProgramaExterno,
                  QStringLiteral("The mysql client ended with status %1: %2").arg(r.codigoSalida).arg(salida), origen);
  }
}

}  // namespace

void ZR_DB::ExecuteFile(const QString& FilePath, const QVariant& Options, bool ComoRoot) {
  LimpiaError();
  if (Motor() != MotorBD::MariaDB) return;
  try {
    if (!QFileInfo(FilePath).isFile())
      throw RtError(53, QStringLiteral("File not found: ") + FilePath, QStringLiteral("ZR_DB.ExecuteFile"));
    OrdenExterna orden;
    orden.entradaDesdeFichero = FilePath;
    CorreClienteMySQL(orden, ComoRoot, QStringLiteral("ZR_DB.ExecuteFile"));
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
  QByteArray plano;
  try {
    QFile fichero(FilePath);
    if (!QFileInfo(FilePath).isFile() || !fichero.open(QIODevice::ReadOnly))
      throw RtError(53, QStringLiteral("File not found: ") + FilePath, QStringLiteral("ZR_DB.ExecuteFileEnc"));
    // The plain script exists only in this process's memory and in the pipe to the client.
    plano = DescifraScript(fichero.readAll());
    OrdenExterna orden;
    orden.entrada = plano;
    CorreClienteMySQL(std::move(orden), ComoRoot, QStringLiteral("ZR_DB.ExecuteFileEnc"));
  } catch (...) {
    const RtError e = CapturaError();
    FijaError(e.Numero, e.Descripcion);
    Atrapa(QStringLiteral("ExecuteFileEnc"),
           QStringLiteral("FilePath: ") + FilePath + QStringLiteral(", OPTIONS: ") + Options.toString());
  }
  plano.fill('\0');
}
