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

// The sending side of the PMS connection, shared by the window thread and every
// forwarding thread (they hold it by shared ownership, so a late answer never reaches a
// closed object). Records wait in a queue and a thread of the channel's own writes them,
// one at a time and at least 100 ms apart, so nobody else ever waits on that pause: the
// window thread goes on reading and routing the PMS's records while answers leave.
// Answers (the link's own records, KD, whatever a workstation answered and the failure
// records of a forwarded request) go before refusals, so a burst of refused requests
// does not hold back the answers of the workstations that work. The socket is closed only
// when no write is under way, so no write ever reaches a descriptor that was closed or
// reused.
class CanalPMS final : public ISckCli {
 public:
  enum class Turno { Respuesta, Rechazo };
  static constexpr std::chrono::milliseconds kPausa{100};
  // A write that makes no progress for this long fails (the PMS does not read).
  static constexpr int kPlazoEscrituraMs = 5000;

  explicit CanalPMS(IDlgLog* log);
  ~CanalPMS() override;
  CanalPMS(const CanalPMS&) = delete;
  CanalPMS& operator=(const CanalPMS&) = delete;

  // For a forwarding thread: the record waits its turn among the answers; the call returns
  // once it is written (its size) or cannot be (0: no link, the link ended, the write
  // failed). A request therefore counts as in flight until its record is handed over.
  qsizetype Send(const QByteArray& datos) override;
  // For the window thread: queues the record and returns at once; false when there is no
  // link to send it on (logged).
  bool Encola(const QByteArray& datos, Turno turno = Turno::Respuesta);

  // Takes the connected socket (closing the one held before).
  void Adopta(int fd);
  // The link's last record (LE): it goes out ahead of whatever waits, after the pause, and
  // the socket closes.
  void Despide(const QByteArray& ultimo);
  // Shuts the socket down and closes it. Records still waiting belong to a connection that
  // is gone: they are dropped, each one logged, and their senders hear 0.
  void Cierra();
  bool Abierto();
  // Records waiting to be written.
  int Pendientes();
  // Log sink; set to nullptr when the sink goes away.
  void FijaLog(IDlgLog* log);

 private:
  struct Envio {
    QByteArray datos;
    std::shared_ptr<std::promise<qsizetype>> hecho;  // a forwarding thread waits on it
  };

  void Log(int nivel, int categoria, const QString& texto);
  void Escritor();
  // Waits (holding the lock) until no write is under way; a write stuck on a PMS that does
  // not read is cut short by shutting the socket down.
  void EsperaEscritura(std::unique_lock<std::mutex>& bloqueo);
  // Closes the socket and takes out what waits; the lock is held.
  std::deque<Envio> CierraBloqueado();
  void Descarta(std::deque<Envio>& descartados);
  // The log line of a write and its result for the sender.
  qsizetype Resultado(const QByteArray& datos, qsizetype escritos);

  std::mutex mutex_;
  std::condition_variable cambio_;
  std::deque<Envio> respuestas_;
  std::deque<Envio> rechazos_;
  int fd_ = -1;
  bool escribiendo_ = false;
  bool despidiendo_ = false;  // the last record goes first: the writer takes nothing else
  bool parar_ = false;
  std::chrono::steady_clock::time_point ultimoEnvio_{};
  std::mutex mutexLog_;
  IDlgLog* log_ = nullptr;
  std::thread escritor_;
};

// Writes every byte (a partial write is continued, never counted as done) on a stream
// socket, blocking or not, without SIGPIPE; gives up after plazoMs without progress.
// The bytes written, or -1 on an error.
qsizetype EnviaTodo(int fd, const char* datos, qsizetype largo, int plazoMs = 5000);
