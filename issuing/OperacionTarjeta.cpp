#include "issuing/OperacionTarjeta.h"

namespace {
bool& EnCurso() {
  static bool enCurso = false;
  return enCurso;
}
}  // namespace

bool OperacionTarjetaEnCurso() { return EnCurso(); }

GuardaOperacionTarjeta::GuardaOperacionTarjeta() : obtenida_(!EnCurso()) {
  if (obtenida_) EnCurso() = true;
}

GuardaOperacionTarjeta::~GuardaOperacionTarjeta() {
  if (obtenida_) EnCurso() = false;
}
