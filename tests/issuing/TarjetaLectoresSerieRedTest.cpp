// Guest cards on the ACM218 network reader (type 12) and the MSR100 serial encoder (type
// 9), through their simulated reader libraries: the ACM218 card must then hold what the
// in-memory image of the same request holds; the read-only MSR100 must refuse the request.
#include "encoders/ACM218.h"
#include "encoders/Grabador_ACM218.h"
#include "encoders/OperacionesTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "encoders/MSR100.h"
#include "tests/support/HFReaderVirtual.h"
#include "tests/support/RC500Virtual.h"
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

namespace {

// The MSR100 (type 9) only reads: a guest-card request fails with the status of a write
// that is not offered, and the card keeps what it held.
TEST(TarjetaHuespedMSR100, WriteRequestFailsAndLeavesTheCardAlone) {
  ReiniciaMSR100();
  auto lector = std::make_shared<RC500Virtual>();
  MSR100_FijaBiblioteca(lector);
  const TarjetaMifare antes = lector->tarjeta;
  {
    SitioEmision sitio(MotorBD::SQLite);
    sitio.FijaTipoGrabador(9);
    PeticionHuesped p;
    p.ShowMessage = QStringLiteral("0");
    EXPECT_NE(p.Emite(), 0);
  }
  EXPECT_EQ(lector->tarjeta.Memoria(), antes.Memoria());
  for (const std::string& l : lector->llamadas) EXPECT_NE(l.rfind("write", 0), 0u) << l;
  ReiniciaMSR100();
}

}  // namespace
