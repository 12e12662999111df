#pragma once

#include "lockdb/AlmacenLecturas.h"
#include "lockdb/EsquemaBD.h"
#include "lockdb/Recordset.h"
#include "lockdb/TextoConexionMySQL.h"
#include "shared/RtError.h"

#include <QtGlobal>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QSqlQuery;

// The one gateway to the lock-management database, over an SQLite file (TipoBase
// "ACCESS") or a MariaDB/MySQL server ("MYSQL"). Reads go through the database handle; on
// MySQL, statements that change data go through a second connection. Trapped members keep
// the failure as the last error (0 and "" after success) and log it as "ZR_DB.<member>";
// the *_Error members and the transaction raise RtError instead. Every value is bound as
// a parameter: the statement text never carries request, record or setting data.
class ZR_DB final {
 public:
  ZR_DB();
  ~ZR_DB();
  Q_DISABLE_COPY_MOVE(ZR_DB)

  // Opens the database: for "ACCESS" Name is the file path (Connect is ignored: the file
  // has no password, its permissions protect it); for "MYSQL" Name is empty and Connect
  // the connect text (TextoConexionMySQL). A file that is not a database fails here.
  bool OpenDatabase(const QString& Name, bool Exclusivo, bool SoloLectura, const QString& Connect);
  void CloseDB();
  bool Abierta() const;
  // MySQL: how long a statement of this object may go unanswered before its connection
  // counts as lost, set before OpenDatabase, for an object that runs what a server may
  // rightly take minutes over (a large table rebuilt); 0, the default: SilencioServidorMs.
  void EsperaRespuestaMs(int ms) { esperaRespuestaMs_ = ms; }
  // MySQL: asks both connections for a trivial answer, reopening a lost one; false when a
  // connection cannot be had. Always true on "ACCESS".
  bool CompruebaConexiones();

  // A query's rows, or nullptr on failure (last error set). A lock conflict is retried a
  // few times; a lost MySQL connection is reopened once and the query tried again; when
  // the connection cannot be restored the "connection lost" box is shown (on standard
  // error while messages are off) and the action installed with FijaAccionConexionPerdida
  // runs.
  std::unique_ptr<Recordset> OpenRecordset(const QString& Name, const QVariantList& Parametros = {});
  // The same query without trapping: failures raise RtError and leave the last error alone.
  Recordset OpenRecordset_Error(const QString& Name, const QVariantList& Parametros = {});

  // MySQL: opens the write connection when it is missing or not open. Nothing on "ACCESS".
  void ConectaADO();
  // Does nothing: the write connection stays open until the object ends.
  void DesconectaADO() {}

  // Runs a statement that changes data. "delete *" (any case) makes the whole statement
  // lower case and becomes "delete "; with CambiarFormatoFecha, #m/d/y [time]# literals
  // become 'y-m-d [time]'. Both rules touch the text only, never a bound value.
  void Execute(const QString& Query, const QVariantList& Parametros = {}, bool CambiarFormatoFecha = false,
               const QVariant& Options = {});
  // The same without trapping; returns the number of rows changed.
  int Execute_Error(const QString& Query, const QVariantList& Parametros = {});

  // MySQL only: runs an SQL script file with the mysql client (ClienteMySQL.h). ComoRoot
  // uses the root account and its password instead of the settings' user.
  void ExecuteFile(const QString& FilePath, const QVariant& Options = {}, bool ComoRoot = false);
  // The same for a script file kept enciphered (CifradoScripts): deciphered in memory and
  // fed to the client through its standard input, never written to disk in clear.
  void ExecuteFileEnc(const QString& FilePath, const QVariant& Options = {}, bool ComoRoot = false);

  // Runs the body as one transaction that holds the write lock of the rows it reads with
  // LeeParaActualizar (BEGIN IMMEDIATE on SQLite, START TRANSACTION with SELECT ... FOR
  // UPDATE on MariaDB), so that several workstations sharing the database never lose an
  // update. A lock conflict or deadlock rolls back and runs the body again, a bounded
  // number of times (on the server, a row still held after two waits of a few seconds
  // raises at once, in words); any other failure rolls back and raises. A server lost under
  // one of its statements undoes it with the connection: the connection is restored for what
  // follows the transaction, and every later statement of the body, its COMMIT included,
  // raises that loss unsent instead of running outside any transaction. A COMMIT that fails
  // with the server lost once it was sent may have been made (EscrituraEnDuda).
  void Transaccion(const std::function<void()>& cuerpo);
  bool EnTransaccion() const { return transaccion_; }
  // Inside Transaccion: reads rows and locks them until the transaction ends.
  Recordset LeeParaActualizar(const QString& Name, const QVariantList& Parametros = {});

