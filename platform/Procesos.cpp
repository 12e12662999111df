/*
 * Finds processes through /proc, launches programs and waits for them, with small helpers for
 * clock deadlines, the host name and bytes. Process lookups all go through ProcesosLlamados, which
 * compares normalised image names. There are two ways to run a program: EjecutaYEspera spawns it
 * directly and polls against a time-of-day deadline, leaving it running when time is up, while
 * ShellAndWait uses QProcess, collects the output and kills the program at its limit. Both first
 * resolve the program with ProgramaComprobado.
 */
#include "platform/Procesos.h"

#include "platform/Espera.h"
#include "shared/CajaMensaje.h"
#include "shared/CarpetaPrograma.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Makes names comparable regardless of case and of a Windows suffix: "Foo.EXE" and "foo" both
// become "foo".
QString NombreComparable(QString nombre) {
  nombre = nombre.toLower();
  if (nombre.endsWith(QLatin1String(".exe"))) nombre.chop(4);
  return nombre;
}

// Passes on both the exe link and the start of the command line, because the link cannot be read
// for processes of other users.
QString NombreDelPid(const QString& pid) {
  QFile lineaOrdenes(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
  QByteArray argumentos;
  if (lineaOrdenes.open(QIODevice::ReadOnly)) argumentos = lineaOrdenes.read(4096);
  return NombreImagenProceso(QFile::symLinkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")),
                             argumentos);
}

// Lets queued events run for a short while; without an application object, just sleeps.
void PasoDeEspera() {
  constexpr int kMilisegundos = 10;
  if (QCoreApplication::instance() == nullptr) {
    usleep(kMilisegundos * 1000);
  } else {
    EsperaConEventos(kMilisegundos);
  }
}

pid_t Lanza(const QString& programa, const QStringList& orden) {
  // The encoded strings must outlive the spawn call, since argv holds bare pointers into them;
  // they are all stored before the first pointer is taken.
  std::vector<QByteArray> textos;
  textos.reserve(orden.size());
  for (const QString& argumento : orden) textos.push_back(QFile::encodeName(argumento));
  std::vector<char*> argv;
  for (QByteArray& texto : textos) argv.push_back(texto.data());
  argv.push_back(nullptr);

  // The child starts with default signal handling and nothing blocked, whatever this
  // process has set up for itself.
  posix_spawnattr_t atributos;
  posix_spawnattr_init(&atributos);
  sigset_t ninguna, todas;
  sigemptyset(&ninguna);
  sigfillset(&todas);
  posix_spawnattr_setsigmask(&atributos, &ninguna);
  posix_spawnattr_setsigdefault(&atributos, &todas);
  posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const QByteArray ruta = QFile::encodeName(programa);
  // posix_spawn returns the error number itself instead of setting errno. The child gets the
  // checked path as its image, but argv[0] stays as the caller wrote it.
  const int error = posix_spawn(&pid, ruta.constData(), nullptr, &atributos, argv.data(), environ);
  posix_spawnattr_destroy(&atributos);
  return error == 0 ? pid : -1;
}

}  // namespace

// Returns the absolute path of an executable regular file, or an empty string. A bare name is
// searched for in PATH, a relative path containing a slash goes through RutaPrograma, and an
// absolute path is taken as it is.
QString ProgramaComprobado(const QString& programa) {
  if (programa.isEmpty()) return QString();
  QString ruta = programa;
  if (!programa.contains(u'/')) {
    ruta = QStandardPaths::findExecutable(programa);
  } else if (QFileInfo(programa).isRelative()) {
    ruta = RutaPrograma(programa);
  }
  const QFileInfo info(ruta);
  if (ruta.isEmpty() || !info.isFile() || !info.isExecutable()) return QString();
  return info.absoluteFilePath();
}

