#pragma once

#include "pmslink/slForm.h"

// The link's intervals shortened for tests: the same steps, in milliseconds instead of seconds.
inline IntervalosLink IntervalosRapidos() {
  IntervalosLink i;
  i.local = 5;
  i.devolver = 20;
  i.esperaAceptar = 30;
  i.esperaCierre = 30;
  i.esperaEscucha = 30;
  i.gracia = 150;
  i.esperaSalida = 60;
  return i;
}
