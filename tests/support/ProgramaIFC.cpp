/*
 * Generates a throwaway demo site, puts a copy of the built program in it and drives that copy as
 * a child process. Prepara has to succeed first; the settings in hotel.mdb and cfg.xml can then be
 * changed, and a start, a wait and an end follow. The child's output gathers in salida_ as
 * QProcess signals it, and the waits judge by that text and by the process state. The preparation
 * and settings steps that fail leave their reason in error_.
 */
#include "tests/support/ProgramaIFC.h"

#include "platform/Espera.h"
#include "shared/CfgXml.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/SitioPrueba.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <csignal>
#include <unistd.h>

// HAB_BINARY_DIR is taken as it stands. Without it the search covers the executable's folder and
// up to three folders above: from /b/tests/x/bin, a build in /b is found on the fourth pass. An
// empty result means that none of them holds the program.
QString ProgramaIFC::CarpetaCompilacion() {
  const QString env = VariableEntorno("HAB_BINARY_DIR");
  if (!env.isEmpty()) return env;
  QDir dir(QCoreApplication::applicationDirPath());
  for (int i = 0; i < 4; ++i) {
    if (QFileInfo::exists(dir.filePath(QStringLiteral("pmslink/Habitalis_IFC")))) return dir.path();
    if (!dir.cdUp()) break;
  }
  return QString();
}

// Process 4321 gives Habitalis_IFC_4321, and the constructor's suffix goes after that number.
QString ProgramaIFC::NombreCopia() {
  return QStringLiteral("Habitalis_IFC_") + QString::number(QCoreApplication::applicationPid());
}

// Members are initialised in the order the class declares them, so sitio_ must stay declared
// before carpeta_, which takes its path from it.
ProgramaIFC::ProgramaIFC(const QString& subcarpeta, const QString& sufijo)
    : carpeta_(subcarpeta.isEmpty() ? sitio_.path() : sitio_.filePath(subcarpeta)), copia_(NombreCopia() + sufijo) {
  // One merged stream lets EsperaEscuchando find its line whichever of the two outputs the program
  // writes it to.
  proceso_.setProcessChannelMode(QProcess::MergedChannels);
  QObject::connect(&proceso_, &QProcess::readyRead,
                   [this] { salida_ += QString::fromLocal8Bit(proceso_.readAll()); });
}

// The process is ended while salida_ still exists: it is destroyed before proceso_, whose
// readyRead handler appends to it.
ProgramaIFC::~ProgramaIFC() { Mata(); }

bool ProgramaIFC::Prepara() {
  const QString compilacion = CarpetaCompilacion();
  const QString generador = compilacion + QStringLiteral("/lockdb/habitalis-demo-site");
  const QString programa = compilacion + QStringLiteral("/pmslink/Habitalis_IFC");
  if (!QFileInfo(generador).isExecutable() || !QFileInfo(programa).isExecutable()) {
    error_ = QStringLiteral("build the programs first: ") + generador + QStringLiteral(", ") + programa;
    return false;
  }
  QProcess demo;
  demo.setProcessChannelMode(QProcess::MergedChannels);
  demo.start(generador, {carpeta_});
  // The exit code means something only after a normal exit, so a crash is tested apart from it.
  if (!demo.waitForFinished(60000) || demo.exitStatus() != QProcess::NormalExit || demo.exitCode() != 0) {
    error_ = QStringLiteral("habitalis-demo-site failed: ") + QString::fromLocal8Bit(demo.readAll());
    return false;
  }
  const QString copia = Carpeta() + u'/' + copia_;
  // QFile::copy does not overwrite, so a copy of that name already in the folder makes this fail.
  if (!QFile::copy(programa, copia)) {
    error_ = QStringLiteral("cannot copy the program into the site");
    return false;
  }
  return FijaPuerto(PuertoLibre());
}

// puerto_ changes only once the row is written, so after a failed update Puerto() still gives the
// earlier port.
bool ProgramaIFC::FijaPuerto(quint16 puerto) {
  if (!EjecutaSQL(QStringLiteral("UPDATE cfg SET puerto_socket = %1").arg(puerto))) return false;
  puerto_ = puerto;
  return true;
}

// Each call opens a connection under a name of its own, so it cannot clash with another one of the
// test process. The inner block destroys the query and the database handle before removeDatabase,
// which needs the connection to be out of use.
bool ProgramaIFC::EjecutaSQL(const QString& sentencia) {
  const QString conexion = QUuid::createUuid().toString();
  bool ok = false;
  {
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexion);
    bd.setDatabaseName(Carpeta() + QStringLiteral("/hotel.mdb"));
    if (bd.open()) {
      QSqlQuery q(bd);
      ok = q.exec(sentencia);
      if (!ok) error_ = q.lastError().text();
      bd.close();
    } else {
      error_ = QStringLiteral("cannot open hotel.mdb");
    }
  }
  QSqlDatabase::removeDatabase(conexion);
  return ok;
}