QString NombreImagenProceso(const QString& destinoExe, const QByteArray& lineaOrdenes) {
  QString ruta = destinoExe;
  // Linux appends this ten-character mark to the link when the running file has been removed or
  // replaced, as after an update; without the cut the name would not match.
  if (ruta.endsWith(QLatin1String(" (deleted)"))) ruta.chop(10);
  if (ruta.isEmpty()) {
    // Arguments in cmdline are separated by null bytes, so the first one ends at the first null,
    // or at the end of the data if there is none.
    const qsizetype fin = lineaOrdenes.indexOf('\0');
    ruta = QFile::decodeName(fin < 0 ? lineaOrdenes : lineaOrdenes.left(fin));
  }
  return ruta.mid(ruta.lastIndexOf(u'/') + 1);
}

QString CarpetaProceso(qint64 pid) {
  QString ruta = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
  if (ruta.endsWith(QLatin1String(" (deleted)"))) ruta.chop(10);
  return ruta.isEmpty() ? QString() : QFileInfo(ruta).absolutePath();
}

QList<qint64> ProcesosLlamados(const QString& nombre) {
  const QDir proc(QStringLiteral("/proc"));
  if (!proc.exists()) throw RtError(Errores::ErrorInterno, QStringLiteral("The process list cannot be read"), "Procesos");
  const QString buscado = NombreComparable(nombre);
  QList<qint64> pids;
  for (const QString& entrada : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool numerico = false;
    const qint64 pid = entrada.toLongLong(&numerico);
    // Only the entries of /proc with a numeric name are processes; others, such as "sys", fail the
    // conversion.
    if (numerico && NombreComparable(NombreDelPid(entrada)) == buscado) pids << pid;
  }
  return pids;
}

QString DescribeOtrasCopias(const QString& nombre) {
  QStringList copias;
  for (const qint64 pid : ProcesosLlamados(nombre)) {
    // This process would otherwise be reported as a copy of itself.
    if (pid == ::getpid()) continue;
    const QString carpeta = CarpetaProceso(pid);
    copias << QStringLiteral("process ") + QString::number(pid) +
                  (carpeta.isEmpty() ? QStringLiteral(", folder unknown") : QStringLiteral(" in ") + carpeta);
  }
  return copias.join(QStringLiteral("; "));
}

bool ProcesoActivo(const QString& nombre) { return !ProcesosLlamados(nombre).isEmpty(); }

quint8 CuentaProcesos(const QString& nombre) {
  const qsizetype cuenta = ProcesosLlamados(nombre).size();
  // Checked before the narrowing cast, which would turn 256 into 0.
  if (cuenta > 255) throw ErrorEstandar(Errores::Desbordamiento, QStringLiteral("CuentaProcesos"));
  return static_cast<quint8>(cuenta);
}

double SegundosDesdeMedianoche() { return Ahora().time().msecsSinceStartOfDay() / 1000.0; }

// Works in seconds since midnight, so a limit past the end of the day wraps. Starting at 86390
// with a wait of 20 gives 86410, stored as 10 with cruzaMedianoche set.
PlazoEspera CalculaPlazo(double inicio, qint32 tiempoEspera) {
  PlazoEspera plazo;
  plazo.tiempoEspera = tiempoEspera;
  plazo.inicio = inicio;
  if (tiempoEspera > 0) {
    plazo.limite = inicio + tiempoEspera;
    if (plazo.limite >= 86400) {
      plazo.limite -= 86400;
      plazo.cruzaMedianoche = true;
    }
  }
  return plazo;
}

// A wait of 0 never expires. After a wrap, being past the limit is not enough: with start 86390
// and limit 10, 86395 is still the evening before and has not expired, whereas 11 is below the
// start and has.
bool PlazoVencido(const PlazoEspera& plazo, double ahora) {
  if (plazo.tiempoEspera == 0 || ahora <= plazo.limite) return false;
  return !plazo.cruzaMedianoche || ahora < plazo.inicio;
}

