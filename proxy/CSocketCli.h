#pragma once

#include "pmslink/records/CortadorRegistros.h"
#include "pmslink/records/MascaraTrafico.h"
#include "proxy/CVoraGrb.h"
#include "proxy/CanalPMS.h"
#include "proxy/Interfaces.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

// What the Start button hands the link.
struct LinkSettings {
  int puertoPMS = 5070;
  QByteArray hostPMS;  // empty on the server side
  bool kaP2 = false;
  bool krP2 = false;
  QMap<QByteArray, QByteArray> tablaKC;
  QByteArray wsDefecto;
  bool rutaPorKC = false;
};

// One PMS connection, as the client that connects to the PMS or as the connection the
// server accepted. Runs on the window thread. The stream is cut into STX…ETX records as
// the interface program cuts it, whatever reads they come in: each record is handled on
// its own, the link records and KD here, KR and the four-letter records on a forwarding
// thread each. A record longer than the bound is never forwarded. Sends go into the
// shared CanalPMS, which the forwarding threads use too; nothing here waits for them to
// leave. While more than kMaxEnCola records wait to be sent the PMS is not read (its
// writes wait in the system), so a PMS that floods the link cannot fill the memory.
class CSocketCli final : public QObject {
  Q_OBJECT
 public:
  // How long a record may wait for its ETX, as long as the interface program lets it. It
  // runs only while the PMS is read: a pause of the proxy's own never cuts a record.
  static constexpr int kGraciaRegistroMs = 500;
  // Records waiting to be sent beyond which the PMS is not read (100 s of sending); reading
  // takes up again below half of it.
  static constexpr int kMaxEnCola = 1000;

  CSocketCli(std::shared_ptr<IDlgLog> log, std::shared_ptr<GrupoHilos> hilos, QObject* padre = nullptr);
  ~CSocketCli() override;
  Q_DISABLE_COPY_MOVE(CSocketCli)

  // Stores the settings; with a PMS host, connects to it and keeps the link up.
  void StartClient(int puertoGrb, const LinkSettings& ajustes);
  // Server side: takes an accepted connection; false when it could not (said, and closed).
  bool Adopta(int fd);
  void StopLink();
  void SendLinkEnd();
  void SendLinkAlive();
  // Queues a record for the PMS and returns at once.
  bool Encola(const QByteArray& datos, CanalPMS::Turno turno = CanalPMS::Turno::Respuesta) {
    return canal_->Encola(datos, turno);
  }
  void ProcessRecord(const QByteArray& registro);

  bool Conectado() const { return fd_ >= 0; }
  bool EsperandoLA() const { return esperandoLA_; }
  int SiguienteHilo() const { return contadorHilos_; }
  void FijaContadorHilos(int n) { contadorHilos_ = n; }
  std::shared_ptr<CanalPMS> Canal() const { return canal_; }

 signals:
  void Botones(bool start, bool stop, bool ping);

 private:
  void Log(int nivel, int categoria, const QString& texto);
  void OnReceive();
  void OnConnect(int error);
  void OnClose();
  // Client mode: a new socket and a connect; false when the socket cannot be created.
  bool Conecta();
  void Suelta();
  // A new connection starts with nothing held of the one before.
  void EmpiezaFlujo();
  // The sending side's own descriptor of the connection (the channel closes it apart from
  // the reading side). With none left in the process the connection cannot be answered: -1,
  // said, and the reason in error.
  int DescriptorEnvio(int fd, int& error);
  void Enruta(int tipo, const QByteArray& registro);
  // A record cut at the size bound: its type's refusal, or nothing for the link records.
  void RechazaLargo(const QByteArray& registro);
  // A record taken without its ETX (the grace ran out): handled as it came.
  void GraciaVencida();
  // Stops reading the PMS while too much waits to be sent, and takes it up again.
  void RegulaLectura();

  std::shared_ptr<IDlgLog> log_;
  std::shared_ptr<GrupoHilos> hilos_;
  std::shared_ptr<CanalPMS> canal_;
  LinkSettings ajustes_;
  int puertoGrb_ = 5071;
  int fd_ = -1;
  bool conectando_ = false;
  QSocketNotifier* lectura_ = nullptr;
  QSocketNotifier* escritura_ = nullptr;
  QTimer reanuda_;
  bool lecturaParada_ = false;
  QTimer reconexion_;
  QTimer gracia_;
  CortadorRegistros cortador_;
  MascaraTrafico mascara_;
  bool enlaceDeseado_ = false;
  int contador_ = 60;
  bool conectado_ = false;
  bool esperandoLA_ = false;
  int contadorHilos_ = 0;
};
