#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// A turn that serves the threads asking for it in the order they asked, so that no caller
// waits for more than the callers ahead of it (a plain mutex lets the thread that just
// released it take it again, and a busy host thread can keep the others out for minutes).
// The thread that holds it may ask again (a host's window events can call back in while a
// call pumps them); it is released when every take is given back. Meets BasicLockable.
class TurnoPorLlegada final {
 public:
  TurnoPorLlegada() = default;
  Q_DISABLE_COPY_MOVE(TurnoPorLlegada)

  void lock();
  void unlock();

  // How many threads wait for the turn now (for tests that line callers up).
  int Esperando() const;

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t siguiente_ = 0;  // the number the next caller gets
  std::uint64_t servido_ = 0;    // the number whose turn it is
  std::thread::id dueno_;
  int vueltas_ = 0;  // takes of the holder not yet given back
  int esperando_ = 0;
};
