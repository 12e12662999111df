/*
 * Holds the process-wide switch that DeApartamento reads at each call to choose its copy.
 */
#include "shared/Apartamento.h"

#include <atomic>

namespace {
std::atomic<bool> g_porHilo{false};
}  // namespace

void FijaEstadoPorHilo(bool porHilo) { g_porHilo.store(porHilo, std::memory_order_relaxed); }
bool EstadoPorHilo() { return g_porHilo.load(std::memory_order_relaxed); }
