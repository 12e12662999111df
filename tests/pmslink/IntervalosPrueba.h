#pragma once

#include "pmslink/slForm.h"

// The link's intervals shortened for tests: the same steps, in milliseconds instead of seconds.
inline IntervalosLink IntervalosRapidos() {
  IntervalosLink i;
  i.Local = 5;
  i.Devolver = 20;
  i.EsperaAceptar = 30;
  i.EsperaCierre = 30;
  i.EsperaEscucha = 30;
  i.Gracia = 150;
  i.EsperaSalida = 60;
  return i;
}
