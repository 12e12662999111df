#include "encoders/CRT571.h"

#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/FalloGrabador.h"
#include "encoders/Grabador_CRT571.h"
#include "encoders/OperacionesTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "tests/encoders/EstadoTarjetaLimpio.h"
#include "tests/support/DispensadorCRT571Virtual.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kDatos = QStringLiteral("47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00");

// The exact command each dispenser operation sends (CM, PM, data), on an open link with a
// card at the RF position.
TEST(Grabador_CRT571, EachOperationSendsItsExactCommand) {
  struct Fila {
    const char* que;
    std::function<void(Grabador_CRT571&)> haz;
    std::vector<std::string> enviado;
  };
  const Fila filas[] = {
      {"status while a card stands at RF (no move)", [](Grabador_CRT571& g) { g.PosicionarTarjeta(); }, {"31 31"}},
      {"initialise after a reply with St2 '0'", [](Grabador_CRT571& g) { g.IniciarGrabador(); }, {"30 33"}},
      {"out to the gate", [](Grabador_CRT571& g) { g.TarjetaSacar(); }, {"32 30"}},
      {"to the error bin", [](Grabador_CRT571& g) { g.TarjetaBandejaError(); }, {"32 33"}},
      {"eject", [](Grabador_CRT571& g) { g.TarjetaExpulsar(); }, {"32 39"}},
      {"select", [](Grabador_CRT571& g) { g.ConectarTarjeta(); }, {"60 30: 41 42"}},
      {"verify key A",
       [](Grabador_CRT571& g) {
         g.TarjetaKey().TipoHexSep(QStringLiteral("A1 A2 A3 A4 A5 A6"));
         g.AutorizarTarjeta(33);
       },
       {"60 33: 00 20 00 21 06 A1 A2 A3 A4 A5 A6"}},
      {"verify key B",
       [](Grabador_CRT571& g) {
         g.TipoKey(QStringLiteral("B"));
         g.TarjetaKey().TipoHexSep(QStringLiteral("B1 B2 B3 B4 B5 B6"));
         g.AutorizarTarjeta(5);
       },
       {"60 33: 00 20 01 05 06 B1 B2 B3 B4 B5 B6"}},
      {"read: sector and block as they are, not the absolute block",
       [](Grabador_CRT571& g) { g.LeerBloque(33, 14); },
       {"60 33: 00 B0 21 0E 01"}},
      {"write: sector, block, 16 data bytes",
       [](Grabador_CRT571& g) {
         CadenaHex d;
         d.TipoHexSep(kDatos);
         g.GrabarBloque(5, 2, d);
       },
       {"60 33: 00 D1 05 02 01 " + kDatos.toStdString()}},
      {"write of the manufacturer block sends nothing",
       [](Grabador_CRT571& g) {
         CadenaHex d;
         d.TipoHexSep(kDatos);
         g.GrabarBloque(0, 0, d);
       },
       {}},
  };
  for (const Fila& f : filas) {
    DispensadorCRT571Virtual sim;
    sim.CargaApilador(1);
    Grabador_CRT571 g(&sim);
    g.Puerto(QStringLiteral("COM3"));
    g.Baudios(38400);
    g.Conectar();
    ASSERT_TRUE(g.Conectado()) << f.que;
    g.PosicionarTarjeta();  // status, then the move from the stacker
    ASSERT_TRUE(sim.enRF.has_value()) << f.que;
    sim.OlvidaComandos();
    f.haz(g);
    EXPECT_EQ(sim.Textos(), f.enviado) << f.que;
  }
}

