#pragma once

#include "proxy/Interfaces.h"

#include <QByteArray>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

// The sending side of the PMS connection, shared by the window thread and every
// forwarding thread (they hold it by shared ownership, so a late answer never reaches a
// closed object). One send at a time under a mutex that callers wait on for at most
// 1000 ms; consecutive sends leave at least 100 ms between them. A send that cannot take
// the mutex in time is queued (up to kMaxPendientes records) and sent by the window
// thread's next Drena; the socket is closed only under the mutex, so no sender ever
// writes to a descriptor that was closed or reused.
class CanalPMS final : public ISckCli {
 public:
  static constexpr int kMaxPendientes = 256;
  static constexpr std::chrono::milliseconds kEsperaMutex{1000};
  static constexpr std::chrono::milliseconds kPausa{100};

  explicit CanalPMS(IDlgLog* log) : log_(log) {}
  ~CanalPMS() override;
  CanalPMS(const CanalPMS&) = delete;
  CanalPMS& operator=(const CanalPMS&) = delete;

  qsizetype Send(const QByteArray& datos) override;

  // Takes the connected socket (closing the one held before).
  void Adopta(int fd);
  // Shuts the socket down and closes it; the queue is emptied (its records belong to a
  // connection that is gone).
  void Cierra();
  bool Abierto();
  // Sends one queued record when the mutex is free and the pause since the last send is
  // over; true when one was sent.
  bool Drena();
  int Pendientes();
  // Log sink; set to nullptr when the sink goes away.
  void FijaLog(IDlgLog* log);

 private:
  void Log(int nivel, int categoria, const QString& texto);
  // Sends under the held mutex, after the pause; the number of bytes or 0.
  qsizetype EnviaBloqueado(const QByteArray& datos);

  std::timed_mutex mutex_;
  std::mutex mutexCola_;
  std::deque<QByteArray> cola_;
  int fd_ = -1;
  std::chrono::steady_clock::time_point ultimoEnvio_{};
  std::mutex mutexLog_;
  IDlgLog* log_ = nullptr;
};

// Writes every byte (a partial write is continued, never counted as done) on a stream
// socket, blocking or not, without SIGPIPE; gives up after plazoMs without progress.
// The bytes written, or -1 on an error.
qsizetype EnviaTodo(int fd, const char* datos, qsizetype largo, int plazoMs = 5000);
