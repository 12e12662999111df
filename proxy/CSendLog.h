#pragma once

#include "proxy/Interfaces.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Log shipping: every daily log file but the open one is packed into a zip of its own
// (title.zip holding title.txt) and renamed title.log; then every zip of the folder goes
// to the FTP server and is deleted once sent. One run at a time, on a thread of its own.
class CSendLog final : public std::enable_shared_from_this<CSendLog> {
 public:
  struct Params {
    std::shared_ptr<IDlgLog> log;
    QByteArray servidor;  // host, or host:port
    QByteArray usuario;
    QByteArray password;  // plain; never logged
    QString carpeta;
    QString base;         // the open daily file, never packed
  };

  // A new instance, or nullptr while a run is in progress.
  static std::shared_ptr<CSendLog> GetInstance();
  // Asks a run in progress to stop (an upload is aborted) and waits at most plazoMs;
  // true when no run is left.
  static bool DestroyInstance(int plazoMs = 3000);
  // Whether a run is in progress.
  static bool EnCurso();

  void SetParams(Params p) { p_ = std::move(p); }
  // Starts the run's thread; false when it cannot be started.
  bool Inicia();

  void Run();
  void ZipOldLogs();
  void SendZipsByFtp();

 private:
  CSendLog() = default;
  void Log(int categoria, const QString& texto);

  Params p_;
};

// Packs one file into a new zip (replacing it) under the entry name: 0, or a non-zero code.
int ComprimeFichero(const QString& zip, const QString& fichero, const QString& entrada);
