/*
 * Works as a ticket queue: a caller draws a number under the mutex and sleeps until servido_
 * reaches it, while the holder's further takes just raise vueltas_. The last unlock advances
 * servido_; one from another thread is ignored.
 */
#include "shared/TurnoPorLlegada.h"

void TurnoPorLlegada::lock() {
  std::unique_lock<std::mutex> l(m_);
  const std::thread::id yo = std::this_thread::get_id();
  if (vueltas_ > 0 && dueno_ == yo) {
    ++vueltas_;
    return;
  }
  const std::uint64_t numero = siguiente_++;
  ++esperando_;
  cv_.wait(l, [&] { return servido_ == numero && vueltas_ == 0; });
  --esperando_;
  dueno_ = yo;
  vueltas_ = 1;
}

void TurnoPorLlegada::unlock() {
  {
    std::lock_guard<std::mutex> l(m_);
    if (vueltas_ == 0 || dueno_ != std::this_thread::get_id()) return;
    if (--vueltas_ > 0) return;
    dueno_ = std::thread::id();
    ++servido_;
  }
  // Every waiter is woken because notify_one could pick a thread whose number is not next, which
  // would go back to sleep and stall the queue.
  cv_.notify_all();
}

int TurnoPorLlegada::Esperando() const {
  std::lock_guard<std::mutex> l(m_);
  return esperando_;
}
