#include "encoders/KYT11xx.h"

#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/OperacionesTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "tests/encoders/EstadoTarjetaLimpio.h"
#include "tests/support/DispensadorKYT11xxVirtual.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kDatos = QStringLiteral("47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00");

class KYT11xxOperaciones : public EstadoTarjetaLimpio {
 protected:
  void SetUp() override {
    EstadoTarjetaLimpio::SetUp();
    ReiniciaKYT();
    KYT_FijaBiblioteca(&sim_);
    Ajustes().TipoGrabador = static_cast<int>(ModeloGrabador::KYT11xx);
    Ajustes().PuertoComunica = 2;
    Grabador().TipoTarjetaEsperada = EstadoGrabador::Mifare1K;
    Claves().ClaveNueva = kSitio;
    VaciaListaClaves();
    AnadeClave(kSitio, QStringLiteral("B"));
    AnadeClave(kSitio, QStringLiteral("A"));
    sim_.CargaApilador(3);
    for (TarjetaMifare& t : sim_.apilador) t.FijaClavesTodas(kSitioBytes, TarjetaMifare::kClaveTransporte);
  }
  void TearDown() override {
    ReiniciaKYT();
    KYT_FijaBiblioteca(nullptr);
  }
  DispensadorKYT11xxVirtual sim_;
};

TEST_F(KYT11xxOperaciones, RecordWriteCallsTheLibraryInOrderAndPollsEachCommand) {
  ASSERT_EQ(RF_GrabarRegistro32(kDatos, 1, 0), 0);
  const QStringList r = PreparaRegistroCRC8(kDatos, 31).split(u' ');
  const std::vector<std::string> esperado = {
      "EnablePort COM2 8 0 0 38400 0",
      "model",
      // The encoder is empty: a card comes from the stacker and is detected.
      "mi_det",
      "card_stk_mov 0 3",
      "mi_det",
      // Key B goes in the second half of the key block; the card's key B is not the site
      // key, so key A is tried on a card detected again.
      "mi_sel_key 2",
      "mi_cng_tm_key 1 FF FF FF FF FF FF 12 34 3A 91 C4 5E",
      "mi_det",
      "mi_sel_key 1",
      "mi_cng_tm_key 1 12 34 3A 91 C4 5E FF FF FF FF FF FF",
      "mi_wt_blk 1 0 " + r.mid(0, 16).join(u' ').toStdString(),
      "mi_wt_blk 1 1 " + r.mid(16, 16).join(u' ').toStdString(),
      "DisablePort",
  };
  EXPECT_EQ(sim_.llamadas, esperado);
  // Eleven library commands, each completed on its fourth poll.
  EXPECT_EQ(sim_.sondeos, 11 * 4);
  EXPECT_EQ(HexEspaciado(sim_.enLector->Bloque(5)), r.mid(16, 16).join(u' ').toStdString());
  EXPECT_FALSE(sim_.abierto);
  EXPECT_EQ(Grabador().UIDTarjeta, u"0A 0B 0C 01");
}

TEST_F(KYT11xxOperaciones, FailuresAndTheTimeBound) {
  const auto registro = [] { return RF_GrabarRegistro32(kDatos, 1, 0); };
  struct Caso {
    const char* que;
    std::function<void(DispensadorKYT11xxVirtual&)> prepara;
    qint16 esperado;
    std::function<qint16()> escribe;
    bool nadaEnviado = false;  // the dispenser is not even opened
  };
  const Caso casos[] = {
      {"the port does not open", [](DispensadorKYT11xxVirtual& d) { d.apilador.clear(); }, 0, registro},
      {"a dispenser that never completes", [](DispensadorKYT11xxVirtual& d) { d.nuncaCompleta = true; },
       ResultadoKYT::SinRespuesta, registro},
      {"the write refused", [](DispensadorKYT11xxVirtual& d) { d.fallaEscritura = 1; }, 5, registro},
      {"no key opens the card",
       [](DispensadorKYT11xxVirtual& d) {
         for (TarjetaMifare& t : d.apilador) t.FijaClavesTodas({1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6});
       },
       2, registro},
      {"a trailer with access bytes DC 59 77 is refused before it is sent", [](DispensadorKYT11xxVirtual&) {},
       ResultadoTarjeta::TrailerNoValido,
       [] { return RF_GrabarBloque(9, 3, QStringLiteral("A0 A1 A2 A3 A4 A5 DC 59 77 74 B7 3E 68 F1 0C 59"), 0); }, true},
      {"a trailer from a 5-byte key is refused, never padded and sent", [](DispensadorKYT11xxVirtual&) {},
       ResultadoTarjeta::TrailerNoValido,
       [] { return RF_GrabarBloque(5, 3, QStringLiteral("12 34 3A 91 C4 FF 07 80 69 12 34 3A 91 C4"), 1); }, true},
  };
  KYT_FijaEsperaMaxima(50);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    sim_ = DispensadorKYT11xxVirtual();
    sim_.CargaApilador(1);
    sim_.apilador.front().FijaClavesTodas(kSitioBytes, TarjetaMifare::kClaveTransporte);
    c.prepara(sim_);
    if (c.esperado == 0) {
      // No vendor library configured: the port never opens.
      ReiniciaKYT();
      KYT_FijaBiblioteca(nullptr);
      EXPECT_EQ(KYT_Conectar(), ResultadoKYT::PuertoNoAbierto);
      KYT_FijaBiblioteca(&sim_);
      KYT_FijaEsperaMaxima(50);
      continue;
    }
    EXPECT_EQ(c.escribe(), c.esperado);
    EXPECT_EQ(Claves().SectorAutenticado, 9999);
    EXPECT_FALSE(sim_.abierto);
    EXPECT_EQ(sim_.llamadas.empty(), c.nadaEnviado);
  }
}

// After a failed detection the dispenser moves the next card from the stacker; in the
// middle of a card that is another card, which must not receive the rest of it.
TEST_F(KYT11xxOperaciones, AnotherCardMidCardIsAFailure) {
  EmpiezaTarjetaEnCurso();
  ASSERT_EQ(RF_GrabarRegistro32(kDatos, 1, 0), 0);
  sim_.fallaDeteccion = sim_.detecciones + 1;
  const int escritas = sim_.escrituras;
  EXPECT_EQ(RF_GrabarRegistro32(kDatos, 2, 0), ResultadoKYT::OtraTarjeta);
  EXPECT_EQ(sim_.escrituras, escritas);
  EXPECT_EQ(HexEspaciado(sim_.enLector->UID()), "0A 0B 0C 02");
  TerminaTarjetaEnCurso();
  // Outside a card any card is taken.
  EXPECT_EQ(RF_GrabarRegistro32(kDatos, 2, 0), 0);
}

TEST_F(KYT11xxOperaciones, TrailerBlocksFollowThePermissionAndCloseIsTheModulesOwn) {
  ASSERT_EQ(KYT_Conectar(), 0);
  const size_t antes = sim_.llamadas.size();
  EXPECT_EQ(RF_GrabarBloque(5, 3, kDatos, 0), 0);
  EXPECT_EQ(sim_.llamadas.size(), antes);
  // This dispenser reads no blocks.
  QString leido;
  EXPECT_EQ(RF_LeerBloque(5, 0, leido), ResultadoTarjeta::NoOfrecida);
  EXPECT_EQ(sim_.llamadas.size(), antes);
  EXPECT_EQ(RF_Desconectar(), 0);
  EXPECT_TRUE(sim_.abierto);
  EXPECT_EQ(KYT_Inicializar(), 0);
  EXPECT_FALSE(sim_.abierto);
}

}  // namespace
