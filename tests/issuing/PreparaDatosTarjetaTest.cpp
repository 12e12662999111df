#include "encoders/ControladorGrabador.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/CierraDispositivos.h"
#include "issuing/PreparaDatosTarjeta.h"
#include "issuing/ServicioEncoder.h"
#include "lockdb/AjustesSitio.h"
#include "shared/RtError.h"
#include "tests/support/SitioEmision.h"

#include <gtest/gtest.h>

namespace {

using PreparaDatosTarjetaTest = PruebaEmision;

// Whether the dispatch asked for an encoder-service task, through a channel that only
// counts the tasks it is asked to build.
bool PideTarea() {
  struct Contador final : ServicioEncoder {
    void GeneraTareaQuilta() override { ++tareas; }
    bool TareaEncoderServicio(qint16) override { return false; }
    QString LeeFicheroResultado() override { return {}; }
    void LeeTarjetaServicio(clsGrabacion::LecturaServicio&) override {}
    int tareas = 0;
  } contador;
  // contador lives on this stack frame, so it must be unregistered before the function returns.
  // Catching RtError lets a row whose preparation throws still reach that step and report its
  // count.
  FijaServicioEncoder(&contador);
  try {
    PreparaDatosTarjeta();
  } catch (const RtError&) {
  }
  FijaServicioEncoder(nullptr);
  return contador.tareas > 0;
}

TEST_P(PreparaDatosTarjetaTest, ServiceSitesSendTasksExceptForLocallyWrittenCards) {
  struct Caso {
    const char* codigo;
    const char* slot6;
    const char* slot9;
    const char* slot18;
    bool servicio;
    bool tarea;
  };
  // Rows that share a code isolate what decides: with the service on, 22 gives no task when slot 6
  // is L but one when it is 1. Case matters too: A gives none, a gives one.
  const Caso casos[] = {
      {"01", "1", "", "C", false, false},          {"LEE_TARJETA", "", "", "", false, false},
      {"01", "1", "", "C", true, true},            {"01_EMAIL", "1", "", "C", true, true},
      {"LEE_TARJETA", "", "p", "", true, true},    {"7", "", "file:", "", true, true},
      {"7", "", "", "", true, false},              {"22", "L", "", "", true, false},
      {"22", "1", "", "", true, true},             {"I", "L", "", "", true, false},
      {"D", "", "", "", true, false},              {"60", "", "", "L", true, false},
      {"60", "", "", "C", true, true},             {"8", "", "", "S", true, false},
      {"12C", "", "", "", true, false},            {"C3B", "", "", "", true, false},
      {"A", "", "", "", true, false},              {"a", "", "", "", true, true},
  };
  for (const Caso& c : casos) {
    Ajustes().SistemaQuilta = c.servicio;
    LimpiaParametros();
    CamposTarjeta[8] = QLatin1String(c.codigo);
    CamposTarjeta[6] = QLatin1String(c.slot6);
    CamposTarjeta[9] = QLatin1String(c.slot9);
    CamposTarjeta[18] = QLatin1String(c.slot18);
    EXPECT_EQ(PideTarea(), c.tarea) << c.codigo << " slot6=" << c.slot6 << " slot9=" << c.slot9
                                    << " slot18=" << c.slot18 << " service=" << c.servicio;
  }
}

TEST(CierraDispositivosTest, InMemoryAndUnknownEncodersNeedNoStartUpStep) {
  for (int tipo : {16, 18, 12, 0, 99}) {
    Ajustes().TipoGrabador = tipo;
    EXPECT_EQ(CierraDispositivos(), 0) << tipo;
  }
  // The loop leaves type 99 in the settings, which later tests would otherwise inherit.
  ReiniciaAjustes();
}

// The configured type's driver brings its start-up step: its result is passed on, and a
// port already open gives 8005 without stopping the start-up.
TEST(CierraDispositivosTest, TheDriversOwnStartUpStep) {
  struct Arranque final : ControladorGrabador {
    explicit Arranque(int error) : error_(error) {}
    qint32 Inicializa() override {
      if (error_ != 0) throw RtError(error_, QStringLiteral("Port already open"));
      // Differs from the 0 that types without a step return, so the test can tell that the driver
      // ran.
      return 1;
    }
    int error_;
  };
  const int tipo = static_cast<int>(ModeloGrabador::ACR122);
  Ajustes().TipoGrabador = tipo;
  RegistraControlador(tipo, std::make_shared<Arranque>(0));
  EXPECT_EQ(CierraDispositivos(), 1);
  RegistraControlador(tipo, std::make_shared<Arranque>(8005));
  EXPECT_EQ(CierraDispositivos(), 8005);
  // The type's own driver back, for the tests that run after this one in the same process.
  RegistraControlador(tipo, TipoGrabadorDe(tipo)->crea());
  ReiniciaAjustes();
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Motores, PreparaDatosTarjetaTest, ::testing::Values(MotorBD::SQLite), NombreMotor);
