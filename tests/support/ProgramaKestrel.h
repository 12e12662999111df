#pragma once

#include <QtGlobal>
#include <QDate>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The real encoder proxy for end-to-end tests and benchmarks: a temporary folder gets a
// copy of Kestrel (the program reads Kestrel.xml and writes secrets.xml in its own folder)
// and the settings, and the program runs there offscreen as a separate process.
class ProgramaKestrel final {
 public:
  ProgramaKestrel();
  ~ProgramaKestrel();
  Q_DISABLE_COPY_MOVE(ProgramaKestrel)

  // Copies the program in; false with the reason in Error().
  bool Prepara();
  // Writes Kestrel.xml: the root Kestrel holding these elements (XML text).
  void EscribeConfig(const QString& elementos);
  bool Arranca(const QStringList& argumentos = {});
  // The program's environment: offscreen by default; without a display it has neither
  // DISPLAY, WAYLAND_DISPLAY nor QT_QPA_PLATFORM, as under a service manager.
  QProcessEnvironment Entorno() const;
  void SinPantalla() { sinPantalla_ = true; }
  // From the next start on, the program's environment is this one.
  void FijaEntorno(const QProcessEnvironment& entorno) { entornoFijo_ = entorno; }
  // Started through this program (unshare, to mount a file system of its own for it): the
  // arguments, then the copied program's path and its own arguments. Its daily log is then
  // read through its view of the files, where its mounts are.
  void FijaLanzador(const QString& programa, const QStringList& argumentos) {
    lanzador_ = programa;
    argumentosLanzador_ = argumentos;
  }
  // Without a display, but with DISPLAY naming this one (an X server that is not there).
  void PantallaInexistente(const QString& display) {
    sinPantalla_ = true;
    display_ = display;
  }
  // Runs the program with these arguments to its end; the exit code, or -1.
  int Ejecuta(const QStringList& argumentos, int milisegundos = 10000);
  // Waits until today's daily log file holds the text.
  bool EsperaEnLog(const QString& texto, int milisegundos = 10000);
  // SIGTERM and the wait for the end: the exit code, or -1.
  int Termina(int milisegundos = 10000);
  void Mata();

  QString Carpeta() const { return dir_.path(); }
  QString CarpetaLog() const { return dir_.filePath(QStringLiteral("log")); }
  QString RutaLog(const QDate& dia = QDate::currentDate()) const;
  // A path as the running program sees it (through its mounts, when it has a launcher).
  QString VistaPorElPrograma(const QString& ruta) const;
  QString Log() const;
  QByteArray Lee(const QString& nombre) const;
  qint64 Pid() const { return proceso_.processId(); }
  QString Salida() const { return salida_; }
  QString Error() const { return error_; }

 private:
  QTemporaryDir dir_;
  QProcess proceso_;
  QString salida_;
  QString error_;
  bool sinPantalla_ = false;
  QString display_;
  QProcessEnvironment entornoFijo_;
  QString lanzador_;
  QStringList argumentosLanzador_;
};
