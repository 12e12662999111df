/*
 * Runs a copy of the proxy in a temporary folder and observes it by its exit code, its captured
 * output and its daily log. Prepara must come before a start, and the configuration and
 * environment have to be set by then, since Arranca reads the environment just once. Ejecuta
 * blocks until the program ends, while Arranca leaves it running for EsperaEnLog to poll and for
 * Termina or Mata to end.
 */
#include "tests/support/ProgramaKestrel.h"

#include "platform/Espera.h"
#include "tests/support/ProgramaIFC.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

ProgramaKestrel::ProgramaKestrel() {
  proceso_.setProcessChannelMode(QProcess::MergedChannels);
  QObject::connect(&proceso_, &QProcess::readyRead, [this] { salida_ += QString::fromLocal8Bit(proceso_.readAll()); });
}

// Ends the process while salida_, which its output handler writes to, still exists.
ProgramaKestrel::~ProgramaKestrel() { Mata(); }

bool ProgramaKestrel::Prepara() {
  const QString programa = ProgramaIFC::CarpetaCompilacion() + QStringLiteral("/proxy/Kestrel");
  if (!QFileInfo(programa).isExecutable()) {
    error_ = QStringLiteral("build Kestrel first: ") + programa;
    return false;
  }
  QDir(dir_.path()).mkpath(QStringLiteral("log"));
  if (!QFile::copy(programa, dir_.filePath(QStringLiteral("Kestrel")))) {
    error_ = QStringLiteral("cannot copy Kestrel");
    return false;
  }
  return true;
}

// Replaces the whole file. The elements go in unescaped, so the caller must pass well-formed XML.
void ProgramaKestrel::EscribeConfig(const QString& elementos) {
  QFile f(dir_.filePath(QStringLiteral("Kestrel.xml")));
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(("<Kestrel>\n" + elementos + "\n</Kestrel>\n").toUtf8());
}

// A fixed environment wins over everything else, SinPantalla and PantallaInexistente included.
// Otherwise the test's own display variables are removed before display_ is put in, so that no
// real display leaks through.
QProcessEnvironment ProgramaKestrel::Entorno() const {
  if (!entornoFijo_.isEmpty()) return entornoFijo_;
  QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
  if (sinPantalla_) {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) entorno.remove(QString::fromLatin1(v));
    if (!display_.isEmpty()) entorno.insert(QStringLiteral("DISPLAY"), display_);
  } else {
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  }
  return entorno;
}

bool ProgramaKestrel::Arranca(const QStringList& argumentos) {
  salida_.clear();
  proceso_.setProcessEnvironment(Entorno());
  proceso_.setWorkingDirectory(dir_.path());
  if (lanzador_.isEmpty())
    proceso_.start(dir_.filePath(QStringLiteral("Kestrel")), argumentos);
  else
    proceso_.start(lanzador_, argumentosLanzador_ + QStringList{dir_.filePath(QStringLiteral("Kestrel"))} + argumentos);
  return proceso_.waitForStarted(10000);
}

// After a timeout the program is still running, and Termina or Mata has to end it.
int ProgramaKestrel::Ejecuta(const QStringList& argumentos, int milisegundos) {
  if (!Arranca(argumentos)) return -1;
  if (!proceso_.waitForFinished(milisegundos)) return -1;
  return proceso_.exitStatus() == QProcess::NormalExit ? proceso_.exitCode() : -1;
}

QString ProgramaKestrel::RutaLog(const QDate& dia) const {
  // The name has month and day but no year: 5 March gives Vora0305.txt.
  return CarpetaLog() + QStringLiteral("/Vora") + dia.toString(QStringLiteral("MMdd")) + QStringLiteral(".txt");
}

// A launcher may give the program mounts that the test does not see; for process 4321, /tmp/a is
// read as /proc/4321/root/tmp/a. That entry lasts only as long as the process, hence the plain
// path once it has ended.
QString ProgramaKestrel::VistaPorElPrograma(const QString& ruta) const {
  if (lanzador_.isEmpty() || proceso_.state() != QProcess::Running) return ruta;
  return QStringLiteral("/proc/%1/root").arg(proceso_.processId()) + ruta;
}

QString ProgramaKestrel::Log() const {
  QFile f(VistaPorElPrograma(RutaLog()));
  // A log not yet created reads as empty, so EsperaEnLog just goes on polling.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(f.readAll());
}

QByteArray ProgramaKestrel::Lee(const QString& nombre) const {
  QFile f(dir_.filePath(nombre));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ProgramaKestrel::EsperaEnLog(const QString& texto, int milisegundos) {
  return EsperaHasta([&] { return Log().contains(texto); }, milisegundos);
}

int ProgramaKestrel::Termina(int milisegundos) {
  // With no process running the id would be 0, and the signal would go to the test's own group.
  if (proceso_.state() == QProcess::NotRunning) return proceso_.exitCode();
  ::kill(static_cast<pid_t>(proceso_.processId()), SIGTERM);
  if (!EsperaHasta([this] { return proceso_.state() == QProcess::NotRunning; }, milisegundos)) return -1;
  return proceso_.exitStatus() == QProcess::NormalExit ? proceso_.exitCode() : -1;
}

void ProgramaKestrel::Mata() {
  if (proceso_.state() == QProcess::NotRunning) return;
  proceso_.kill();
  proceso_.waitForFinished(5000);
}
