#pragma once

#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/ImagenTarjeta.h"
#include "issuing/OperacionTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "tests/support/SitioPrueba.h"

#include <gtest/gtest.h>

// A test that starts with the encoder, key and site state of a fresh process, in a
// temporary program folder (the installation secrets live there).
class EstadoTarjetaLimpio : public ::testing::Test {
 protected:
  SitioPrueba sitio_;
  void SetUp() override {
    ReiniciaOperacionTarjeta();
    ReiniciaAjustes();
    ReiniciaImagen();
  }
};