TEST(Grabador_CRT571, RepliesAndStatusBytesAsTheClassReadsThem) {
  DispensadorCRT571Virtual sim;
  sim.CargaApilador(1);
  Grabador_CRT571 g(&sim);

  // No port or no baud rate: nothing is opened.
  g.Conectar();
  EXPECT_FALSE(g.Conectado());
  EXPECT_EQ(g.UltimoResultado(), 9999);
  EXPECT_TRUE(g.HayError());
  EXPECT_EQ(sim.aperturas, 0);

  g.Puerto(QStringLiteral("COM3"));
  g.Baudios(38400);
  g.Conectar();
  ASSERT_TRUE(g.Conectado());
  EXPECT_EQ(sim.puertoAbierto, "COM3");
  // The first initialise knows no status yet; the next one follows St2 "0".
  g.IniciarGrabador();
  g.IniciarGrabador();
  EXPECT_EQ(sim.Textos(), (std::vector<std::string>{"30 37", "30 33"}));
  EXPECT_EQ(g.GrabadorNombre(), u"CRT-571");

  g.PosicionarTarjeta();
  g.ConectarTarjeta();
  EXPECT_EQ(g.TarjetaTipo(), 0);
  EXPECT_EQ(g.TarjetaNombre(), u"MIFARE_S50");
  EXPECT_EQ(g.TarjetaUID().TipoHexSep(), u"01 02 03 01");
  EXPECT_EQ(g.UltimoError(), 'P');
  EXPECT_EQ(g.TextoError(), u"success");

  // A read the card refuses (no sector open): 63 00, nothing returned.
  EXPECT_TRUE(g.LeerBloque(1, 0).TipoHexSep().isEmpty());
  EXPECT_EQ(g.Sw1Sw2(), u"6300");
  EXPECT_TRUE(g.HayError());
  // A key that opens the sector, then an 18-byte reply: its first 16 bytes.
  g.TarjetaKey().TipoHexSep(kTransporte);
  g.AutorizarTarjeta(1);
  EXPECT_FALSE(g.HayError());
  EXPECT_EQ(g.UltimoSector(), 1);
  EXPECT_EQ(g.LeerBloque(1, 3).TipoHexSep(), u"00 00 00 00 00 00 FF 07 80 69 FF FF FF FF FF FF");
  EXPECT_TRUE(g.Sw1Sw2().isEmpty());
  g.TarjetaKey().TipoHexSep(kSitio);
  g.AutorizarTarjeta(2);
  EXPECT_TRUE(g.HayError());
  EXPECT_EQ(g.UltimoSector(), 255);

  g.Desconectar();
  EXPECT_FALSE(g.Conectado());
  EXPECT_EQ(sim.cierres, 1);
  g.Desconectar();
  EXPECT_EQ(sim.cierres, 1);
}

TEST(Grabador_CRT571, FullErrorBinStopsThePositioning) {
  DispensadorCRT571Virtual sim;
  sim.CargaApilador(2);
  sim.capacidadBandeja = 0;
  Grabador_CRT571 g(&sim);
  g.Puerto(QStringLiteral("COM1"));
  g.Baudios(38400);
  g.Conectar();
  g.PosicionarTarjeta();
  EXPECT_EQ(sim.Textos(), (std::vector<std::string>{"31 31"}));
  EXPECT_EQ(g.Sw1Sw2(), u"ERRORCARDBINFULL");
  EXPECT_TRUE(g.HayError());
  EXPECT_FALSE(sim.enRF.has_value());
}

// The card operations of type 15 over the simulated dispenser, with the site key first
// and the transport key later in the list, as for a new card.
class CRT571Operaciones : public EstadoTarjetaLimpio {
 protected:
  void SetUp() override {
    EstadoTarjetaLimpio::SetUp();
    ReiniciaCRT571();
    CRT571_FijaBiblioteca(&sim_);
    Ajustes().PuertoComunica = 4;
    GrabadorDelSitio(ModeloGrabador::CRT571);
    sim_.CargaApilador(3);
  }
  void TearDown() override {
    ReiniciaCRT571();
    CRT571_FijaBiblioteca(nullptr);
  }
  DispensadorCRT571Virtual sim_;
};

