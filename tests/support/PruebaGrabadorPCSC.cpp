/*
 * Puts a virtual card on the reader for each test and resets the ACR122 driver before and after
 * it.
 */
#include "tests/support/PruebaGrabadorPCSC.h"

#include "encoders/ACR122.h"

void PruebaGrabadorPCSC::SetUp() {
  SALTA_SIN_PCSC();
  ReiniciaACR122();
  lector_ = std::make_unique<LectorVirtualPCSC>();
  ASSERT_TRUE(lector_->Inserta()) << "the virtual card did not reach pcscd";
}

void PruebaGrabadorPCSC::TearDown() {
  sitio_.reset();
  ReiniciaACR122();
  // Null when SetUp skipped the test, since TearDown still runs.
  if (lector_) lector_->Retira();
}
