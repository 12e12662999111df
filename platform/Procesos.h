#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The process services the programs use: whether a program runs and how many copies
// (start-up refuses a second copy, the watchdog restarts what is missing), starting a
// program and waiting for it, and the host name.
//
// A process's name is the base name of its executable (/proc/<pid>/exe; argv[0] of
// /proc/<pid>/cmdline when that link cannot be read), never /proc/<pid>/comm, which the
// kernel cuts at 15 characters. Names compare without case and without a trailing
// ".exe", so "HABITALIS_IFC.EXE" finds Habitalis_IFC.

// True when at least one running process has that name. An unreadable /proc raises RtError.
bool ProcesoActivo(const QString& nombre);

// How many running processes have that name (this one included); above 255 raises RtError 6.
quint8 CuentaProcesos(const QString& nombre);

// The ids of the running processes with that name.
QList<qint64> ProcesosLlamados(const QString& nombre);

// The folder of a process's executable (its exe link, a " (deleted)" mark dropped); ""
// when that cannot be read, as for another user's process.
QString CarpetaProceso(qint64 pid);

// The other running copies of a program (this process left out), for the operator who must
// find them: "process <id> in <folder>" each ("process <id>, folder unknown" when the folder
// cannot be read), joined by "; "; "" when there is none. An unreadable /proc raises RtError.
QString DescribeOtrasCopias(const QString& nombre);

// The name of a process from what /proc says of it: the target of its exe link (a
// " (deleted)" mark dropped), else the first argument of its command line; "" when neither.
QString NombreImagenProceso(const QString& destinoExe, const QByteArray& lineaOrdenes);

// Starts the program orden[0] with the arguments that follow (no shell: nothing in them
// is interpreted) and waits, letting window, socket and timer events run, until it ends
// or the time-out passes. The program is a path checked to be an executable file: a
// bare name is looked up in PATH, a relative path in the program folder. The time-out
// is in seconds on the clock's seconds since midnight: 0 waits for the end however long,
// a negative one returns after the first look, and 86400 or more never expires (see
// PlazoEspera). True when the wait ended; false when the program cannot be started.
// A program still running at the time-out goes on and is reaped when it ends. There are
// no windows to hide here: the flag is accepted and ignored.
bool EjecutaYEspera(const QStringList& orden, qint32 tiempoEspera, bool oculto = true);

// The executable file a program names, as an absolute path: a bare name looked up in PATH,
// a relative path in the program folder; "" when there is no such executable file.
QString ProgramaComprobado(const QString& programa);

// The deadline of EjecutaYEspera: from a start rounded to the whole second, the start
// plus the time-out, less 86400 (then crossing midnight) when that reaches 86400; 0
// without crossing for a time-out of 0 or less.
struct PlazoEspera {
  qint32 tiempoEspera = 0;
  double inicio = 0;
  double limite = 0;
  bool cruzaMedianoche = false;
};
PlazoEspera CalculaPlazo(double inicio, qint32 tiempoEspera);
// Whether the wait must stop at this reading of the clock: the time-out is not 0 and the
// clock is past the deadline, and, when the wait crosses midnight, below the start too.
bool PlazoVencido(const PlazoEspera& plazo, double ahora);

// Seconds since midnight of the system clock (Ahora), with fractions.
double SegundosDesdeMedianoche();

// The host name; "" (after an OK box, shown even while messages are off) when it cannot be read.
QString NombreHost();

// The high and low byte of a 16-bit value.
quint8 ByteAlto(quint16 valor);
quint8 ByteBajo(qint64 valor);

// An outside command, started with an argument vector (never a shell), optionally fed a
// file or bytes held in memory on its standard input, and bounded in time.
struct OrdenExterna {
  QString programa;  // a path (relative to the program folder), or a name looked up on PATH
  QStringList argumentos;
  QString entradaDesdeFichero;
  int limiteMs = 10 * 60 * 1000;
  // Written through the pipe when no file is given: what must never be written to disk.
  QByteArray entrada = QByteArray();
};

struct ResultadoOrden {
  int codigoSalida = -1;  // -1 when the process crashed or was stopped at the limit
  bool tiempoAgotado = false;
  QByteArray salida;      // standard output and standard error together
};

// Runs the command and blocks, without pumping window events, until it ends or the limit
// passes (then it is killed). A program that cannot be found or started raises 53
// "File not found" with the program's name.
ResultadoOrden ShellAndWait(const OrdenExterna& orden);