TEST_F(CRT571Operaciones, TransportCardIsReKeyedAndWrittenOnePositionPerKey) {
  ASSERT_EQ(RF_GrabarRegistro32(kDatos, 1, 0), 0);
  const std::vector<std::string> esperado = {
      // The open detects: status, move from the stacker, select.
      "31 31", "32 32", "60 30: 41 42",
      // Site key as key A, then as key B: refused; the card is positioned (already there) and selected again.
      "31 31", "60 30: 41 42", "60 33: 00 20 00 01 06 12 34 3A 91 C4 5E",
      "31 31", "60 30: 41 42", "60 33: 00 20 01 01 06 12 34 3A 91 C4 5E",
      "31 31", "60 30: 41 42", "60 33: 00 20 00 01 06 FF FF FF FF FF FF",
      // The transport key opened it: the trailer gets the site key (same key type: no
      // new verification).
      "60 33: 00 D1 01 03 01 12 34 3A 91 C4 5E FF 07 80 69 FF FF FF FF FF FF",
      "60 33: 00 D1 01 00 01 47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00",
  };
  std::vector<std::string> enviado = sim_.Textos();
  ASSERT_GE(enviado.size(), esperado.size() + 1);
  EXPECT_EQ(std::vector<std::string>(enviado.begin(), enviado.begin() + static_cast<long>(esperado.size())), esperado);
  EXPECT_EQ(enviado[esperado.size()].substr(0, 21), "60 33: 00 D1 01 01 01");
  EXPECT_EQ(sim_.puertoAbierto, "COM4");
  EXPECT_EQ(sim_.aperturas, sim_.cierres);
  const TarjetaMifare& t = *sim_.enRF;
  EXPECT_EQ(HexEspaciado(t.Bloque(7)), "12 34 3A 91 C4 5E FF 07 80 69 FF FF FF FF FF FF");
  const QStringList registro = PreparaRegistroCRC8(kDatos, 31).split(u' ');
  EXPECT_EQ(HexEspaciado(t.Bloque(5)), registro.mid(16, 16).join(u' ').toStdString());
}

TEST_F(CRT571Operaciones, ReadNeverReKeysAndTrailersFollowThePermission) {
  sim_.apilador.front().FijaClaves(5, TarjetaMifare::kClaveTransporte, TarjetaMifare::kClaveTransporte);
  QString datos;
  ASSERT_EQ(CRT571_Conectar(), 0);
  ASSERT_EQ(CRT571_Leer_Bloque_HEX(5, 3, datos), 0);
  EXPECT_EQ(datos.size(), 16);
  for (const std::string& c : sim_.Textos()) EXPECT_EQ(c.find("00 D1"), std::string::npos) << c;
  // A trailer outside sectors 0, 8, 9 without permission: nothing is sent.
  sim_.OlvidaComandos();
  EXPECT_EQ(CRT571_Grabar_Bloque_HEX(5, 3, kDatos, false), 0);
  EXPECT_TRUE(sim_.Textos().empty());
  CRT571_Desconectar();
}

TEST_F(CRT571Operaciones, WrongKindNoKeyAndLockingTrailersAreFailuresWithNothingWritten) {
  const auto registro = [] { return RF_GrabarRegistro32(kDatos, 1, 0); };
  struct Caso {
    const char* que;
    std::function<void(TarjetaMifare&)> prepara;
    std::function<qint16()> escribe;
    qint16 esperado;
    bool nadaEnviado;  // the dispenser is not even opened
  };
  const Caso casos[] = {
      {"4K card where a 1K is expected", [](TarjetaMifare& t) { t.FijaTipo(TipoTarjetaVirtual::Mifare4K); }, registro,
       -30000, false},
      {"no key of the list opens the card",
       [](TarjetaMifare& t) { t.FijaClavesTodas({1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}); }, registro, -1, false},
      {"a trailer with access bytes DC 59 77 is refused before it is sent", [](TarjetaMifare&) {},
       [] { return RF_GrabarBloque(8, 3, QStringLiteral("A0 A1 A2 A3 A4 A5 DC 59 77 74 B7 3E 68 F1 0C 59"), 0); },
       ResultadoTarjeta::TrailerNoValido, true},
      {"a 5-byte first key makes a re-key trailer that is refused, never padded and sent", [](TarjetaMifare&) {},
       [] {
         VaciaListaClaves();
         AnadeClave(QStringLiteral("12 34 3A 91 C4"), QStringLiteral("A"));
         AnadeClave(kTransporte, QStringLiteral("A"));
         return RF_GrabarRegistro32(kDatos, 1, 0);
       },
       ResultadoTarjeta::TrailerNoValido, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    ReiniciaCRT571();
    sim_ = DispensadorCRT571Virtual();
    sim_.CargaApilador(1);
    c.prepara(sim_.apilador.front());
    EXPECT_EQ(c.escribe(), c.esperado);
    for (const std::string& cmd : sim_.Textos()) EXPECT_EQ(cmd.find("00 D1"), std::string::npos);
    EXPECT_EQ(sim_.Textos().empty(), c.nadaEnviado);
    EXPECT_EQ(Claves().SectorAutenticado, 9999);
    EXPECT_EQ(sim_.aperturas, sim_.cierres);
    if (sim_.enRF) {
      EXPECT_TRUE(sim_.enRF->TrailersInvalidosEscritos().empty());
    }
  }
}

// A read reply is the block's 16 bytes and 90 00; anything shorter, or another status
// word, is a failure with no data (the status word, or a marker when the reply has none
// to tell).
TEST_F(CRT571Operaciones, ShortOrOddReadRepliesAreFailuresNeverData) {
  const Bytes bloque = DeHex(kDatos.toStdString());
  const auto Con = [](Bytes datos, std::initializer_list<uint8_t> sw) {
    datos.insert(datos.end(), sw);
    return datos;
  };
  const std::string corta = Grabador_CRT571::kRespuestaCorta;
  struct Fila {
    const char* que;
    Bytes respuesta;
    qint16 resultado;
    std::string sw1sw2;
  };
  const Fila filas[] = {
      {"empty", {}, -1, corta},
      {"the status word alone", {0x90, 0x00}, -1, corta},
      {"one byte short", Con(Bytes(bloque.begin(), bloque.end() - 1), {0x90, 0x00}), -1, corta},
      {"the block without a status word", bloque, -1, corta},
      {"another status word after the block", Con(bloque, {0x63, 0x00}), -1, "6300"},
      {"the refusal alone", {0x63, 0x00}, -1, "6300"},
      {"the whole block", Con(bloque, {0x90, 0x00}), 0, ""},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.que);
    ASSERT_EQ(CRT571_Conectar(), 0);
    sim_.respuestaLectura = f.respuesta;
    QString datos;
    EXPECT_EQ(CRT571_Leer_Bloque_HEX(1, 0, datos), f.resultado);
    EXPECT_EQ(CRT571_Grabador().Sw1Sw2().toStdString(), f.sw1sw2);
    EXPECT_EQ(datos.toLatin1().toHex(' ').toUpper().toStdString(), f.resultado == 0 ? kDatos.toStdString() : "");
    CRT571_Desconectar();
  }
}

