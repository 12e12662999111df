#include "encoders/MSR100.h"

#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/OperacionesTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "shared/RtError.h"
#include "tests/encoders/EstadoTarjetaLimpio.h"
#include "tests/support/RC500Virtual.h"

#include <QDir>
#include <QFile>
#include <QSerialPort>

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <memory>

namespace {

using Traza = std::vector<std::string>;

class MSR100Simulado : public EstadoTarjetaLimpio {
 protected:
  void SetUp() override {
    EstadoTarjetaLimpio::SetUp();
    ReiniciaMSR100();
    lib_ = std::make_shared<RC500Virtual>();
    MSR100_FijaBiblioteca(lib_);
    Ajustes().TipoGrabador = static_cast<int>(ModeloGrabador::MSR100);
    Ajustes().PuertoComunica = 3;
    VaciaListaClaves();
    AnadeClave(kSitio, QStringLiteral("A"));
    AnadeClave(kTransporte, QStringLiteral("A"));
  }
  void TearDown() override { ReiniciaMSR100(); }

  std::shared_ptr<RC500Virtual> lib_;
};

TEST_F(MSR100Simulado, ConnectRetriesTheRequestOnceAndTellsTheKind) {
  struct Fila {
    const char* que;
    TipoTarjetaVirtual tipo;
    int fallos;
    qint16 resultado;
    int tipoDetectado;
  } filas[] = {
      {"a 1K card", TipoTarjetaVirtual::Mifare1K, 0, 0, EstadoGrabador::Mifare1K},
      {"a 4K card after one failed request", TipoTarjetaVirtual::Mifare4K, 1, 0, EstadoGrabador::Mifare4K},
      {"two failed requests", TipoTarjetaVirtual::Mifare1K, 2, RC500Virtual::kSinTarjeta, EstadoGrabador::NoReconocida},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.que);
    lib_->tarjeta.FijaTipo(f.tipo);
    lib_->requestsFallidos = f.fallos;
    lib_->llamadas.clear();
    Grabador().TipoTarjetaDetectada = EstadoGrabador::NoReconocida;
    EXPECT_EQ(RF_Conectar(0), f.resultado);
    EXPECT_EQ(Grabador().TipoTarjetaDetectada, f.tipoDetectado);
    EXPECT_EQ(lib_->llamadas[0], "exit");
    EXPECT_EQ(lib_->llamadas[1], "init(3,19200)");
  }
  // It only reads: every write is not offered, and a card always counts as present.
  EXPECT_EQ(RF_GrabarBloque(1, 0, kSitio, 0), -1);
  EXPECT_EQ(RF_GrabarSector(kSitio, 1), -1);
  EXPECT_EQ(RF_DetectaTarjeta(), 0);
}