// Returns true once the program was launched, even if the wait ran out, and false only when it
// could not be found or started. The exit status is not reported.
bool EjecutaYEspera(const QStringList& orden, qint32 tiempoEspera, bool) {
  const PlazoEspera plazo = CalculaPlazo(std::round(SegundosDesdeMedianoche()), tiempoEspera);
  const QString programa = ProgramaComprobado(orden.value(0));
  if (programa.isEmpty()) return false;
  const pid_t pid = Lanza(programa, orden);
  if (pid <= 0) return false;

  bool terminado = false;
  for (;;) {
    int estado = 0;
    pid_t r;
    do {
      // WNOHANG returns 0 while the child runs, so the loop can keep handling events and checking
      // the deadline.
      r = waitpid(pid, &estado, WNOHANG);
    } while (r < 0 && errno == EINTR);
    // A process whose state cannot be read counts as ended.
    terminado = r != 0;
    if (!terminado) PasoDeEspera();
    if (PlazoVencido(plazo, SegundosDesdeMedianoche()) || terminado) break;
  }
  if (!terminado) {
    // Left running; someone must still collect its exit status, or it stays a zombie.
    std::thread([pid] {
      int estado = 0;
      while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  return true;
}

QString NombreHost() {
  char nombre[256] = {};
  // One byte less than the buffer is offered, so the name stays null-terminated even if it is
  // truncated.
  if (gethostname(nombre, sizeof nombre - 1) != 0) {
    MuestraCaja(QStringLiteral("Windows Sockets error ") + QString::number(errno) +
                    QStringLiteral(" has occurred.  Unable to successfully get Host Name."),
                Caja::OK, QString());
    return QString();
  }
  return QString::fromLocal8Bit(nombre);
}

quint8 ByteAlto(quint16 valor) { return static_cast<quint8>(valor >> 8); }

// Keeps the lowest eight bits, also for negative values: -1 gives 255.
quint8 ByteBajo(qint64 valor) { return static_cast<quint8>(valor & 0xFF); }

// Throws error 53 when the program or its input file is missing or the start fails. A timeout is
// no exception: it sets tiempoAgotado and still returns the output read so far, with standard
// error merged into it.
ResultadoOrden ShellAndWait(const OrdenExterna& orden) {
  QProcess proceso;
  const QString programa = ProgramaComprobado(orden.programa);
  if (programa.isEmpty()) {
    throw RtError(53, QStringLiteral("File not found: ") + orden.programa, QStringLiteral("ShellAndWait"));
  }
  proceso.setProgram(programa);
  proceso.setArguments(orden.argumentos);
  proceso.setProcessChannelMode(QProcess::MergedChannels);
  if (!orden.entradaDesdeFichero.isEmpty()) {
    if (!QFileInfo(orden.entradaDesdeFichero).isFile()) {
      throw RtError(53, QStringLiteral("File not found: ") + orden.entradaDesdeFichero, QStringLiteral("ShellAndWait"));
    }
    proceso.setStandardInputFile(orden.entradaDesdeFichero);
  }
  proceso.start();
  if (!proceso.waitForStarted()) {
    throw RtError(53, QStringLiteral("File not found: ") + orden.programa + QStringLiteral(" (") +
                          proceso.errorString() + u')', QStringLiteral("ShellAndWait"));
  }
  // An input file takes precedence over the bytes in entrada. With neither, the channel is closed
  // at once, so a program reading its input sees the end instead of waiting.
  if (orden.entradaDesdeFichero.isEmpty()) {
    // The bytes go out while the wait below runs; closing the channel ends the input.
    if (!orden.entrada.isEmpty()) proceso.write(orden.entrada);
    proceso.closeWriteChannel();
  }
  ResultadoOrden resultado;
  // The minimum of 1 ms matters because QProcess takes -1 as waiting without limit.
  if (!proceso.waitForFinished(std::max(orden.limiteMs, 1))) {
    proceso.kill();
    // Gives the killed process up to five seconds to be collected before its output is read.
    proceso.waitForFinished(5000);
    resultado.tiempoAgotado = true;
  } else if (proceso.exitStatus() == QProcess::NormalExit) {
    // Set only after a normal exit; a crashed program leaves codigoSalida at its initial value.
    resultado.codigoSalida = proceso.exitCode();
  }
  resultado.salida = proceso.readAll();
  return resultado;
}
