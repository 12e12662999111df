#include "encoders/ControladorGrabador.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/ImagenTarjeta.h"
#include "encoders/OperacionesTarjeta.h"
#include "lockdb/AjustesSitio.h"

#include "tests/encoders/EstadoTarjetaLimpio.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using TablaGrabadores = EstadoTarjetaLimpio;

// The numbers are the sites' settings values (Encoder1 in cfg.xml): each names one row,
// and no other number names an encoder.
TEST_F(TablaGrabadores, SettingsNumbersNameOneRowEach) {
  const std::set<int> numeros = {9, 10, 12, 13, 14, 15, 16, 17, 18};
  std::set<int> filas;
  for (const TipoGrabadorRegistrado& t : TiposGrabador()) {
    EXPECT_TRUE(filas.insert(static_cast<int>(t.tipo)).second) << "type twice: " << t.nombre;
    EXPECT_EQ(TipoGrabadorDe(static_cast<int>(t.tipo)), &t);
  }
  EXPECT_EQ(filas, numeros);
  for (int n : {-1, 0, 11, 19, 99}) {
    EXPECT_EQ(TipoGrabadorDe(n), nullptr) << n;
    EXPECT_EQ(ControladorDe(n), nullptr) << n;
    const CapacidadesGrabador& c = CapacidadesDe(n);
    EXPECT_FALSE(c.imagen || c.imagenEsRespuesta || c.reescribeImagen || c.enviaImagen || c.expulsa ||
                 c.dispensador || c.red)
        << n;
  }
}

// Every type that works on the in-memory image has a driver that serves it, sized for
// the kind the card write expects; what is done with the image afterwards needs one.
TEST_F(TablaGrabadores, ImageTypesAreServedByTheImage) {
  for (const TipoGrabadorRegistrado& t : TiposGrabador()) {
    const CapacidadesGrabador& c = t.capacidades;
    if (c.imagenEsRespuesta || c.reescribeImagen || c.enviaImagen) {
      EXPECT_TRUE(c.imagen) << t.nombre;
    }
    if (!c.imagen) continue;
    Ajustes().TipoGrabador = static_cast<int>(t.tipo);
    ASSERT_NE(ControladorDe(Ajustes().TipoGrabador), nullptr) << t.nombre;
    RAW_IniciarImagen(EstadoGrabador::Mifare4K);
    EXPECT_EQ(RF_Conectar(0), 0) << t.nombre;
    EXPECT_EQ(Grabador().TipoTarjetaDetectada, EstadoGrabador::Mifare4K) << t.nombre;
    QString datos;
    EXPECT_EQ(RF_LeerBloque(39, 0, datos), 0) << t.nombre;
    EXPECT_EQ(RF_Desconectar(), 0);
  }
}

// A driver put in for a type serves that type's operations, start-up step included; only
// a network reader is asked for its feedback after a written sector.
TEST_F(TablaGrabadores, RegisteredDriversServeTheirType) {
  struct Contador final : ControladorGrabador {
    qint32 Inicializa() override { return 5; }
    qint16 GrabarSector(const QString&, int) override { return 0; }
    void AccionLedSector() override { ++destellos; }
    int destellos = 0;
  };
  for (const auto tipo : {ModeloGrabador::ACM218, ModeloGrabador::ACR122}) {
    const int n = static_cast<int>(tipo);
    auto contador = std::make_shared<Contador>();
    RegistraControlador(n, contador);
    Ajustes().TipoGrabador = n;
    EXPECT_EQ(ControladorDe(n)->Inicializa(), 5);
    EXPECT_EQ(RF_GrabarSector(QStringLiteral("00"), 4), 0);
    EXPECT_EQ(contador->destellos, CapacidadesDe(n).red ? 1 : 0) << NombreGrabador(n).toStdString();
    RegistraControlador(n, nullptr);
    EXPECT_EQ(RF_GrabarSector(QStringLiteral("00"), 4), ResultadoTarjeta::NoOfrecida);
  }
}

}  // namespace