TEST_F(MSR100Simulado, ReadUsesTheKeyListAndNeverWritesTheCard) {
  struct Fila {
    const char* que;
    bool claveSitio;
    Traza logins;
  } filas[] = {
      {"a site-keyed card opens with the first key", true, {"authkey(0,5,12 34 3A 91 C4 5E)"}},
      {"a transport card opens with a later key and keeps its trailer", false,
       {"authkey(0,5,12 34 3A 91 C4 5E)", "authkey(0,5,FF FF FF FF FF FF)"}},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.que);
    SetUp();
    if (f.claveSitio) lib_->tarjeta.FijaClavesTodas(kSitioBytes, TarjetaMifare::kClaveTransporte);
    const TarjetaMifare antes = lib_->tarjeta;
    ASSERT_EQ(RF_Conectar(0), 0);
    lib_->llamadas.clear();
    QString leido;
    ASSERT_EQ(RF_LeerBloque(5, 2, leido), 0);
    EXPECT_EQ(leido.size(), 16);
    Traza logins;
    for (const std::string& l : lib_->llamadas)
      if (l.rfind("authkey", 0) == 0) logins.push_back(l);
    EXPECT_EQ(logins, f.logins);
    EXPECT_EQ(lib_->llamadas.back(), "read(22)");
    for (const std::string& l : lib_->llamadas) EXPECT_NE(l.rfind("write", 0), 0u) << l;
    EXPECT_EQ(lib_->tarjeta.Memoria(), antes.Memoria());
    // A second block of the same sector sends only the read.
    lib_->llamadas.clear();
    ASSERT_EQ(RF_LeerBloque(5, 1, leido), 0);
    EXPECT_EQ(lib_->llamadas, Traza{"read(21)"});
    // A new connect selects the card afresh, which ends its login: the sector opens again.
    RF_Desconectar();
    ASSERT_EQ(RF_Conectar(0), 0);
    lib_->llamadas.clear();
    ASSERT_EQ(RF_LeerBloque(5, 1, leido), 0);
    EXPECT_EQ(lib_->llamadas.front().rfind("authkey", 0), 0u);
    // A read the encoder fails on the open sector (the card gone) gives its code and no data.
    lib_->hayTarjeta = false;
    EXPECT_EQ(RF_LeerBloque(5, 0, leido), RC500Virtual::kLecturaFallida);
    EXPECT_TRUE(leido.isEmpty());
    lib_->hayTarjeta = true;
  }
  // No key opens the sector: the library's code, nothing written, and no empty key tried.
  lib_->tarjeta.FijaClavesTodas({1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6});
  const TarjetaMifare antes = lib_->tarjeta;
  ASSERT_EQ(RF_Conectar(0), 0);
  QString leido;
  EXPECT_EQ(RF_LeerBloque(6, 0, leido), RC500Virtual::kClaveIncorrecta);
  EXPECT_TRUE(leido.isEmpty());
  EXPECT_EQ(lib_->tarjeta.Memoria(), antes.Memoria());
  for (const std::string& l : lib_->llamadas) EXPECT_EQ(l.find("00 00 00 00 00 00"), std::string::npos) << l;
  // Upper sectors: sector 35 block 2 is absolute block 178; past block 255 fails.
  lib_->tarjeta.FijaTipo(TipoTarjetaVirtual::Mifare4K);
  ASSERT_EQ(RF_Conectar(0), 0);
  ASSERT_EQ(RF_LeerBloque(35, 2, leido), 0);
  EXPECT_EQ(lib_->llamadas.back(), "read(178)");
  EXPECT_ANY_THROW(RF_LeerBloque(40, 0, leido));
}

// The start-up step opens the configured port through the serial-port control: a port
// another program holds is error 8005.
TEST_F(MSR100Simulado, StartUpOnABusyPortIs8005) {
  int maestro = -1, esclavo = -1;
  char nombre[256] = {};
  ASSERT_EQ(openpty(&maestro, &esclavo, nombre, nullptr, nullptr), 0);
  ::close(esclavo);
  ASSERT_TRUE(QFile::link(QString::fromLocal8Bit(nombre), QDir(sitio_.Carpeta()).filePath(QStringLiteral("COM3"))));
  EXPECT_EQ(RutaPuertoSerie(3), QDir(sitio_.Carpeta()).filePath(QStringLiteral("COM3")));

  // A free port: the step opens the encoder on it.
  EXPECT_EQ(ControladorDe(9)->Inicializa(), 0);
  EXPECT_EQ(lib_->llamadas[1], "init(3,19200)");

  QSerialPort otro;
  otro.setPortName(RutaPuertoSerie(3));
  ASSERT_TRUE(otro.open(QIODevice::ReadWrite)) << otro.errorString().toStdString();
  int numero = 0;
  try {
    ControladorDe(9)->Inicializa();
  } catch (...) {
    numero = CapturaError().Numero;
  }
  EXPECT_EQ(numero, 8005);
  otro.close();
  ::close(maestro);
  EXPECT_EQ(RutaPuertoSerie(4), u"/dev/ttyS3");
}

}  // namespace
