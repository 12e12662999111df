#include "shared/TurnoPorLlegada.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Waits until the condition holds; false only if it never does (a broken turn), so that the
// test ends instead of hanging.
template <typename F>
bool Espera(F&& condicion) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condicion()) {
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::yield();
  }
  return true;
}

// Callers lined up one after another while the turn is held are served in that order, and
// none of them before the holder gives it back.
TEST(TurnoPorLlegada, ServesTheCallersInTheOrderTheyAsked) {
  TurnoPorLlegada turno;
  std::mutex m;
  std::vector<int> orden;
  std::vector<std::thread> hilos;
  turno.lock();
  for (int i = 1; i <= 7; ++i) {
    hilos.emplace_back([&, i] {
      std::lock_guard<TurnoPorLlegada> t(turno);
      std::lock_guard<std::mutex> l(m);
      orden.push_back(i);
    });
    ASSERT_TRUE(Espera([&] { return turno.Esperando() == i; })) << "caller " << i << " never waited";
  }
  {
    std::lock_guard<std::mutex> l(m);
    EXPECT_TRUE(orden.empty());
  }
  turno.unlock();
  for (std::thread& h : hilos) h.join();
  EXPECT_EQ(orden, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(turno.Esperando(), 0);
}

// Whether the condition stays false for the whole time given. A correct turn never makes it
// true, so the answer does not depend on how fast the machine is; a broken one lets the
// waiter through, which a watch of this length sees.
template <typename F>
bool SigueSinOcurrir(F&& condicion, std::chrono::milliseconds tiempo) {
  const auto limite = std::chrono::steady_clock::now() + tiempo;
  while (std::chrono::steady_clock::now() < limite) {
    if (condicion()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return !condicion();
}

// The holder may take the turn again; a caller waiting behind it gets it only when every take
// has been given back.
TEST(TurnoPorLlegada, TheHolderTakesItAgainAndReleasesItWhole) {
  TurnoPorLlegada turno;
  turno.lock();
  turno.lock();
  std::atomic<bool> servido{false};
  std::thread otro([&] {
    std::lock_guard<TurnoPorLlegada> t(turno);
    servido = true;
  });
  ASSERT_TRUE(Espera([&] { return turno.Esperando() == 1; }));
  turno.unlock();
  // One take is still held: the waiter keeps waiting, however long it is given.
  EXPECT_TRUE(SigueSinOcurrir([&] { return servido.load() || turno.Esperando() != 1; },
                              std::chrono::milliseconds(300)))
      << "the waiter was served while the holder still held a take";
  turno.unlock();
  otro.join();
  EXPECT_TRUE(servido);
  EXPECT_EQ(turno.Esperando(), 0);
}

}  // namespace
