#pragma once

#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Idiomas.h"
#include "lockdb/SitioDemo.h"
#include "pmslink/api/InicializaAplicacion.h"
#include "tests/support/SitioBD.h"
#include "tests/support/SitioPrueba.h"

#include <stdexcept>

// The demo site (SQLite lock database) in a temporary program folder, initialised as the
// program initialises it before every card operation.
struct SitioDemoBench {
  SitioPrueba sitio;
  SitioDemoBench() {
    CreaSitioDemo(sitio.Carpeta());
    InicializaAplicacion();
    if (Ajustes().EstadoInicio != 0) throw std::runtime_error("the demo site did not initialise");
  }
  ~SitioDemoBench() { CierraSitio(); }
};
