#pragma once

#include "proxy/Interfaces.h"

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

// The sending side of the PMS link, shared by the window thread and every forwarding
// thread (they hold it by shared ownership, so a late answer never reaches a closed
// object). Records leave one at a time, at least 100 ms apart; a thread of the channel's
// own writes those that wait, so the window thread never waits on that pause and goes on
// reading and routing the PMS's records. Three kinds wait apart:
// - the link's own records and the KD answers go ahead of everything, so a PMS that times
//   its LA never drops the link because answers are queued;
// - workstation answers (and the failure records of forwarded requests) and refusals take
//   turns, so neither kind waits for the other without bound.
// Each connection the channel takes has a number: a forwarding thread sends on the
// connection its request came on, and once that one has ended its answer is dropped, never
// written on a later one. A record once begun is finished, however long the PMS takes to
// read it: a write that fails part-way ends the connection, so nothing is ever written
// after a part of a record. The socket is closed only when no write is under way, so no
// write ever reaches a descriptor that was closed or reused.
class CanalPMS final : public ISckCli, public std::enable_shared_from_this<CanalPMS> {
 public:
  enum class Turno { Enlace, Respuesta, Rechazo };
  static constexpr std::chrono::milliseconds kPausa{100};

  explicit CanalPMS(IDlgLog* log);
  ~CanalPMS() override;
  CanalPMS(const CanalPMS&) = delete;
  CanalPMS& operator=(const CanalPMS&) = delete;

  // For a forwarding thread, on the connection held now: the record waits its turn among
  // the answers; the call returns once it is written (its size) or cannot be (0: no link,
  // the link ended, the write failed). A request therefore counts as in flight until its
  // record is handed over.
  qsizetype Send(const QByteArray& datos) override;
  // The same on a given connection: 0 at once when it is no longer the one held.
  qsizetype EnviaEn(quint64 conexion, const QByteArray& datos);
  // The sending side of the connection held now, for a request that came on it.
  std::shared_ptr<ISckCli> EnlaceActual();
  // For the window thread: queues the record and returns at once; false when there is no
  // link to send it on (logged).
  bool Encola(const QByteArray& datos, Turno turno = Turno::Respuesta);

  // Takes the connected socket (closing the one held before).
  void Adopta(int fd);
  // The link's last record (LE): it goes out ahead of whatever waits, after the pause, and
  // the socket closes.
  void Despide(const QByteArray& ultimo);
  // Shuts the socket down and closes it. Records still waiting belong to a connection that
  // is gone: they are dropped, each one logged, and their senders hear 0. Despide and
  // Cierra return once every record dropped has its line, the writer's too.
  void Cierra();
  bool Abierto();
  // Records waiting to be written.
  int Pendientes();
  // Callers (the end of the link, a new connection) waiting for the write under way to end.
  int EsperanEscritura();
  // The link's last record is on its way (Despide has not returned).
  bool Despidiendo();
  // The number of the connection held now (0: none yet).
  quint64 Conexion();
  // Log sink; set to nullptr when the sink goes away.
  void FijaLog(IDlgLog* log);

 private:
  struct Envio {
    QByteArray datos;
    std::shared_ptr<std::promise<qsizetype>> hecho;  // a forwarding thread waits on it
  };

  void Log(int nivel, int categoria, const QString& texto);
  void Escritor();
  // The next record by the turns above; the lock is held and something waits.
  Envio Siguiente();
  bool HayEnCola() const { return !enlace_.empty() || !respuestas_.empty() || !rechazos_.empty(); }
  // Writes one record with the lock released (no other write runs meanwhile); a write that
  // failed part-way, or at all, ends the connection. The result for the sender.
  qsizetype Escribe(std::unique_lock<std::mutex>& bloqueo, const QByteArray& datos);
  // Waits (holding the lock) until no write is under way, its log lines included; a write
  // stuck on a PMS that does not read is cut short by shutting the socket down.
  void EsperaEscritura(std::unique_lock<std::mutex>& bloqueo);
  // Closes the socket and takes out what waits; the lock is held.
  std::deque<Envio> CierraBloqueado();
  void Descarta(std::deque<Envio>& descartados);
  // The log line of a write and its result for the sender.
  qsizetype Resultado(const QByteArray& datos, qsizetype escritos);

  std::mutex mutex_;
  std::condition_variable cambio_;
  std::deque<Envio> enlace_;
  std::deque<Envio> respuestas_;
  std::deque<Envio> rechazos_;
  bool ultimoFueRechazo_ = false;
  int fd_ = -1;
  quint64 conexion_ = 0;
  bool escribiendo_ = false;
  int esperanEscritura_ = 0;  // in EsperaEscritura
  bool despidiendo_ = false;  // the last record goes first: the writer takes nothing else
  bool parar_ = false;
  std::chrono::steady_clock::time_point ultimoEnvio_{};
  std::mutex mutexLog_;
  IDlgLog* log_ = nullptr;
  std::thread escritor_;
};

// Writes every byte (a partial write is continued, never counted as done) on a stream
// socket, blocking or not, without SIGPIPE; gives up after plazoMs without progress
// (-1: never; shutting the socket down ends the wait). The bytes written, or -1 on an
// error.
qsizetype EnviaTodo(int fd, const char* datos, qsizetype largo, int plazoMs = 5000);