bool ProgramaIFC::FijaAjuste(const QString& clave, const QString& valor) {
  const QString ruta = Carpeta() + QStringLiteral("/cfg.xml");
  DocumentoXml doc;
  if (!CfgXml_Cargar(doc, ruta)) {
    error_ = QStringLiteral("cannot read cfg.xml");
    return false;
  }
  if (CfgXml_Existe(doc, clave))
    CfgXml_Escribir(doc, clave, valor);
  else
    CfgXml_Anade(doc, clave, valor);
  CfgXml_Guardar(doc, ruta);
  return true;
}

// The environment is built in layers: the base, then variables_, then the removals, so a name in
// sinVariables is left out even if FijaVariable set it. Offscreen is added only when no base was
// given, and an empty base counts as none. Clearing salida_ keeps a listening line of an earlier
// run from satisfying EsperaEscuchando.
bool ProgramaIFC::Arranca(const QStringList& argumentos, const QStringList& sinVariables) {
  salida_.clear();
  QProcessEnvironment entorno = entornoBase_;
  if (entorno.isEmpty()) {
    entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  }
  entorno.insert(variables_);
  for (const QString& variable : sinVariables) entorno.remove(variable);
  proceso_.setProcessEnvironment(entorno);
  proceso_.setWorkingDirectory(carpeta_);
  // With a launcher, proceso_ is the launcher's process; Pid() and the signals reach the program
  // itself because the launcher execs it under the same process id.
  if (lanzador_.isEmpty())
    proceso_.start(Carpeta() + u'/' + copia_, argumentos);
  else
    proceso_.start(lanzador_, argumentosLanzador_ + QStringList{Carpeta() + u'/' + copia_} + argumentos);
  return proceso_.waitForStarted(10000);
}

bool ProgramaIFC::EsperaEscuchando(int milisegundos) {
  // The wait also stops when the process ends, to fail early; the state test after it turns a
  // program that printed the line and then died into false.
  return EsperaHasta(
      [this] {
        return salida_.contains(QStringLiteral("Working in port ")) || proceso_.state() == QProcess::NotRunning;
      },
      milisegundos) &&
         proceso_.state() == QProcess::Running;
}

bool ProgramaIFC::ArrancaYConecta(ClientePMS& pms, const QStringList& argumentos, const QStringList& sinVariables) {
  if (!Arranca(argumentos, sinVariables)) {
    error_ = QStringLiteral("the program did not start");
    return false;
  }
  if (!EsperaEscuchando()) {
    error_ = QStringLiteral("the program does not listen:\n") + salida_;
    return false;
  }
  if (!pms.Conecta(puerto_)) {
    error_ = QStringLiteral("the PMS cannot connect to port %1").arg(puerto_);
    return false;
  }
  return true;
}

// -1 stands for a timeout and also for an end by a signal, which QProcess does not report as a
// normal exit. The last read picks up output still held in the process buffer.
int ProgramaIFC::EsperaFin(int milisegundos) {
  if (!EsperaHasta([this] { return proceso_.state() == QProcess::NotRunning; }, milisegundos)) return -1;
  salida_ += QString::fromLocal8Bit(proceso_.readAll());
  return proceso_.exitStatus() == QProcess::NormalExit ? proceso_.exitCode() : -1;
}

int ProgramaIFC::Termina(int milisegundos) {
  if (proceso_.state() == QProcess::NotRunning) return proceso_.exitCode();
  PideFin();
  return EsperaFin(milisegundos);
}

void ProgramaIFC::PideFin() {
  // The state test is essential: processId() is 0 when nothing runs, and kill with 0 would signal
  // the test's own process group.
  if (proceso_.state() != QProcess::NotRunning) ::kill(static_cast<pid_t>(proceso_.processId()), SIGTERM);
}

void ProgramaIFC::Mata() {
  if (proceso_.state() == QProcess::NotRunning) return;
  proceso_.kill();
  proceso_.waitForFinished(5000);
}

qint64 MemoriaResidenteKB(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& linea : f.readAll().split('\n')) {
    // A line such as "VmRSS:   12345 kB" loses its six-character label and the blanks, and the
    // first word left is 12345. A process without that line gives -1.
    if (linea.startsWith("VmRSS:")) return linea.mid(6).trimmed().split(' ').value(0).toLongLong();
  }
  return -1;
}

qint64 TiempoCPUms(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray stat = f.readAll();
  // Fields after the command name (which may hold blanks) start past the last ")".
  const QList<QByteArray> campos = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  // campos[0] is the third field of the stat line, so 11 and 12 are the fourteenth and fifteenth,
  // user and system time in clock ticks. With 150 and 50 ticks at 100 per second the result is
  // 2000 ms.
  if (campos.size() < 13) return -1;
  const qint64 ticks = campos[11].toLongLong() + campos[12].toLongLong();
  return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}
