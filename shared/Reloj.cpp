/*
 * Answers the current time from a replaceable function held in one static variable, and from the
 * system's local clock while that variable is empty.
 */
#include "shared/Reloj.h"

namespace {
std::function<QDateTime()>& RelojActual() {
  static std::function<QDateTime()> reloj;
  return reloj;
}
}  // namespace

QDateTime Ahora() {
  if (const auto& reloj = RelojActual()) return reloj();
  return QDateTime::currentDateTime();
}

void FijaReloj(std::function<QDateTime()> reloj) { RelojActual() = std::move(reloj); }

void RestauraReloj() { RelojActual() = nullptr; }

void FijaRelojEn(const QDateTime& momento) {
  FijaReloj([momento] { return momento; });
}
