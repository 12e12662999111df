// Guest cards from the KYT-11xx dispenser: the demo site set to type 13 writes the lock
// record on the card in the dispenser and ejects it; nothing more goes on that card. The
// ejected card must hold the lock record the in-memory image of the same request holds,
// and a failed write must leave the card in the dispenser with the request failed.
#include "encoders/KYT11xx.h"
#include "lockdb/AjustesSitio.h"
#include "tests/support/DispensadorKYT11xxVirtual.h"
#include "tests/support/SitioEmision.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kKYT = 13, kImagen = 16;

class TarjetaHuespedKYT : public ::testing::Test {
 protected:
  void SetUp() override {
    ReiniciaKYT();
    KYT_FijaBiblioteca(&sim_);
    sim_.CargaApilador(3);
  }
  void TearDown() override {
    sitio_.reset();
    ReiniciaKYT();
    KYT_FijaBiblioteca(nullptr);
  }
  SitioEmision& Sitio(int tipo) {
    sitio_ = std::make_unique<SitioEmision>(MotorBD::SQLite);
    sitio_->FijaTipoGrabador(tipo);
    return *sitio_;
  }

  DispensadorKYT11xxVirtual sim_;
  std::unique_ptr<SitioEmision> sitio_;
};

TEST_F(TarjetaHuespedKYT, EjectedCardHoldsTheLockRecordOfTheImage) {
  Sitio(kImagen);
  PeticionHuesped imagenP;
  ASSERT_EQ(imagenP.Emite(), 0);
  const std::map<int, QString> imagen = BloquesImagen(imagenP.StringToWrite);
  const int sector = Ajustes().SectorCerradura;
  sitio_.reset();

  Sitio(kKYT);
  PeticionHuesped p;
  ASSERT_EQ(p.Emite(), 0) << p.resultado.texto.toStdString();
  ASSERT_EQ(sim_.expulsadas.size(), 1u);
  EXPECT_FALSE(sim_.enLector.has_value());
  EXPECT_FALSE(sim_.abierto);
  const TarjetaMifare& t = sim_.expulsadas[0];
  EXPECT_EQ(HexEspaciado(t.UID()), "0A 0B 0C 01");
  const int primero = TarjetaMifare::PrimerBloque(sector) + (sector == 0 ? 1 : 0);
  for (int b = primero; b < primero + 2; ++b) {
    ASSERT_TRUE(imagen.count(b)) << "block " << b;
    EXPECT_EQ(HexEspaciado(t.Bloque(b)), imagen.at(b).toStdString()) << "block " << b;
  }
  // The eject comes after the record and ends the card.
  EXPECT_EQ(sim_.llamadas.back(), "DisablePort");
  EXPECT_EQ(sim_.llamadas[sim_.llamadas.size() - 2], "card_eject");
}

TEST_F(TarjetaHuespedKYT, FailedWriteKeepsTheCardAndFailsTheRequest) {
  sim_.fallaEscritura = 1;
  SitioEmision& sitio = Sitio(kKYT);
  sitio.dialogos.respondePersona = false;
  const int estancias = sitio.Valor(QStringLiteral("select count(*) from checkin")).toInt();
  PeticionHuesped p;
  EXPECT_EQ(p.Emite(), 1);
  EXPECT_TRUE(sim_.expulsadas.empty());
  EXPECT_TRUE(sim_.enLector.has_value());
  EXPECT_EQ(sitio.Valor(QStringLiteral("select count(*) from checkin")).toInt(), estancias);
}

}  // namespace
