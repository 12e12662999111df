#pragma once

#include "tests/support/LectorVirtualPCSC.h"
#include "tests/support/SitioEmision.h"

#include <memory>

// Guest cards on the machine's pcscd: the card lies on the vpcd virtual reader for the
// whole test (skipped where no pcscd serves it), and the ACR122 driver starts and ends
// clean.
class PruebaGrabadorPCSC : public PruebaGrabadorSimulado {
 protected:
  void SetUp() override;
  void TearDown() override;
  LectorACR122Virtual& Lector() { return lector_->Lector(); }

  std::unique_ptr<LectorVirtualPCSC> lector_;
};
