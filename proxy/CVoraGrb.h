#pragma once

#include "proxy/CanalPMS.h"
#include "proxy/Interfaces.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// What a forwarding thread needs, copied from the routing.
struct GrbRequest {
  int numero = 0;
  int puertoGrb = 5071;
  std::shared_ptr<IDlgLog> log;
  std::shared_ptr<ISckCli> enlace;
  QByteArray registro;  // as received, STX and ETX included
  QByteArray ws;        // the WS field the failure record carries
  QByteArray kc;
  QByteArray elegido;   // host name or dotted address of the workstation
  int clase = 0;        // 2 KR, 1 ZRHU/ZRLH/ZRLT, 0 the other four-letter types
};

// The forwarding threads of one program: each request runs on a thread of its own, within
// bounds on the requests in flight, per workstation and in all, so a workstation that
// never answers cannot take the machine's threads and descriptors. A thread ends only once
// its record has been handed to the PMS link (CanalPMS::Send waits for that), so a request
// counts against the bounds until then: every request taken has its place in the send
// queue, and none of their answers is ever dropped for want of room. At exit Para asks them
// all to end (their waits look at the flag every 100 ms) and waits a bounded time, so no
// thread is left writing to a link or a log that is gone.
class GrupoHilos final {
 public:
  // A workstation serves one card at a time and a request waits about 35 s for its answer:
  // far more than a workstation can answer in that time is a jam, not a queue. A site has
  // a handful of workstations; the bound in all keeps the threads within what any machine
  // gives a process.
  static constexpr int kMaxPorPuesto = 64;
  static constexpr int kMaxTotal = 256;

  enum class Lanzamiento { Lanzado, SinHilo, LlenoPuesto, LlenoTotal };

  explicit GrupoHilos(int maxPorPuesto = kMaxPorPuesto, int maxTotal = kMaxTotal);
  ~GrupoHilos();
  GrupoHilos(const GrupoHilos&) = delete;
  GrupoHilos& operator=(const GrupoHilos&) = delete;

  // Starts the request's thread; SinHilo when it cannot be started (or the group is
  // stopping), Lleno* when a bound is reached.
  Lanzamiento Lanza(GrbRequest peticion);
  // Asks every thread to end and waits for them, at most plazoMs; true when all ended.
  bool Para(int plazoMs = 3000);
  int Activos();
  // The requests whose threads have not ended, as a log line names them.
  QStringList EnCurso();
  // The requests in flight to one workstation (the name as routed, in any case).
  int ActivosEn(const QByteArray& puesto);
  int MaxPorPuesto() const { return maxPorPuesto_; }
  int MaxTotal() const { return maxTotal_; }

 private:
  // Lives as long as the last thread: a thread that outlasts the bounded wait (a name
  // lookup that does not return) still finds it.
  struct Estado {
    std::mutex mutex;
    std::condition_variable fin;
    int vivos = 0;
    std::map<QByteArray, int> porPuesto;
    std::map<quint64, QString> enCurso;  // each request as a log line names it
    quint64 ultimo = 0;
    std::atomic<bool> parando{false};
  };
  const int maxPorPuesto_;
  const int maxTotal_;
  std::shared_ptr<Estado> e_;
};

// The worker of one request: exchange with the workstation, then the answer (or the
// failure record) to the PMS.
class CVoraGrb final {
 public:
  // Seconds to wait for a workstation that does not take the connection.
  static constexpr int kPlazoConexionMs = 21000;
  // The wait for an answer (and for the LA check's answer): 351 looks 100 ms apart, counted
  // from the moment the record went out, whatever comes meanwhile.
  static constexpr std::chrono::milliseconds kEspera{351 * 100};

  CVoraGrb(GrbRequest peticion, const std::atomic<bool>& parar);
  void Run();
  bool ExchangeWithEncoder();
  void PingWorkstation(const QByteArray& nombre);
  void CheckLinkAlive(int fd);

 private:
  void Log(int nivel, int categoria, const QString& texto);
  // Waits for input on fd until the deadline, looking at the stop flag every 100 ms: 1
  // input (or end), 0 none in time, -1 error or stop.
  int EsperaEntrada(int fd, std::chrono::steady_clock::time_point limite);
  // Reads the answer within the wait that began when the request went out; false when
  // there is none to relay.
  bool LeeRespuesta(int fd, std::chrono::steady_clock::time_point limite);
  QString Prefijo() const;

  GrbRequest p_;
  const std::atomic<bool>& parar_;
  QByteArray respuesta_;
  // The program ended while the workstation had the request: named in flight, no failure.
  bool enCurso_ = false;
};

// The line that names, at exit, a request whose outcome is not known: its workstation had it
// and had not answered, so a card may have been made or may yet be.
QString TextoEnCursoAlSalir(const QString& peticion);

// The request as a log line names it: "KC 5, room 101, workstation pc2" for a KR (a card may
// hang on it), "ZRHU for workstation pc2" for the four-letter records.
QString DescribePeticion(const GrbRequest& p);

// IPv4 of a name or dotted address (an empty name is this computer), -1 when it cannot
// be resolved; the dotted form goes to texto.
qint64 ResolveHostAddress(const QByteArray& nombre, QByteArray& texto);