  // The columns of a table as the database names them (cached); raises when the table
  // cannot be read. A column name that a caller passes is checked against this list.
  QStringList ColumnasTabla(const QString& tabla);
  // The table's name to put in a statement: the name asked, trimmed and in lower case (as
  // the schema spells every table, whatever the server's case setting), once it is known
  // to be a name of letters, digits and "_" that the database has a table of; raises when
  // there is no such table.
  QString TablaValida(const QString& tabla);
  // The column's name as the table spells it, or "" when the table has no such column.
  QString ColumnaValida(const QString& tabla, const QString& columna);
  bool ExisteTabla(const QString& tabla);
  // An identifier written for the engine (already checked against the table).
  QString Cita(const QString& identificador) const;

  // The multi-character wildcard of a LIKE pattern ("%" on both engines).
  QString ComodinLike() const { return QStringLiteral("%"); }

  QString TipoBase() const { return tipoBase_; }
  void TipoBase(const QString& valor) { tipoBase_ = valor; }
  MotorBD Motor() const;
  int UltimoErrorNumber() const { return errorNumero_; }
  QString UltimoErrorDescription() const { return errorDescripcion_; }
  // The rows the last MySQL Execute returned (empty when it returned none).
  const Recordset& ADO_RecordSet() const { return ultimoResultado_; }

  // A read of the site's configuration (the settings rows, the areas) that a card
  // operation repeats: the rows are read once and kept until this object writes to a
  // table the read names (any write, when either statement's tables cannot be told), the
  // database opens again, OlvidaConservadas is called, or a request starts
  // (RenuevaConservadas) after another connection changed the database. Nullptr when the
  // read failed (as OpenRecordset).
  const Recordset* LecturaConservada(const QString& sql, const QVariantList& parametros = {});
  // The same without trapping, as OpenRecordset_Error.
  const Recordset& LecturaConservada_Error(const QString& sql, const QVariantList& parametros = {});
  // Every row of a single-row settings table (cfg, cfg_especial), and its row codigo = 1
  // taken from them. Inside a request (AmbitoPeticion) the table is read once, at its first
  // use, and kept for the whole request (and for the next ones while RenuevaConservadas
  // finds the database unchanged): only the request's own writes through EscribeAjuste
  // change the copy (another write to the table, or a rollback, has it read again).
  // Outside a request they are kept as the reads above. Raise RtError when the read fails.
  const Recordset& FilasAjustes(const QString& tabla);
  const Recordset& FilaAjustes(const QString& tabla);
  // Sets a column (a name checked against the table) of the settings table's row codigo = 1
  // and keeps the request's copy of the row in step; the number of rows changed. Raises as
  // Execute_Error.
  int EscribeAjuste(const QString& tabla, const QString& columna, const QVariant& valor);
  void OlvidaConservadas() { conservadas_.OlvidaLecturas(); }
  // At the start of each request: the kept reads, the settings tables included, stay only
  // while no other connection has committed a change since they were read. SQLite tells
  // (its data version); a server does not, so there everything is read again.
  void RenuevaConservadas();

  // Gives back the memory the engine keeps between statements (the file database's page
  // cache, which otherwise grows with the file up to its bound); the next statements read
  // their pages again. Nothing on MySQL, inside a transaction or while closed. Never raises.
  void SueltaMemoria();

  // The handle of the write connection: open ("1") or closed; for tests and ConectaADO.
  bool EscrituraAbierta() const;

