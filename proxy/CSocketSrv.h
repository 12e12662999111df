#pragma once

#include "proxy/CSocketCli.h"

#include <QTcpServer>

#include <memory>

// Server mode: listens on the PMS port and holds one PMS connection; the newest
// connection always wins (the one held before gets LE and is closed).
class CSocketSrv final : public QTcpServer {
  Q_OBJECT
 public:
  CSocketSrv(std::shared_ptr<IDlgLog> log, std::shared_ptr<GrupoHilos> hilos, QObject* padre = nullptr);
  ~CSocketSrv() override;
  Q_DISABLE_COPY_MOVE(CSocketSrv)

  // False when the PMS port cannot be listened on; UltimoError says why.
  bool StartServer(int puertoGrb, const LinkSettings& ajustes);
  QString UltimoError() const { return ultimoError_; }
  void StopServer();
  CSocketCli& Cliente() { return cliente_; }

 signals:
  void Botones(bool start, bool stop, bool ping);

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  void Log(int nivel, int categoria, const QString& texto);

  std::shared_ptr<IDlgLog> log_;
  CSocketCli cliente_;
  QString ultimoError_;
};
