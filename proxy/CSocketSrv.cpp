/*
 * Listens for the PMS and passes each accepted descriptor to a single CSocketCli, which does all
 * the reading and answering. Starting hands that object the settings with the host emptied, then
 * opens the port; a failed start runs the normal stop.
 */
#include "proxy/CSocketSrv.h"

#include <unistd.h>

CSocketSrv::CSocketSrv(std::shared_ptr<IDlgLog> log, std::shared_ptr<GrupoHilos> hilos, QObject* padre)
    : QTcpServer(padre), log_(log), cliente_(log, std::move(hilos)) {}

CSocketSrv::~CSocketSrv() { close(); }

void CSocketSrv::Log(int nivel, int categoria, const QString& texto) {
  if (log_) log_->Log(nivel, categoria, texto);
}

bool CSocketSrv::StartServer(int puertoGrb, const LinkSettings& ajustes) {
  LinkSettings lado = ajustes;
  // The empty host makes StartClient store the settings and open no connection.
  lado.hostPMS.clear();
  cliente_.StartClient(puertoGrb, lado);
#if QT_VERSION >= QT_VERSION_CHECK(6, 3, 0)
  setListenBacklogSize(1);
#endif
  if (!listen(QHostAddress::AnyIPv4, static_cast<quint16>(ajustes.puertoPMS))) {
    ultimoError_ = errorString();
    Log(0, CL_SrvEr, QStringLiteral("Server: No started"));
    StopServer();
    return false;
  }
  Log(0, CL_SrvOk, QStringLiteral("Server: Started"));
  emit Botones(false, true, true);
  Log(2, CL_SrvOk, QStringLiteral("Server: Server listening at %1").arg(ajustes.puertoPMS));
  return true;
}

// The raw descriptor is taken over and no QTcpSocket is created. StopLink has to come before
// Adopta, whose own release step sends no LE.
void CSocketSrv::incomingConnection(qintptr descriptor) {
  if (cliente_.Conectado()) {
    Log(2, CL_Srv, QStringLiteral("Server: Is busy"));
    cliente_.StopLink();
    Log(2, CL_SrvOk, QStringLiteral("Server: Close old client"));
  }
  if (!cliente_.Adopta(static_cast<int>(descriptor))) return;
  Log(2, CL_SrvOk, QStringLiteral("Server: Connection in use"));
}

void CSocketSrv::StopServer() {
  // Listening ends first, so no new connection can take the place of the one being closed.
  if (isListening()) close();
  cliente_.StopLink();
  Log(0, CL_SrvOk, QStringLiteral("Server: Stopped"));
  emit Botones(true, false, false);
}
