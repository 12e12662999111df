#include "encoders/ACM218.h"

#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/FalloGrabador.h"
#include "encoders/Grabador_ACM218.h"
#include "encoders/OperacionesTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "tests/encoders/EstadoTarjetaLimpio.h"
#include "tests/support/HFReaderVirtual.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString kDatos = QStringLiteral("47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00");
const std::string kTrailerSitio = "12 34 3A 91 C4 5E FF 07 80 69 FF FF FF FF FF FF";
using Traza = std::vector<std::string>;
const Traza kSeleccion{"Request(0)", "Anticoll", "Select(1A 2B 3C 4D)"};

Traza operator+(Traza a, const Traza& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The reader class alone, on the simulated reader.
class LectorACM218 : public ::testing::Test {
 protected:
  std::shared_ptr<HFReaderVirtual> lib_ = std::make_shared<HFReaderVirtual>();
  Grabador_ACM218 g_{lib_};
  std::vector<int> pausas_;
  void SetUp() override {
    g_.pausa = [this](int ms) { pausas_.push_back(ms); };
    g_.ip(QStringLiteral("192.0.2.10"));
    g_.Puerto(6000);
  }
};

TEST_F(LectorACM218, ConnectOpensPortThen14443AThenFieldAndNeedsAddressAndPort) {
  g_.Conectar();
  EXPECT_EQ(g_.UltimoResultado(), 0);
  EXPECT_TRUE(g_.Conectado());
  EXPECT_EQ(lib_->llamadas, (Traza{"OpenNetPort(6000,192.0.2.10)", "ChangeTo14443A", "OpenRf"}));
  // A second connect does nothing; closing keeps the address and port, and pauses 2 s.
  g_.Conectar();
  EXPECT_EQ(lib_->llamadas.size(), 3u);
  g_.Desconectar();
  EXPECT_EQ(lib_->Llamadas("Close"), (Traza{"CloseRf", "CloseNetPort(7)"}));
  EXPECT_EQ(pausas_, std::vector<int>{2000});
  EXPECT_FALSE(g_.Conectado());
  EXPECT_EQ(g_.ip(), u"192.0.2.10");
  EXPECT_EQ(g_.Puerto(), 6000);

  for (const auto& [ip, puerto] : {std::pair{QString(), 6000}, std::pair{QStringLiteral("192.0.2.10"), 0}}) {
    Grabador_ACM218 sin(lib_);
    sin.ip(ip);
    sin.Puerto(puerto);
    lib_->llamadas.clear();
    sin.Conectar();
    EXPECT_EQ(sin.UltimoResultado(), 9999);
    EXPECT_TRUE(lib_->llamadas.empty());
  }
  g_.Puerto(6001);
  g_.Conectar();
  EXPECT_EQ(g_.UltimoResultado(), HFReaderVirtual::kErrorComunicacion);
  EXPECT_EQ(g_.TextoResultado(), u"Communication error");
}

TEST_F(LectorACM218, KindAndNameFromTheAtqaByte) {
  struct Fila {
    quint8 atqa;
    int tipo;
    const char* nombre;
  } filas[] = {{0x04, 0, "MIFARE_S50"}, {0x02, 1, "MIFARE_S70"}, {0x44, 2, "MIFARE_ULTRALIGHT"},
               {0x08, 9999, "TARJETA_DESCONOCIDA"}};
  g_.Conectar();
  for (const Fila& f : filas) {
    lib_->etiqueta = f.atqa;
    g_.ConectarTarjeta();
    EXPECT_EQ(g_.UltimoResultado(), 0);
    EXPECT_EQ(g_.TarjetaTipo(), f.tipo) << f.nombre;
    EXPECT_EQ(g_.TarjetaNombre(), QLatin1String(f.nombre));
    EXPECT_EQ(g_.TarjetaUID().TipoHexSep(), u"1A 2B 3C 4D");
  }
  lib_->hayTarjeta = false;
  g_.ConectarTarjeta();
  EXPECT_EQ(g_.TextoResultado(), u"ISO14443A operation error: No active ISO14443A tag in the RF field");
}

TEST_F(LectorACM218, ResultAndErrorTexts) {
  struct Fila {
    qint32 resultado;
    quint8 error;
    const char* texto;
  } filas[] = {
      {0x00, 0, "OK"},
      {0x10, 0x22, "ISO14443A operation error: Authentication failed"},
      {0x10, 0x99, "ISO14443A operation error: "},
      {0x35, 0, "Port opened"},
      {0xEE, 0, "Could not complete NV-write operation due to loss of power, internal backup/ rollback mechanism "
                "activated "},
      {0xF1, 0, "Unrecoverable error within file, file will be disable  "},
      {9999, 0, ""},
  };
  for (const Fila& f : filas)
    EXPECT_EQ(Grabador_ACM218::TextoResultado(f.resultado, f.error), QLatin1String(f.texto)) << f.resultado;
  EXPECT_EQ(Grabador_ACM218::TextoError(0x1F), u"Halt failed");
  EXPECT_EQ(Grabador_ACM218::TextoError(0x33), u"UltraLight tag collision error");
  EXPECT_EQ(Grabador_ACM218::TextoError(0x00), u"");
}

TEST_F(LectorACM218, BuzzerAndLedPatternsEachPause100ms) {
  g_.Conectar();
  lib_->llamadas.clear();
  g_.BuzzerBien();
  g_.BuzzerMal();
  g_.BuzzerCorto();
  g_.LedAccion();
  EXPECT_EQ(lib_->llamadas, (Traza{"SetBeep(10,1,1)", "SetBeep(2,1,4)", "SetBeep(1,1,1)", "SetLED(1,1,1)"}));
  EXPECT_EQ(pausas_, (std::vector<int>{100, 100, 100, 100}));
}

TEST_F(LectorACM218, ReKeyOfAnUpperSectorWritesItsTrailerBlock) {
  lib_->tarjeta.FijaTipo(TipoTarjetaVirtual::Mifare4K);
  g_.Conectar();
  g_.TarjetaKey().TipoHexSep(kTransporte);
  g_.AutorizarTarjeta(35);
  ASSERT_FALSE(g_.HayError());
  CadenaHex k;
  k.TipoHexSep(kSitio);
  lib_->llamadas.clear();
  g_.CambiarPwd(35, k, QStringLiteral("A"));
  EXPECT_EQ(g_.UltimoResultado(), 0);
  EXPECT_EQ(lib_->llamadas.front(), "Write(191," + kTrailerSitio + ")");
  EXPECT_EQ(lib_->llamadas.back(), "AuthKey(0,35,12 34 3A 91 C4 5E)");
  EXPECT_EQ(g_.UltimoSector(), 35);
  // Block 0 of sector 0 is never sent.
  lib_->llamadas.clear();
  g_.GrabarBloque(0, 0, k);
  EXPECT_EQ(g_.UltimoResultado(), 0);
  EXPECT_TRUE(lib_->llamadas.empty());
}

// The driver, through the card operations of encoder type 12.
class ACM218Simulado : public EstadoTarjetaLimpio {
 public:
  void SetUp() override {
    EstadoTarjetaLimpio::SetUp();
    ReiniciaACM218();
    lib_ = std::make_shared<HFReaderVirtual>();
    ACM218_FijaBiblioteca(lib_);
    Ajustes().IPACM218 = QStringLiteral("192.0.2.10");
    Ajustes().PuertoACM218 = 6000;
    GrabadorDelSitio(ModeloGrabador::ACM218);
  }
  void TearDown() override { ReiniciaACM218(); }
  qint16 Conecta() {
    const qint16 r = RF_Conectar(0);
    if (ACM218_Grabador()) ACM218_Grabador()->pausa = [](int) {};
    lib_->llamadas.clear();
    return r;
  }
  std::string Bloque(int b) { return HexEspaciado(lib_->tarjeta.Bloque(b)); }

  std::shared_ptr<HFReaderVirtual> lib_;
};

TEST_F(ACM218Simulado, NewCardOpensWithTheTransportKeyAndIsReKeyedBeforeTheWrite) {
  ASSERT_EQ(Conecta(), 0);
  EXPECT_EQ(Grabador().UIDTarjeta, u"1A 2B 3C 4D");
  ASSERT_EQ(RF_GrabarBloque(5, 0, kDatos, 0), 0);
  // The sector number goes to the login, not a block; key B is type byte 1.
  const Traza esperada = kSeleccion + Traza{"AuthKey(0,5,12 34 3A 91 C4 5E)"} + kSeleccion +
                        Traza{"AuthKey(1,5,12 34 3A 91 C4 5E)"} + kSeleccion +
                        Traza{"AuthKey(0,5,FF FF FF FF FF FF)", "Write(23," + kTrailerSitio + ")"} + kSeleccion +
                        Traza{"AuthKey(0,5,12 34 3A 91 C4 5E)",
                              "Write(20,47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00)"};
  EXPECT_EQ(lib_->llamadas, esperada);
  EXPECT_EQ(Bloque(20), kDatos.toStdString());
  EXPECT_EQ(Bloque(23), kTrailerSitio);
  // A second block of the open sector sends only the write.
  lib_->llamadas.clear();
  ASSERT_EQ(RF_GrabarBloque(5, 1, kDatos, 0), 0);
  EXPECT_EQ(lib_->llamadas, (Traza{"Write(21,47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00)"}));
}

TEST_F(ACM218Simulado, ReadsAndFirstKeyLoginsNeverReKey) {
  ASSERT_EQ(Conecta(), 0);
  QString leido;
  ASSERT_EQ(RF_LeerBloque(6, 0, leido), 0);
  EXPECT_EQ(leido.size(), 16);
  EXPECT_TRUE(lib_->Llamadas("Write").empty());
  EXPECT_EQ(lib_->Llamadas("AuthKey").back(), "AuthKey(0,6,FF FF FF FF FF FF)");
  // A read the reader fails on the open sector (the card gone) gives its code and no data.
  lib_->hayTarjeta = false;
  EXPECT_EQ(RF_LeerBloque(6, 1, leido), HFReaderVirtual::kErrorISO14443A);
  EXPECT_TRUE(leido.isEmpty());
  lib_->hayTarjeta = true;
  // The sector still counts as open, and its login answers that failure: no write goes out.
  lib_->llamadas.clear();
  EXPECT_EQ(RF_GrabarBloque(6, 1, kDatos, 0), -1);
  EXPECT_TRUE(lib_->llamadas.empty());

  lib_->tarjeta.FijaClavesTodas(kSitioBytes, TarjetaMifare::kClaveTransporte);
  Claves().SectorAutenticado = 9999;
  lib_->llamadas.clear();
  ASSERT_EQ(RF_GrabarBloque(7, 2, kDatos, 0), 0);
  EXPECT_EQ(lib_->Llamadas("Write"), (Traza{"Write(30,47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00)"}));
}

// A card that refused a write has left its login: the sector no longer counts as open, and
// the next write selects the card and logs in again instead of failing on that refusal.
TEST_F(ACM218Simulado, AFailedWriteDropsTheLoginSoTheNextWriteLogsInAgain) {
  lib_->tarjeta.FijaClavesTodas(kSitioBytes, TarjetaMifare::kClaveTransporte);
  ASSERT_EQ(Conecta(), 0);
  ASSERT_EQ(RF_GrabarBloque(5, 0, kDatos, 0), 0);
  lib_->hayTarjeta = false;
  EXPECT_EQ(RF_GrabarBloque(5, 1, kDatos, 0), -1);
  EXPECT_EQ(Claves().SectorAutenticado, 9999);
  lib_->hayTarjeta = true;
  lib_->llamadas.clear();
  ASSERT_EQ(RF_GrabarBloque(5, 1, kDatos, 0), 0);
  EXPECT_EQ(lib_->llamadas, (kSeleccion + Traza{"AuthKey(0,5,12 34 3A 91 C4 5E)",
                                                "Write(21,47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00)"}));
  EXPECT_EQ(Bloque(21), kDatos.toStdString());
}

TEST_F(ACM218Simulado, RecordAndSectorWritesReadBackAndTheLedFollowsEachSector) {
  lib_->tarjeta.FijaClavesTodas(kSitioBytes, TarjetaMifare::kClaveTransporte);
  ASSERT_EQ(Conecta(), 0);
  const QString registro = PreparaRegistroCRC8(kDatos, 31);
  ASSERT_EQ(RF_GrabarRegistro32(kDatos, 4, 1), 0);
  EXPECT_EQ(Bloque(17), registro.left(47).toStdString());
  EXPECT_EQ(Bloque(18), registro.mid(48).trimmed().toStdString());
  // A record at block 2 keeps its first 16 bytes only.
  lib_->llamadas.clear();
  ASSERT_EQ(RF_GrabarRegistro32(kDatos, 4, 2), 0);
  EXPECT_EQ(lib_->Llamadas("Write").size(), 1u);
  const QString sector = kDatos + u' ' + kDatos + u' ' + kDatos;
  ASSERT_EQ(RF_GrabarSectorB(sector, 6), 0);
  for (int b = 24; b <= 26; ++b) EXPECT_EQ(Bloque(b), kDatos.toStdString()) << b;
  QString leido;
  ASSERT_EQ(RF_LeerBloque(6, 1, leido), 0);
  EXPECT_EQ(leido.toLatin1().toHex(' ').toUpper().toStdString(), kDatos.toStdString());

  // Not offered on this reader: the sector write still flashes the LED, as after every sector.
  lib_->llamadas.clear();
  EXPECT_EQ(RF_GrabarSector(sector, 7), -1);
  EXPECT_EQ(lib_->llamadas, (Traza{"SetLED(1,1,1)"}));
  EXPECT_EQ(RF_DetectaTarjeta(), -1);
  EXPECT_EQ(RF_GrabarBloqueChecksum(kDatos, 1, 1), -1);
  EXPECT_EQ(RF_InicializaTarjeta(kDatos), -1);
  EXPECT_EQ(RF_GrabarCadenaLarga(kDatos, 1), -1);
}

TEST_F(ACM218Simulado, FailuresReturnTheirCodesAndWriteNothing) {
  struct Fila {
    const char* que;
    std::function<void(ACM218Simulado&)> prepara;
    int sector, bloque;
    qint16 permiso;
    qint16 escritura, lectura;
  };
  const Fila filas[] = {
      {"a 4K card found during a write or read is a failure",
       [](ACM218Simulado& t) { t.lib_->tarjeta.FijaTipo(TipoTarjetaVirtual::Mifare4K); }, 1, 0, 0,
       ResultadoTarjeta::TarjetaDeOtroTipo, ResultadoTarjeta::TarjetaDeOtroTipo},
      {"no card in the field", [](ACM218Simulado& t) { t.lib_->hayTarjeta = false; }, 1, 0, 0, -1,
       HFReaderVirtual::kErrorISO14443A},
      {"no key of the list opens the sector",
       [](ACM218Simulado& t) { t.lib_->tarjeta.FijaClavesTodas({1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}); }, 1, 0, 0,
       -1, HFReaderVirtual::kErrorISO14443A},
      {"a trailer breaking the access-bit rule is refused before it is sent", [](ACM218Simulado&) {}, 8, 3, 0,
       ResultadoTarjeta::TrailerNoValido, 0},
      {"a trailer of another sector without permission is skipped", [](ACM218Simulado&) {}, 5, 3, 0, 0, 0},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.que);
    SetUp();
    f.prepara(*this);
    Conecta();
    const TarjetaMifare antes = lib_->tarjeta;
    const QString datos = f.bloque == 3 ? QStringLiteral("A0 A1 A2 A3 A4 A5 DC 59 77 74 B7 3E 68 F1 0C 59") : kDatos;
    EXPECT_EQ(RF_GrabarBloque(f.sector, f.bloque, datos, f.permiso), f.escritura);
    EXPECT_TRUE(lib_->Llamadas("Write").empty()) << "a write went out";
    EXPECT_EQ(lib_->tarjeta.Memoria(), antes.Memoria());
    EXPECT_TRUE(lib_->tarjeta.TrailersInvalidosEscritos().empty());
    Claves().SectorAutenticado = 9999;
    QString leido;
    EXPECT_EQ(RF_LeerBloque(f.sector, 0, leido), f.lectura);
    if (f.lectura != 0) {
      EXPECT_TRUE(leido.isEmpty());
    }
    TearDown();
  }
}

