#pragma once

#include "proxy/Interfaces.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <functional>
#include <mutex>

// The proxy's log, the one sink every part writes through from any thread: a line goes to
// the screen when its level is at most the screen level and to the daily file
// (Vora<MM><DD>.txt in the log folder) when at most the file level. The first file line
// of a new day closes the file and opens the next one, which starts log shipping. A file
// that cannot be opened or written (a full disk, a folder gone) is said on standard error
// once, and tried again at each line; once a line goes in again, that is said too, and the
// file notes how many lines it lacks. Each entry is one line: control characters are shown
// and written escaped.
class DiarioKestrel final : public IDlgLog {
 public:
  struct Ajustes {
    int nivelPantalla = 9;
    int nivelFichero = 9;
    QString carpeta;  // empty: no daily file
  };

  explicit DiarioKestrel(Ajustes ajustes);
  ~DiarioKestrel() override;
  DiarioKestrel(const DiarioKestrel&) = delete;
  DiarioKestrel& operator=(const DiarioKestrel&) = delete;

  void Log(int nivel, int categoria, const QString& texto) override;

  // The screen: time text ("hh:mm:ss.zzz"), category and text of each shown line. Called
  // on the logging thread; the window passes it on to its own thread. Empty: no screen.
  void FijaPantalla(std::function<void(const QString&, int, const QString&)> pantalla);
  // Run each time a daily file was opened (log shipping starts there).
  void FijaAlAbrir(std::function<void(const QString& carpeta, const QString& base)> alAbrir);

  void OpenLogFile();
  void CloseLogFile();
  bool Abierto();
  QString Base();
  QString Carpeta() const { return ajustes_.carpeta; }

 private:
  void Abre();
  void CierraFichero();
  // The line to the file, opening it first when it is not open, the day changed or the
  // open file is no longer in its folder.
  void AlFichero(const QDateTime& momento, int categoria, const QString& texto);
  // Appends whole or not at all: a line the disk took only in part is taken back, so the
  // next one starts a line of its own.
  bool Anade(const QByteArray& datos);
  // Whether the open file still has a name (it was not removed, alone or with its folder).
  bool EnSuCarpeta();
  // A line that did not go in; the first failure of a run of them is said.
  void Pierde(const QString& motivo);
  void DiceFallo(const QString& motivo);

  const Ajustes ajustes_;
  std::timed_mutex mutex_;
  std::mutex mutexPantalla_;
  std::function<void(const QString&, int, const QString&)> pantalla_;
  std::function<void(const QString&, const QString&)> alAbrir_;
  QFile fichero_;
  QDate fecha_;
  QString base_;
  QString ruta_;                // of the day's file
  QString errorEscritura_;      // why the last line did not go in
  bool quiereFichero_ = false;  // between OpenLogFile and CloseLogFile
  QString motivoApertura_;      // why the file did not open
  bool enlaceDicho_ = false;    // that reason, a link refused, was said already
  bool falloDicho_ = false;     // a failure said, no line written since
  QString motivoPerdida_;
  qint64 perdidas_ = 0;         // lines lost since the last one written
};
