#pragma once

#include "encoders/ClavesTarjeta.h"
#include "encoders/ControladorGrabador.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/ImagenTarjeta.h"
#include "issuing/OperacionTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "tests/support/SitioPrueba.h"

#include <QString>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

// The test site's key, and the transport key of a new card.
inline const QString kSitio = QStringLiteral("12 34 3A 91 C4 5E");
inline constexpr std::array<uint8_t, 6> kSitioBytes{0x12, 0x34, 0x3A, 0x91, 0xC4, 0x5E};
inline const QString kTransporte = QStringLiteral("FF FF FF FF FF FF");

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
  // A 1K card of the site on the driver: the site key is the new key, and the key list holds
  // the site key first, the transport key later, as for a new card.
  static void GrabadorDelSitio(ModeloGrabador tipo) {
    Ajustes().TipoGrabador = static_cast<int>(tipo);
    Grabador().TipoTarjetaEsperada = EstadoGrabador::Mifare1K;
    Claves().ClaveNueva = kSitio;
    ClavesSegunVersionCon(true);
    VaciaListaClaves();
    AnadeClave(kSitio, QStringLiteral("A"));
    AnadeClave(kTransporte, QStringLiteral("A"));
  }
};