TEST_F(ACM218Simulado, BlockPastTheCardFailsInsteadOfWrappingOntoSectorZero) {
  ASSERT_EQ(Conecta(), 0);
  const TarjetaMifare antes = lib_->tarjeta;
  EXPECT_ANY_THROW(RF_GrabarBloque(40, 0, kDatos, 0));
  QString leido;
  EXPECT_ANY_THROW(RF_LeerBloque(40, 0, leido));
  EXPECT_TRUE(lib_->llamadas.empty());
  EXPECT_EQ(lib_->tarjeta.Memoria(), antes.Memoria());
}

TEST_F(ACM218Simulado, ReaderWithoutAddressAnswers9999) {
  Ajustes().IPACM218.clear();
  EXPECT_EQ(RF_Conectar(0), 9999);
  EXPECT_TRUE(lib_->llamadas.empty());
}

}  // namespace

namespace {

// In the middle of a card, another card (of the site, under another UID) brought into the
// field answers a selection: before a key attempt, or inside the re-key of a sector that a
// later key opened. Either is a failure that loses the card (another card stands in its
// place), and neither a login nor a block goes to the other card.
TEST_F(ACM218Simulado, AnotherCardAnsweringASelectionFailsWithNothingSentToIt) {
  struct Caso {
    const char* que;
    bool nueva;          // a fresh card (its sectors re-keyed) rather than one keyed for the site
    int peticionCambio;  // the request of the second write the other card answers, from 1
                         // (each key is tried as key A and key B: site, site, transport)
  };
  const Caso casos[] = {
      {"at the next key attempt", false, 1},
      {"at the selection inside the re-key", true, 4},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    SetUp();
    if (!c.nueva) lib_->tarjeta.FijaClavesTodas(kSitioBytes, TarjetaMifare::kClaveTransporte);
    lib_->otraTarjeta = TarjetaMifare(TipoTarjetaVirtual::Mifare1K, {0x0A, 0x0B, 0x0C, 0x0D});
    lib_->otraTarjeta.FijaClavesTodas(kSitioBytes, kSitioBytes);
    const TarjetaMifare otra = lib_->otraTarjeta;
    EmpiezaVigilanciaTarjeta();
    EmpiezaTarjetaEnCurso();
    ASSERT_EQ(Conecta(), 0);
    ASSERT_EQ(RF_GrabarBloque(4, 0, kDatos, 0), 0);
    lib_->cambiaEnPeticion = lib_->peticiones + c.peticionCambio;
    lib_->llamadas.clear();
    EXPECT_EQ(RF_GrabarBloque(5, 0, kDatos, 0), ResultadoTarjeta::TarjetaDeOtroTipo);
    ASSERT_EQ(HexEspaciado(lib_->tarjeta.UID()), "0A 0B 0C 0D") << "the swap never happened";
    EXPECT_EQ(lib_->tarjeta.Memoria(), otra.Memoria());
    // After the selection the other card answered, nothing more; inside the re-key, the new
    // trailer (block 23) went to the card being written just before it.
    const Traza& l = lib_->llamadas;
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l.back(), "Select(0A 0B 0C 0D)");
    EXPECT_EQ(l.size() > 3 && l[l.size() - 4].rfind("Write(23,", 0) == 0, c.nueva);
    EXPECT_EQ(Claves().SectorAutenticado, 9999);
    EXPECT_EQ(TarjetaPerdida().motivo.toStdString(),
              "another card (UID 0A 0B 0C 0D) in place of the card being written (UID 1A 2B 3C 4D)");
    TerminaTarjetaEnCurso();
    TearDown();
  }
}

}  // namespace
