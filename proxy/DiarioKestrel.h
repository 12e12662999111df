#pragma once

#include "proxy/Interfaces.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The proxy's log, the one sink every part writes through from any thread: a line goes to
// the screen when its level is at most the screen level and to the daily file
// (Vora<MM><DD>.txt in the log folder) when at most the file level. The first file line
// of a new day closes the file and opens the next one, which starts log shipping. A file
// that cannot be opened or written (a full disk, a folder gone) is said on standard error
// once, and tried again at each line; once a line goes in again, that is said too, and the
// file notes how many lines it lacks. Each entry is one line: control characters are shown
// and written escaped. A caller never waits for a slow disk (an SD card, a network share):
// the line waits its turn, in order, for the log's own writer thread; the lines beyond
// kMaxEnEspera waiting are counted and said, never dropped without a word.
class DiarioKestrel final : public IDlgLog {
 public:
  struct Ajustes {
    int nivelPantalla = 9;
    int nivelFichero = 9;
    QString carpeta;  // empty: no daily file
  };

  // Lines waiting for a slow file, at most.
  static constexpr qsizetype kMaxEnEspera = 10000;

  explicit DiarioKestrel(Ajustes ajustes);
  ~DiarioKestrel() override;
  DiarioKestrel(const DiarioKestrel&) = delete;
  DiarioKestrel& operator=(const DiarioKestrel&) = delete;

  void Log(int nivel, int categoria, const QString& texto) override;

  // The screen: time text ("hh:mm:ss.zzz"), category and text of each shown line. Called
  // on the log's writer thread; the window passes it on to its own thread. Empty: no screen.
  void FijaPantalla(std::function<void(const QString&, int, const QString&)> pantalla);
  // Run each time a daily file was opened (log shipping starts there).
  void FijaAlAbrir(std::function<void(const QString& carpeta, const QString& base)> alAbrir);
  // Test seam: run before each write to the daily file (a test holds or slows it there).
  void FijaAntesDeEscribir(std::function<void()> antes);

  // Both first write the lines still waiting, so those logged before the file opened reach
  // the screen only, and the end mark follows every line logged before it, however long
  // the disk takes.
  void OpenLogFile();
  void CloseLogFile();
  // Returns once every line logged before has been written (or counted lost).
  void Vacia();
  bool Abierto();
  QString Base();
  QString Carpeta() const { return ajustes_.carpeta; }

 private:
  struct Linea {
    QDateTime momento;
    int nivel = 0;
    int categoria = 0;
    QString texto;
    qint64 siguenPerdidas = 0;  // dropped right after it, the queue full
  };
  // With mutex_ held: the line to the screen and the file.
  void Escribe(const Linea& linea);
  // With mutex_ held: the lines waiting, in order, until none is left.
  void VaciaCola();
  void Escritor();
  void Abre();
  void CierraFichero();
  // At the end: lines lost and not yet counted are counted in the file and on standard error.
  void CierraAlFinal();
  // The line to the file, opening it first when it is not open, the day changed or the
  // open file is no longer in its folder.
  void AlFichero(const QDateTime& momento, int categoria, const QString& texto);
  // Appends whole or not at all: a line the disk took only in part is taken back, so the
  // next one starts a line of its own.
  bool Anade(const QByteArray& datos);
  // Whether the open file still has a name (it was not removed, alone or with its folder).
  bool EnSuCarpeta();
  // Lines that did not go in; the first failure of a run of them is said.
  void Pierde(const QString& motivo, qint64 cuantas = 1);
  void DiceFallo(const QString& motivo);
  // Lines dropped, too many waiting.
  void Desborda(qint64 cuantas);
  void APantalla(const QDateTime& momento, int categoria, const QString& texto);

  const Ajustes ajustes_;
  std::mutex mutex_;  // the file, and the order of the lines on the screen and in it
  std::mutex mutexPantalla_;
  std::function<void(const QString&, int, const QString&)> pantalla_;
  std::function<void(const QString&, const QString&)> alAbrir_;
  std::function<void()> antesDeEscribir_;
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

  std::mutex mutexCola_;
  std::condition_variable hayLineas_;
  std::deque<Linea> cola_;      // lines that found the log busy, in order
  bool finEscritor_ = false;
  std::thread escritor_;        // last: started once the rest is built
};
