#pragma once

#include "proxy/CSocketSrv.h"
#include "proxy/ConfigKestrel.h"
#include "proxy/DiarioKestrel.h"

#include <QObject>

#include <memory>

// The proxy itself, apart from its window: the settings, the log, the PMS link in server
// or client mode, the forwarding threads and log shipping. The window drives it through
// the handlers of its buttons; Termina is the one orderly end (Exit, SIGTERM).
class CKestrel final : public QObject {
  Q_OBJECT
 public:
  explicit CKestrel(ConfigKestrel config, QObject* padre = nullptr);
  ~CKestrel() override;
  Q_DISABLE_COPY_MOVE(CKestrel)

  const ConfigKestrel& Config() const { return config_; }
  std::shared_ptr<DiarioKestrel> Diario() const { return diario_; }

  // The summary, then (after a second) the daily file and Autostart.
  void Inicia();
  void LogConfig();
  void OpenLogFile() { diario_->OpenLogFile(); }
  void CloseLogFile() { diario_->CloseLogFile(); }

  // False when the PMS port cannot be listened on (server mode).
  bool OnBnClickedStart();
  void OnBnClickedStop();
  void OnBnClickedPing();
  // Stops the link, waits (bounded) for the forwarding and shipping threads, and closes the
  // daily file after their last lines.
  void Termina();

  CSocketSrv& Servidor() { return *servidor_; }
  CSocketCli& Cliente() { return *cliente_; }

 signals:
  void Botones(bool start, bool stop, bool ping);
  void Iniciado();
  // Autostart could not listen on the PMS port: the program cannot do its work.
  void ArranqueFallido(const QString& motivo);

 private:
  void StartSendLog(const QString& carpeta, const QString& base);

  ConfigKestrel config_;
  std::shared_ptr<DiarioKestrel> diario_;
  std::shared_ptr<GrupoHilos> hilos_;
  std::unique_ptr<CSocketSrv> servidor_;
  std::unique_ptr<CSocketCli> cliente_;
  bool terminado_ = false;
};
