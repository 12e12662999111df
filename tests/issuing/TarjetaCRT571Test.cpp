// Guest cards from the CRT-571 dispenser: the demo site set to type 15 writes the card at
// the dispenser's RF position; the card that leaves through the gate must hold what the
// in-memory image of the same request holds, and a card whose write fails must end in the
// error bin with the request answered as a failure.
#include "encoders/CRT571.h"
#include "tests/support/DispensadorCRT571Virtual.h"
#include "tests/support/SitioEmision.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TarjetaHuespedCRT571 : public PruebaGrabadorSimulado {
 protected:
  void SetUp() override {
    ReiniciaCRT571();
    CRT571_FijaBiblioteca(&sim_);
    sim_.CargaApilador(3);
  }
  void TearDown() override {
    sitio_.reset();
    ReiniciaCRT571();
    CRT571_FijaBiblioteca(nullptr);
  }
  SitioEmision& SitioCRT571() { return SitioCon(ModeloGrabador::CRT571); }

  DispensadorCRT571Virtual sim_;
};

TEST_F(TarjetaHuespedCRT571, CardAtTheGateEqualsTheImageOfTheSameRequest) {
  const std::map<int, QString> imagen = ImagenDe(PeticionHuesped{});
  ASSERT_FALSE(imagen.empty());
  const TarjetaMifare nueva = sim_.apilador.front();

  SitioCRT571();
  PeticionHuesped p;
  ASSERT_EQ(p.Emite(), 0) << p.resultado.texto.toStdString();
  ASSERT_EQ(sim_.salida.size(), 1u);
  EXPECT_TRUE(sim_.bandejaError.empty());
  EXPECT_FALSE(sim_.enRF.has_value());
  EXPECT_EQ(sim_.aperturas, sim_.cierres);

  const TarjetaMifare& tarjeta = sim_.salida[0];
  EXPECT_EQ(HexEspaciado(tarjeta.UID()), "01 02 03 01");
  for (int b = 0; b < tarjeta.Bloques(); ++b) {
    const auto it = imagen.find(b);
    const std::string esperado = it != imagen.end() ? it->second.toStdString() : HexEspaciado(nueva.Bloque(b));
    EXPECT_EQ(HexEspaciado(tarjeta.Bloque(b)), esperado) << "block " << b;
  }
  EXPECT_TRUE(tarjeta.TrailersInvalidosEscritos().empty());
}

// Whatever stops the card, the request fails, no stay is recorded and no card reaches the
// gate; a card that was at the RF position ends in the error bin.
TEST_F(TarjetaHuespedCRT571, FailedCardsGoToTheErrorBinAndTheRequestFails) {
  struct Caso {
    const char* que;
    std::function<void(DispensadorCRT571Virtual&)> prepara;
    size_t enBandeja;
  };
  const Caso casos[] = {
      {"status 63 00 on the third block write", [](DispensadorCRT571Virtual& d) { d.fallaEscritura = 3; }, 1},
      {"card of another kind", [](DispensadorCRT571Virtual& d) { d.apilador.front().FijaTipo(TipoTarjetaVirtual::Mifare4K); }, 1},
      {"the card jams away mid-card and the next one comes up",
       [](DispensadorCRT571Virtual& d) { d.pierdeTarjetaTrasEscritura = 6; }, 2},
      {"another card answers a selection in the middle of the card",
       [](DispensadorCRT571Virtual& d) {
         d.otraTarjeta = d.apilador.back();
         d.otraTarjeta.FijaUID({0x0A, 0x0B, 0x0C, 0x0D});
         d.cambiaEnSeleccion = 6;
       },
       1},
      {"error bin full: refused before any write", [](DispensadorCRT571Virtual& d) { d.capacidadBandeja = 0; }, 0},
  };
  for (const Caso& c : casos) {
    ReiniciaCRT571();
    sim_ = DispensadorCRT571Virtual();
    sim_.CargaApilador(3);
    c.prepara(sim_);
    SitioEmision& sitio = SitioCRT571();
    sitio.dialogos.respondePersona = false;
    const int estancias = sitio.Valor(QStringLiteral("select count(*) from checkin")).toInt();
    PeticionHuesped p;
    EXPECT_EQ(p.Emite(), 1) << c.que;
    EXPECT_TRUE(sim_.salida.empty()) << c.que;
    EXPECT_EQ(sim_.bandejaError.size(), c.enBandeja) << c.que;
    EXPECT_EQ(sitio.Valor(QStringLiteral("select count(*) from checkin")).toInt(), estancias) << c.que;
    if (c.enBandeja == 0) {
      EXPECT_EQ(sim_.escrituras, 0) << c.que;
    }
    sitio_.reset();
  }
}

}  // namespace