 private:
  void LimpiaError();
  void FijaError(int numero, const QString& descripcion);
  void Atrapa(const QString& miembro, const QString& texto);
  QSqlDatabase& ConexionEscritura();
  QSqlDatabase& ConexionLectura();
  // avisa: a lost connection is told to the request under way (OyenteBD.h).
  Recordset Consulta(QSqlDatabase& bd, const QString& sql, const QVariantList& parametros, bool avisa = true);
  // The statement prepared on the connection (kept for the next call), or nullptr when it
  // is better run unprepared.
  QSqlQuery* Preparada(QSqlDatabase& bd, const QString& sql, const QVariantList& parametros);
  template <typename Lectura>
  auto ConPreparada(QSqlDatabase& bd, const QString& sql, const QVariantList& parametros, Lectura lee);
  int Ejecuta(QSqlDatabase& bd, const QString& sql, const QVariantList& parametros);
  bool AbreConexion(QSqlDatabase& bd, const QString& nombre);
  // Closes the connection, lets its prepared statements go and forgets it.
  void SueltaConexion(QSqlDatabase& bd, const QString& nombre);
  bool Reconecta();
  // After a connection could not be had and the failure was said (the last error): when it
  // says the server cannot be reached, the statements asked of a connection not open raise
  // it, unsent and said already, until both connections open again.
  void GuardaPerdida();
  void CierraADO();
  void ConexionPerdida();
  // After a statement that met its server gone: the connections are opened again for what
  // follows, and the error comes back as it was; when they cannot be, the loss is said here,
  // once, with the reconnection's failure (which names the server), the program's action for
  // a lost connection runs, and the error comes back marked as said.
  RtError TrasConexionPerdida(const RtError& e, const QString& miembro, const QString& sql);
  // The failure of a trapped read, for a caller that raises it: the read has logged it.
  RtError ErrorDeLectura() const;
  // Whether the server left a statement of the request under way unanswered for the whole
  // bound (SilencioServidorMs): the request sends it nothing more.
  bool Callado() const;
  // The bound this object's statements may go unanswered (EsperaRespuestaMs).
  int SilencioMs() const;
  // The failure of a statement not sent for that reason: a lost connection, already said.
  RtError SinRespuestaAntes() const;

  QString tipoBase_;
  QString textoConexion_;
  QString nombreFichero_;
  QString nombreLectura_;
  QString nombreEscritura_;
  QSqlDatabase lectura_;
  QSqlDatabase escritura_;
  Recordset ultimoResultado_;
  int errorNumero_ = 0;
  QString errorDescripcion_;
  bool transaccion_ = false;
  // The loss of the connection the transaction under way began on (marked unsent).
  std::optional<RtError> transaccionPerdida_;
  // The server's loss this object gave its connections up after (GuardaPerdida).
  std::optional<RtError> perdida_;
  bool esperaBloqueoFijada_ = false;
  quint64 calladoEn_ = 0;  // the request in which the server went silent
  int esperaRespuestaMs_ = 0;
  QHash<QString, QStringList> columnas_;
  QHash<QString, QString> tablas_;
  // By connection name, then statement text.
  QHash<QString, QHash<QString, std::shared_ptr<QSqlQuery>>> preparadas_;
  // The reads kept between statements and requests, and the settings tables of a request.
  AlmacenLecturas conservadas_;
  AlmacenLecturas::AjustesPeticion& AjustesDePeticion(const QString& tabla);
  // Lower-case column name to the name as the table spells it, per table.
  QHash<QString, QHash<QString, QString>> nombresColumnas_;
};

// What the program does when a lost MySQL connection cannot be restored: the interface
// program shuts down in order (once the request under way is answered), the library closes
// its databases. Tests install their own; an empty function does nothing more than the
// message.
void FijaAccionConexionPerdida(std::function<void()> accion);
// A connection to the server that is lost and cannot be restored, wherever a request finds
// it: told to the request under way, then the "connection lost" box (on standard error
// while messages are off), then the action above. Never raises.
void ConexionBDPerdida();
// Whether an engine error number says that the connection to the server is gone.
bool EsConexionPerdida(int numero);
// Whether a write that failed may have been kept all the same: it reached a server that was
// lost before its reply. One that found no connection, or could not make one, never did.
bool EscrituraEnDuda(const RtError& e);
// Whether a server's error number says that another session held a row the statement
// needed (a lock wait timed out, or a deadlock). ZR_DB raises it, once it stops waiting,
// in words that say another workstation holds the lock database.
bool EsBloqueoServidor(int numero);
// The same for the database of the site's settings, either engine: on SQLite, another
// program held the file's lock past the waits allowed ("another program holds the lock
// database ...").
bool EsBloqueoBD(int numero);

// How long a MariaDB statement may go unanswered before its connection counts as lost (the
// connections' read and write bounds, set as they open); tests shorten it, 0 puts it back.
int SilencioServidorMs();
void FijaSilencioServidorMs(int ms);

// Tests watch every statement the database objects run (its text and values), for
// example to ask the engine how it would run it; an empty function stops watching.
void FijaObservadorSentencias(std::function<void(const QString& sql, const QVariantList& parametros)> observador);
