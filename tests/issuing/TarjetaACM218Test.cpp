// Guest cards on the ACM218 network reader (type 12): the demo site writes through the
// simulated reader library, and the card must then hold what the in-memory image of the
// same request holds, block for block.
#include "encoders/ACM218.h"
#include "encoders/Grabador_ACM218.h"
#include "encoders/OperacionesTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "tests/support/HFReaderVirtual.h"
#include "tests/support/SitioEmision.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kACM218 = 12, kImagen = 16;

TEST(TarjetaHuespedACM218, TransportCardEqualsTheImageOfTheSameRequest) {
  std::map<int, QString> imagen;
  {
    SitioEmision sitio(MotorBD::SQLite);
    sitio.FijaTipoGrabador(kImagen);
    PeticionHuesped p;
    ASSERT_EQ(p.Emite(), 0);
    imagen = BloquesImagen(p.StringToWrite);
  }
  ASSERT_FALSE(imagen.empty());

  ReiniciaACM218();
  auto lector = std::make_shared<HFReaderVirtual>();
  ACM218_FijaBiblioteca(lector);
  const TarjetaMifare nueva = lector->tarjeta;
  {
    SitioEmision sitio(MotorBD::SQLite);
    sitio.FijaTipoGrabador(kACM218);
    Ajustes().IPACM218 = QString::fromStdString(lector->ip);
    Ajustes().PuertoACM218 = lector->puerto;
    PeticionHuesped p;
    // No pause after each LED flash while the test writes.
    ASSERT_EQ(RF_Conectar(0), 0);
    ACM218_Grabador()->pausa = [](int) {};
    ASSERT_EQ(p.Emite(), 0) << p.resultado.texto.toStdString();
    EXPECT_EQ(p.UIDCard.remove(u' '), u"1A2B3C4D");
  }
  const TarjetaMifare& tarjeta = lector->tarjeta;
  for (int b = 0; b < tarjeta.Bloques(); ++b) {
    const auto it = imagen.find(b);
    const std::string esperado = it != imagen.end() ? it->second.toStdString() : HexEspaciado(nueva.Bloque(b));
    EXPECT_EQ(HexEspaciado(tarjeta.Bloque(b)), esperado) << "block " << b;
  }
  EXPECT_TRUE(tarjeta.TrailersInvalidosEscritos().empty());
  ReiniciaACM218();
}

}  // namespace
