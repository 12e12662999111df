#pragma once

#include <QtGlobal>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The real interface program on a freshly generated demo site, for end-to-end tests and
// benchmarks: the site folder gets the demo files and a copy of Habitalis_IFC (the program
// runs from its own folder), the cfg row a free port, and the program is started as a
// separate process and talked to over TCP.
class ClientePMS;

class ProgramaIFC final {
 public:
  // The site is the temporary folder itself, or a subfolder of it (so that its parent
  // folder, where the program also looks for LANG.GLF, is the test's own). A suffix to the
  // copy's name makes it a program of its own, which may run beside the test's other copies.
  explicit ProgramaIFC(const QString& subcarpeta = {}, const QString& sufijo = {});
  ~ProgramaIFC();
  Q_DISABLE_COPY_MOVE(ProgramaIFC)

  // Generates the demo site and puts the program in it; false with the reason in Error().
  bool Prepara();
  // Sets the listening port in the site's cfg row.
  bool FijaPuerto(quint16 puerto);
  // Runs one statement on the site's lock database (a setting of the cfg row, a room).
  bool EjecutaSQL(const QString& sentencia);
  // Sets a key of the site's cfg.xml, adding it when the file lacks it.
  bool FijaAjuste(const QString& clave, const QString& valor);
  // Starts the program headless with these arguments, the variables named left out of its
  // environment.
  bool Arranca(const QStringList& argumentos = {}, const QStringList& sinVariables = {});
  // From the next start on, the program's environment is this one (instead of the test's
  // own, offscreen), with the variables set below.
  void FijaEntorno(const QProcessEnvironment& entorno) { entornoBase_ = entorno; }
  // From the next start on, the program's environment has this variable.
  void FijaVariable(const QString& nombre, const QString& valor) { variables_.insert(nombre, valor); }
  // From the next start on, the program is started by this command: its arguments, then
  // the program's path and arguments (a wrapper that prepares something and execs the rest).
  void FijaLanzador(const QString& programa, const QStringList& argumentos) {
    lanzador_ = programa;
    argumentosLanzador_ = argumentos;
  }
  // Waits until the program has said it listens; false when it ended or the time ran out.
  bool EsperaEscuchando(int milisegundos = 15000);
  // Arranca, EsperaEscuchando and the PMS's connection in one; false with the reason and
  // what the program printed in Error().
  bool ArrancaYConecta(ClientePMS& pms, const QStringList& argumentos = {}, const QStringList& sinVariables = {});
  // SIGTERM, then waits for the end; the exit code, or -1 when it did not end in time.
  int Termina(int milisegundos = 20000);
  // SIGTERM alone: the test goes on while the program ends (EsperaFin then waits for it).
  void PideFin();
  // Waits for the program to end by itself; its exit code, or -1.
  int EsperaFin(int milisegundos = 20000);
  void Mata();

  quint16 Puerto() const { return puerto_; }
  qint64 Pid() const { return proceso_.processId(); }
  QString Carpeta() const { return carpeta_; }
  QString Salida() const { return salida_; }
  QString Error() const { return error_; }

  // The build folder (HAB_BINARY_DIR, else found above the running executable).
  static QString CarpetaCompilacion();
  // The program refuses to run twice on a machine, by its name: the copies of one test
  // process share a name of their own, so that other test runs on the machine (and a
  // demo that is up) never count as a second copy.
  static QString NombreCopia();

 private:
  QTemporaryDir sitio_;
  QString carpeta_;
  QString copia_;
  QProcess proceso_;
  quint16 puerto_ = 0;
  QString salida_;
  QString error_;
  QString lanzador_;
  QStringList argumentosLanzador_;
  QProcessEnvironment variables_;
  QProcessEnvironment entornoBase_;
};

// Resident memory (kB) and CPU time used (ms, user + system) of a process, from /proc.
qint64 MemoriaResidenteKB(qint64 pid);
qint64 TiempoCPUms(qint64 pid);