// A card is written over several opens; each selects the card again. When the written
// card has gone (here it drops into the bin after the first block) the next open brings
// another card from the stacker: that card must not receive the rest, and it is the one
// that ends in the error bin.
TEST_F(CRT571Operaciones, AnotherCardMidCardIsAFailureAndGoesToTheErrorBin) {
  ASSERT_EQ(CRT571_PreparaTarjeta(), 0);
  EXPECT_EQ(CRT571_UIDTarjetaEnCurso(), u"01 02 03 01");
  sim_.enRF->FijaClavesTodas(kSitioBytes, TarjetaMifare::kClaveTransporte);
  sim_.apilador.front().FijaClavesTodas(kSitioBytes, TarjetaMifare::kClaveTransporte);
  ASSERT_EQ(RF_GrabarSector(kDatos, 2), 0);
  // The card jams into the bin after the last block of sector 3.
  sim_.pierdeTarjetaTrasEscritura = sim_.escrituras + 3;
  ASSERT_EQ(RF_GrabarSector(kDatos, 3), 0);
  EXPECT_EQ(RF_GrabarSector(kDatos, 4), -1);
  ASSERT_TRUE(sim_.enRF.has_value());
  EXPECT_EQ(HexEspaciado(sim_.enRF->UID()), "01 02 03 02");
  EXPECT_EQ(HexEspaciado(sim_.enRF->Bloque(16)), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_FALSE(CRT571_EntregaTarjeta(0));
  EXPECT_TRUE(sim_.salida.empty());
  ASSERT_EQ(sim_.bandejaError.size(), 2u);
  EXPECT_EQ(HexEspaciado(sim_.bandejaError.back().UID()), "01 02 03 02");
  EXPECT_TRUE(CRT571_UIDTarjetaEnCurso().isEmpty());
}

// A re-key to another key type (the list's first key is a key B, a later key A opened the
// sector) selects the card again. Another card of the site standing at the RF position
// then, under another UID, gets no login and no block: the record fails, the card counts as
// swapped, and the card at the RF position goes to the error bin.
TEST_F(CRT571Operaciones, AnotherCardAtTheReKeySelectionGetsNothingAndGoesToTheErrorBin) {
  // Each key is listed as key B and key A, in that order for the site key.
  VaciaListaClaves();
  AnadeClave(kSitio, QStringLiteral("B"));
  AnadeClave(kTransporte, QStringLiteral("A"));
  sim_.otraTarjeta = TarjetaMifare(TipoTarjetaVirtual::Mifare1K, {0x0A, 0x0B, 0x0C, 0x0D});
  sim_.otraTarjeta.FijaClavesTodas(kSitioBytes, kSitioBytes);
  const TarjetaMifare otra = sim_.otraTarjeta;
  // The open's detection, the site key refused as key B and as key A, the transport key A,
  // then the re-key's.
  sim_.cambiaEnSeleccion = 5;
  EmpiezaVigilanciaTarjeta();
  ASSERT_EQ(CRT571_PreparaTarjeta(), 0);
  sim_.selecciones = 0;
  sim_.OlvidaComandos();
  EXPECT_EQ(RF_GrabarRegistro32(kDatos, 1, 0), -1);
  ASSERT_TRUE(sim_.enRF.has_value());
  ASSERT_EQ(HexEspaciado(sim_.enRF->UID()), "0A 0B 0C 0D") << "the swap never happened";
  EXPECT_EQ(sim_.enRF->Memoria(), otra.Memoria());
  // The re-key trailer went to the card being written; after the selection the other card
  // answered, nothing more was sent.
  const std::vector<std::string> enviado = sim_.Textos();
  ASSERT_GE(enviado.size(), 2u);
  EXPECT_EQ(enviado[enviado.size() - 2].substr(0, 21), "60 33: 00 D1 01 03 01");
  EXPECT_EQ(enviado.back(), "60 30: 41 42");
  EXPECT_EQ(TarjetaPerdida().motivo.toStdString(),
            "another card (UID 0A 0B 0C 0D) in place of the card being written (UID 01 02 03 01)");
  EXPECT_FALSE(CRT571_EntregaTarjeta(-1));
  EXPECT_TRUE(sim_.salida.empty());
  ASSERT_EQ(sim_.bandejaError.size(), 1u);
  EXPECT_EQ(HexEspaciado(sim_.bandejaError[0].UID()), "0A 0B 0C 0D");
}

TEST_F(CRT571Operaciones, CardOutOnSuccessErrorBinOnFailureAndFullBinRefusesFirst) {
  ASSERT_EQ(CRT571_PreparaTarjeta(), 0);
  EXPECT_TRUE(CRT571_EntregaTarjeta(0));
  ASSERT_EQ(sim_.salida.size(), 1u);
  EXPECT_EQ(HexEspaciado(sim_.salida[0].UID()), "01 02 03 01");

  ASSERT_EQ(CRT571_PreparaTarjeta(), 0);
  EXPECT_FALSE(CRT571_EntregaTarjeta(-1));
  ASSERT_EQ(sim_.bandejaError.size(), 1u);
  EXPECT_EQ(HexEspaciado(sim_.bandejaError[0].UID()), "01 02 03 02");

  sim_.capacidadBandeja = 1;
  sim_.OlvidaComandos();
  EXPECT_EQ(CRT571_PreparaTarjeta(), 2);
  EXPECT_EQ(CRT571_MotivoRechazo(), u"ERRORCARDBINFULL");
  EXPECT_EQ(sim_.Textos(), (std::vector<std::string>{"31 31"}));
  EXPECT_EQ(sim_.apilador.size(), 1u);
}

TEST_F(CRT571Operaciones, StartUpIsZeroWithACardAndOneWithoutALibrary) {
  EXPECT_EQ(CRT571_Inicializar(), 0);
  EXPECT_TRUE(sim_.enRF.has_value());
  EXPECT_EQ(sim_.aperturas, sim_.cierres);
  CRT571_FijaBiblioteca(nullptr);
  ReiniciaCRT571();
  // No library configured: the open fails.
  EXPECT_EQ(CRT571_Inicializar(), 1);
  // A relative path is never loaded.
  BibliotecaCRT571 relativa(QStringLiteral("libcrt571.so"));
  EXPECT_FALSE(relativa.Cargada());
  EXPECT_EQ(relativa.CommOpenWithBaut("COM1", 38400), 0);
}

TEST(PuertoCOM, NamesMapToTheProgramFolderLinkOrTtyS) {
  EXPECT_EQ(RutaPuertoCOM(QStringLiteral("COM1")), u"/dev/ttyS0");
  EXPECT_EQ(RutaPuertoCOM(QStringLiteral("/dev/ttyUSB0")), u"/dev/ttyUSB0");
}

}  // namespace
