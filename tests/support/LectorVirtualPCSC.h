#pragma once

#include "tests/support/LectorACR122Virtual.h"

#include <string>

// The virtual ACR122 as PC/SC programs see it: the card model behind the vpcd reader of
// the machine's pcscd. Inserta and Retira wait until pcscd has seen the change, so the
// next SCardConnect finds (or misses) the card. One pcscd serves the machine, so tests
// that use it run one at a time (CTest resource lock "pcscd").
class LectorVirtualPCSC final {
 public:
  explicit LectorVirtualPCSC(TarjetaMifare tarjeta = TarjetaMifare{}) : lector_(std::move(tarjeta)), vpcd_(lector_) {}

  // Why the reader cannot be used here (no pcscd, no vpcd reader); empty when it can.
  static std::string MotivoNoDisponible();
  // Whether the run requires it (HAB_REQUIRE_PCSC=1, set by scripts/test).
  static bool Obligatorio();

  bool Inserta();
  bool Retira();
  // The vpcd reader's name as pcscd lists it.
  static std::string NombreLector();

  LectorACR122Virtual& Lector() { return lector_; }
  TarjetaVpcd& Vpcd() { return vpcd_; }

 private:
  bool EsperaEstado(bool presente, int esperaMs = 5000);

  LectorACR122Virtual lector_;
  TarjetaVpcd vpcd_;
};

// In a test body or SetUp: skips the test when pcscd or the vpcd reader is missing, or
// fails it when the run requires them.
#define SALTA_SIN_PCSC()                                                                    \
  do {                                                                                      \
    if (const std::string motivo = LectorVirtualPCSC::MotivoNoDisponible(); !motivo.empty()) { \
      if (LectorVirtualPCSC::Obligatorio()) FAIL() << "HAB_REQUIRE_PCSC is set but " << motivo; \
      GTEST_SKIP() << motivo;                                                               \
    }                                                                                       \
  } while (0)
