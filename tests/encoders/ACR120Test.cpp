/*
 * Exercises the ACR120 card driver against a virtual reader library that logs each call as text
 * and holds a virtual MIFARE card in memory. A test prepares the card, runs a driver or RF_ card
 * operation, then compares the result code, the logged calls in their exact order and the bytes
 * left on the card. The driver, its settings and its keys are global state, so the fixture resets
 * them around a test, and a test that loops over rows has to undo what the previous row left.
 * Writes re-key a sector before storing data and reads do not, which explains most of the expected
 * call lists. The last tests cover the progress indicator and the loading of the real library.
 */
#include "encoders/ACR120.h"

#include "encoders/BibliotecaACR120.h"
#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/OperacionesTarjeta.h"
#include "encoders/ProgresoGrabador.h"
#include "lockdb/AjustesSitio.h"
#include "shared/CalculoCRC.h"
#include "tests/encoders/EstadoTarjetaLimpio.h"
#include "tests/support/ACR120Virtual.h"

#include <QLibraryInfo>

#include <gtest/gtest.h>

#include <functional>

#include <memory>

namespace {

// One block as text: 16 bytes of two digits with 15 spaces, 47 characters. HexEspaciado gives the
// same form, so a block read from the card compares with it directly.
const QString kDatos = QStringLiteral("47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00");
// The trailer a re-keyed sector must end up with: the site key as key A, the access bytes FF 07 80
// 69, and the transport key as key B.
const std::string kTrailerSitio = "12 34 3A 91 C4 5E FF 07 80 69 FF FF FF FF FF FF";

// Fixture with a fresh virtual reader per test. Several tests call SetUp again inside a loop to
// start a row with a new card and a reset driver.
class ACR120Simulado : public EstadoTarjetaLimpio {
 public:
  void SetUp() override {
    EstadoTarjetaLimpio::SetUp();
    // The reset has to come before the virtual library is installed, because it also drops the
    // library in use.
    ACR120U_Reinicia();
    lector_ = std::make_shared<ACR120Virtual>();
    ACR120U_FijaBiblioteca(lector_);
    GrabadorDelSitio(ModeloGrabador::ACR120);
  }
  void TearDown() override { ACR120U_Reinicia(); }
  // Connects through the controller and then empties the log, so the call lists in the tests start
  // after the Open and Select of the connection.
  qint16 Conecta() {
    qint16 opcion = 0;
    const qint16 r = ControladorDe(10)->Conectar(opcion);
    lector_->llamadas.clear();
    return r;
  }
  // Key A becomes the site key and key B the transport key in the whole card, so the driver's
  // first login attempt succeeds.
  void ConClaveDelSitio() { lector_->tarjeta.FijaClavesTodas(kSitioBytes, TarjetaMifare::kClaveTransporte); }
  // Takes the absolute block number, not sector and block, and reads the card's memory without
  // going through the driver or the log.
  std::string Bloque(int b) { return HexEspaciado(lector_->tarjeta.Bloque(b)); }

  std::shared_ptr<ACR120Virtual> lector_;
};

// The kind check follows the Select, so a refused card costs the same two calls as an accepted one
// and still leaves its kind and UID in the shared state.
TEST_F(ACR120Simulado, ConnectTellsTheKindFromTheTagTypeAndChecksIt) {
  struct Fila {
    const char* que;
    quint8 etiqueta;
    int esperada;
    qint16 resultado;
    int tipo;
  } filas[] = {
      {"tag 2 is a 1K", 0x02, EstadoGrabador::Mifare1K, 0, EstadoGrabador::Mifare1K},
      {"tag FF is a 1K too", 0xFF, EstadoGrabador::Mifare1K, 0, EstadoGrabador::Mifare1K},
      {"tag 3 is a 4K", 0x03, EstadoGrabador::Mifare4K, 0, EstadoGrabador::Mifare4K},
      {"tag 5 is an Ultralight", 0x05, EstadoGrabador::CualquierTarjeta, 0, EstadoGrabador::Ultralight},
      {"a 4K where a 1K is expected", 0x03, EstadoGrabador::Mifare1K, ResultadoTarjeta::TarjetaDeOtroTipo,
       EstadoGrabador::Mifare4K},
      {"an unknown tag", 0x07, EstadoGrabador::Mifare1K, ResultadoTarjeta::TarjetaDeOtroTipo,
       EstadoGrabador::NoReconocida},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.que);
    // Without this the reader would stay open from the previous row and the expected Open(0) would
    // not appear.
    ACR120U_Desconectar();
    lector_->tipoEtiqueta = f.etiqueta;
    Grabador().TipoTarjetaEsperada = f.esperada;
    lector_->llamadas.clear();
    qint16 opcion = 0;
    EXPECT_EQ(ControladorDe(10)->Conectar(opcion), f.resultado);
    EXPECT_EQ(Grabador().TipoTarjetaDetectada, f.tipo);
    EXPECT_EQ(Grabador().UIDTarjeta, u"1A 2B 3C 4D");
    EXPECT_EQ(lector_->llamadas, (std::vector<std::string>{"Open(0)", "Select"}));
  }
  // Only opening the reader looks at no card.
  ACR120U_Desconectar();
  lector_->llamadas.clear();
  Grabador().SoloConectarLector = true;
  EXPECT_EQ(ACR120U_Conectar(), 0);
  EXPECT_EQ(lector_->llamadas, (std::vector<std::string>{"Open(0)"}));
}

// Only an answer of 0 counts as an open port; positive and negative answers both move the scan on.
// When no port opens, the stored port ends at 8, one past the last one tried.
TEST_F(ACR120Simulado, PortScanTriesZeroToSevenAndKeepsThePortFound) {
  struct Fila {
    const char* que;
    std::map<int, qint16> puertos;
    qint16 resultado;
    std::vector<std::string> aperturas;
    int puertoDespues;
  } filas[] = {
      {"the reader on port 3", {{0, 5}, {1, -7}, {2, 1}, {3, 0}}, 0, {"Open(0)", "Open(1)", "Open(2)", "Open(3)"}, 3},
      {"every port answers a positive value", {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}},
       kACR120SinLector, {"Open(0)", "Open(1)", "Open(2)", "Open(3)", "Open(4)", "Open(5)", "Open(6)", "Open(7)"}, 8},
      {"the last negative open result", {{0, -5}, {7, 2}}, ACR120Virtual::kPuertoCerrado,
       {"Open(0)", "Open(1)", "Open(2)", "Open(3)", "Open(4)", "Open(5)", "Open(6)", "Open(7)"}, 8},
  };
  // A row inherits the port the previous one left (3, then 8), which also shows that a scan begins
  // at 0 whatever port is stored.
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.que);
    lector_->puertos = f.puertos;
    lector_->llamadas.clear();
    const qint16 inicio = ReiniciaACR120();
    // ReiniciaACR120 answers just 0 or 1, so the row's code is reduced here to found or not found.
    EXPECT_EQ(inicio, f.resultado == 0 ? 0 : 1);
    EXPECT_EQ(lector_->Llamadas("Open"), f.aperturas);
    EXPECT_EQ(ACR120U_Puerto(), f.puertoDespues);
  }
  // After a scan that found port 3, a connect opens that port alone.
  lector_->puertos = {{0, 5}, {3, 0}};
  ReiniciaACR120();
  lector_->llamadas.clear();
  EXPECT_EQ(ACR120U_Conectar(), 0);
  EXPECT_EQ(lector_->Llamadas("Open"), (std::vector<std::string>{"Open(3)"}));
}

TEST_F(ACR120Simulado, NoReaderLibraryIsNoReader) {
  // Drops the virtual reader SetUp installed. With the configured path cleared as well, the driver
  // has no library to call.
  ACR120U_Reinicia();
  Ajustes().BibliotecaACR120.clear();
  EXPECT_EQ(ACR120U_Conectar(), kACR120SinLector);
  EXPECT_EQ(ReiniciaACR120(), 1);
}

TEST_F(ACR120Simulado, TransportCardIsReKeyedOnTheFirstWriteInExactOrder) {
  ASSERT_EQ(Conecta(), 0);
  ASSERT_EQ(RF_GrabarBloque(1, 0, kDatos, 0), 0);
  // The site key is tried as key A and as key B, then the transport key as key A opens the sector.
  // Each attempt selects the card again, since a MIFARE card stops answering after a failed login.
  // The trailer of sector 1 is block 1 * 4 + 3 = 7; once it is written the old login no longer
  // matches the key, so the driver logs in with the site key before writing block 4.
  EXPECT_EQ(lector_->llamadas, (std::vector<std::string>{
                                   "Select", "Login(1,AA,0,12 34 3A 91 C4 5E)",  //
                                   "Select", "Login(1,BB,0,12 34 3A 91 C4 5E)",  //
                                   "Select", "Login(1,AA,0,FF FF FF FF FF FF)",
                                   "Write(7,12 34 3A 91 C4 5E FF 07 80 69 FF FF FF FF FF FF)",
                                   "Login(1,AA,0,12 34 3A 91 C4 5E)",
                                   "Write(4,47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00)",
                               }));
  EXPECT_EQ(Bloque(4), kDatos.toStdString());
  // The virtual card shows its raw memory, so key A is visible here; a real card hides it when the
  // trailer is read.
  EXPECT_EQ(Bloque(7), kTrailerSitio);
  EXPECT_EQ(Claves().SectorAutenticado, 1);
}

TEST_F(ACR120Simulado, EveryWriteLoginReKeysEvenWithTheFirstKeyButReadsNever) {
  ConClaveDelSitio();
  ASSERT_EQ(Conecta(), 0);
  // Sector 3 opens with the first key, and its trailer is still written again.
  ASSERT_EQ(RF_GrabarBloque(3, 1, kDatos, 0), 0);
  // Sector 3 has its trailer at 3 * 4 + 3 = 15 and the data goes to 3 * 4 + 1 = 13.
  EXPECT_EQ(lector_->llamadas, (std::vector<std::string>{"Select", "Login(3,AA,0,12 34 3A 91 C4 5E)",
                                                         "Write(15," + kTrailerSitio + ")",
                                                         "Login(3,AA,0,12 34 3A 91 C4 5E)",
                                                         "Write(13,47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00)"}));
  // A read of another sector opens it without writing anything.
  lector_->llamadas.clear();
  QString leido;
  ASSERT_EQ(RF_LeerBloque(2, 0, leido), 0);
  EXPECT_EQ(lector_->Llamadas("Write"), std::vector<std::string>{});
  // A read gives one character per byte, not the spaced hex text that writes take.
  EXPECT_EQ(leido.size(), 16);
  // A read of a transport card with the transport key later in the list writes nothing either.
  lector_->tarjeta.FijaClavesTodas(TarjetaMifare::kClaveTransporte, TarjetaMifare::kClaveTransporte);
  // 9999 means no sector is open. The keys were just changed behind the driver's back, so it must
  // be made to log in again.
  Claves().SectorAutenticado = 9999;
  lector_->llamadas.clear();
  ASSERT_EQ(RF_LeerBloque(5, 0, leido), 0);
  EXPECT_EQ(lector_->Llamadas("Write"), std::vector<std::string>{});
  EXPECT_EQ(lector_->Llamadas("Login").back(), "Login(5,AA,0,FF FF FF FF FF FF)");
  // A read the reader fails on the open sector (the card gone) gives its code and no data.
  lector_->hayTarjeta = false;
  EXPECT_EQ(RF_LeerBloque(5, 1, leido), ACR120Virtual::kSinTarjeta);
  EXPECT_TRUE(leido.isEmpty());
}

TEST_F(ACR120Simulado, TrailerWriteAnsweredMinus3040CountsAsWritten) {
  lector_->respuestaEscrituraTrailer = -3040;
  ASSERT_EQ(Conecta(), 0);
  // The driver goes on past the -3040 to the new login and the data, which lands in block 2 * 4 +
  // 0 = 8.
  EXPECT_EQ(RF_GrabarBloque(2, 0, kDatos, 0), 0);
  EXPECT_EQ(Bloque(8), kDatos.toStdString());
}

TEST_F(ACR120Simulado, UpperSectorsLogInWithTheirGroupAndUseAbsoluteBlocks) {
  lector_->tarjeta.FijaTipo(TipoTarjetaVirtual::Mifare4K);
  Grabador().TipoTarjetaEsperada = EstadoGrabador::Mifare4K;
  ConClaveDelSitio();
  ASSERT_EQ(Conecta(), 0);
  // From sector 32 on, a 4K card has 16 blocks per sector. Sector 33 starts at 128 + 16 = 144, so
  // block 2 is 146 and the trailer is 144 + 15 = 159. The login takes 36, which is 144 / 4, the
  // sector's start counted in groups of four blocks.
  ASSERT_EQ(RF_GrabarBloque(33, 2, kDatos, 0), 0);
  EXPECT_EQ(lector_->Llamadas("Login").front(), "Login(36,AA,0,12 34 3A 91 C4 5E)");
  EXPECT_EQ(lector_->Llamadas("Write").front(), "Write(159," + kTrailerSitio + ")");
  EXPECT_EQ(Bloque(146), kDatos.toStdString());
  QString leido;
  lector_->llamadas.clear();
  Claves().SectorAutenticado = 9999;
  ASSERT_EQ(RF_LeerBloque(33, 2, leido), 0);
  EXPECT_EQ(lector_->Llamadas("Read"), std::vector<std::string>{"Read(146)"});
}

TEST_F(ACR120Simulado, RecordChecksumSectorAndWholeCardWritesReadBack) {
  ConClaveDelSitio();
  ASSERT_EQ(Conecta(), 0);
  // The whole card first (afterwards sector 8 carries a trailer the list has no key for):
  // blocks 0-2 of sectors 0 to 15, block 0 of sector 0 left alone.
  const std::string cero = Bloque(0);
  ASSERT_EQ(RF_InicializaTarjeta(kDatos), 0);
  EXPECT_EQ(Bloque(0), cero);
  for (int s = 0; s < 16; ++s)
    for (int b = s == 0 ? 1 : 0; b < 3; ++b) EXPECT_EQ(Bloque(s * 4 + b), kDatos.toStdString()) << s << "/" << b;
  // A 32-byte record: 31 bytes and their CRC-8 in blocks 1 and 2.
  const QString registro = PreparaRegistroCRC8(kDatos, 31);
  // Sector 4, block 1 is absolute block 17, and the record runs on into 18.
  ASSERT_EQ(RF_GrabarRegistro32(kDatos, 4, 1), 0);
  // The first 16 bytes take 16 * 3 - 1 = 47 characters; position 47 is the separating space, so
  // the second half starts at 48.
  EXPECT_EQ(Bloque(17), registro.left(47).toStdString());
  EXPECT_EQ(Bloque(18), registro.mid(48).trimmed().toStdString());
  // A checksum block, then (key A logged in last) the stored trailer of sector 8.
  ASSERT_EQ(RF_GrabarBloqueChecksum(QStringLiteral("01 02 03"), 8, 1), 0);
  // Block 8 * 4 + 1 = 33: the three bytes given are filled up with zeros to 16.
  EXPECT_EQ(Bloque(33), "01 02 03 00 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(QString::fromStdString(Bloque(35)), AjustaBytes(Claves().TrailerMAD2, 16));
  // A sector: 143 characters in blocks 0 to 2.
  const QString sector = kDatos + u' ' + kDatos + u' ' + kDatos;
  ASSERT_EQ(RF_GrabarSector(sector, 5), 0);
  for (int b = 20; b <= 22; ++b) EXPECT_EQ(Bloque(b), kDatos.toStdString()) << b;
}

// There is no Conecta here: the write is the first call after SetUp, so it has to meet the missing
// or wrong card by itself and pass that code on.
TEST_F(ACR120Simulado, FailuresReturnTheirCodesAndWriteNothing) {
  struct Fila {
    const char* que;
    std::function<void(ACR120Simulado&)> prepara;
    int sector, bloque;
    qint16 permiso;
    qint16 resultado;
  };
  const Fila filas[] = {
      {"no card in the field", [](ACR120Simulado& t) { t.lector_->hayTarjeta = false; }, 1, 0, 0,
       ACR120Virtual::kSinTarjeta},
      {"a 4K card found during a write is a failure",
       [](ACR120Simulado& t) { t.lector_->tarjeta.FijaTipo(TipoTarjetaVirtual::Mifare4K); }, 1, 0, 0,
       ResultadoTarjeta::TarjetaDeOtroTipo},
      {"no key of the list opens the sector",
       [](ACR120Simulado& t) {
         // Both keys are replaced, because the driver tries the site key as key A and as key B.
         t.lector_->tarjeta.FijaClavesTodas({1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6});
       },
       1, 0, 0, ACR120Virtual::kLoginFallido},
      {"a trailer breaking the access-bit rule is refused before it is sent", [](ACR120Simulado&) {}, 8, 3, -1,
       ResultadoTarjeta::TrailerNoValido},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.que);
    SetUp();
    f.prepara(*this);
    lector_->llamadas.clear();
    // A copy by value, so the comparison below covers the whole card and not just the target
    // block.
    const TarjetaMifare antes = lector_->tarjeta;
    // The access bytes DC 59 77 contradict themselves. The low digit of DC holds the first group
    // of bits inverted, which gives 3, while the high digit of 59 states the same group as 5.
    const QString datos = f.bloque == 3 ? QStringLiteral("A0 A1 A2 A3 A4 A5 DC 59 77 74 B7 3E 68 F1 0C 59") : kDatos;
    EXPECT_EQ(ACR120U_Grabar_Bloque_HEX(f.sector, f.bloque, datos, f.permiso), f.resultado);
    EXPECT_EQ(lector_->tarjeta.Memoria(), antes.Memoria());
    EXPECT_TRUE(lector_->tarjeta.TrailersInvalidosEscritos().empty());
  }
}

// Sector 40 would start at 128 + 8 * 16 = 256, which cut to one byte is 0, the manufacturer block.
// Both directions must throw before a write reaches the reader.
TEST_F(ACR120Simulado, BlockPastTheCardFailsInsteadOfWrappingOntoSectorZero) {
  ConClaveDelSitio();
  ASSERT_EQ(Conecta(), 0);
  const TarjetaMifare antes = lector_->tarjeta;
  EXPECT_ANY_THROW(ACR120U_Grabar_Bloque_HEX(40, 0, kDatos, 0));
  QString leido;
  EXPECT_ANY_THROW(ACR120U_Leer_Bloque_HEX(40, 0, leido));
  EXPECT_TRUE(lector_->Llamadas("Write").empty());
  EXPECT_EQ(lector_->tarjeta.Memoria(), antes.Memoria());
}

// What the driver tells its progress indicator, one text a step: "show 0-15", a sector
// number, "hide".
class ProgresoAnotado final : public ProgresoGrabador {
 public:
  explicit ProgresoAnotado(std::vector<std::string>& pasos) : pasos_(pasos) {}
  void Muestra(int primero, int ultimo) override {
    pasos_.push_back("show " + std::to_string(primero) + "-" + std::to_string(ultimo));
  }
  void Sector(int sector) override { pasos_.push_back(std::to_string(sector)); }
  void Oculta() override { pasos_.push_back("hide"); }

 private:
  // Belongs to the test and must outlive the indicator, which the driver receives as a unique_ptr;
  // the steps stay readable after the indicator is destroyed.
  std::vector<std::string>& pasos_;
};

// Builds an expected step list: Pasos("show 0-15", 0, 5) gives the show text, 0 to 5 and "hide",
// eight entries.
std::vector<std::string> Pasos(const char* muestra, int desde, int hasta) {
  std::vector<std::string> p{muestra};
  for (int s = desde; s <= hasta; ++s) p.push_back(std::to_string(s));
  p.push_back("hide");
  return p;
}

// The whole-card write and the long string show their progress sector by sector, and hide
// it at the end, whether they end done or at a failing block.
TEST_F(ACR120Simulado, WholeCardAndLongStringWritesReportTheirProgressBySector) {
  struct Fila {
    const char* que;
    bool tarjeta4K;
    int sectorAjeno;  // a sector no key of the list opens (-1: none)
    // Held as a function so that the write runs after the row's card has been prepared and
    // connected, not while the table is built.
    std::function<qint16()> escribe;
    qint16 resultado;
    std::vector<std::string> pasos;
  };
  // A sector is reported once it is done, so a failure in sector 6 leaves 5 as the last number.
  // The sector where a long string starts is shown in the range but not reported itself: from
  // sector 1 the steps run from 2 to 39.
  const Fila filas[] = {
      {"whole card: sectors 0 to 15", false, -1, [] { return RF_InicializaTarjeta(kDatos); }, 0,
       Pasos("show 0-15", 0, 15)},
      {"whole card failing in sector 6: sectors 0 to 5, then hidden", false, 6,
       [] { return RF_InicializaTarjeta(kDatos); }, ACR120Virtual::kLoginFallido, Pasos("show 0-15", 0, 5)},
      {"long string from sector 0: every sector cleared after it", true, -1,
       [] { return RF_GrabarCadenaLarga(kDatos, 0); }, 0, Pasos("show 0-39", 1, 39)},
      {"long string from sector 1", true, -1, [] { return RF_GrabarCadenaLarga(kDatos, 1); }, 0,
       Pasos("show 1-39", 2, 39)},
      {"long string failing in sector 33: cleared up to 32, then hidden", true, 33,
       [] { return RF_GrabarCadenaLarga(kDatos, 0); }, ACR120Virtual::kLoginFallido, Pasos("show 0-39", 1, 32)},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.que);
    SetUp();
    if (f.tarjeta4K) {
      lector_->tarjeta.FijaTipo(TipoTarjetaVirtual::Mifare4K);
      Grabador().TipoTarjetaEsperada = EstadoGrabador::Mifare4K;
    }
    ConClaveDelSitio();
    // Must follow ConClaveDelSitio, which sets the keys of the whole card and would undo this one.
    if (f.sectorAjeno >= 0) lector_->tarjeta.FijaClaves(f.sectorAjeno, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6});
    ASSERT_EQ(Conecta(), 0);
    std::vector<std::string> pasos;
    FijaFabricaProgresoGrabador([&] { return std::make_unique<ProgresoAnotado>(pasos); });
    EXPECT_EQ(f.escribe(), f.resultado);
    EXPECT_EQ(pasos, f.pasos);
    // The factory is global and refers to this row's pasos, so it is removed before that vector
    // goes out of scope.
    FijaFabricaProgresoGrabador({});
  }
  // Without an indicator (a service with no display) the write goes on unseen.
  SetUp();
  ConClaveDelSitio();
  ASSERT_EQ(Conecta(), 0);
  EXPECT_EQ(RF_InicializaTarjeta(kDatos), 0);
  EXPECT_EQ(Bloque(15 * 4 + 2), kDatos.toStdString()) << "the last block of the whole card";
}

TEST(BibliotecaACR120, LoaderTakesOnlyAnAbsolutePathToALibraryThatExportsTheCalls) {
  QString error;
  EXPECT_EQ(CargaBibliotecaACR120(QStringLiteral("libacr120.so"), &error), nullptr);
  EXPECT_TRUE(error.contains(u"absolute"));
  EXPECT_EQ(CargaBibliotecaACR120(QStringLiteral("/nonexistent/libacr120.so"), &error), nullptr);
  EXPECT_FALSE(error.isEmpty());
  // A real shared object without the reader's functions.
  error.clear();
  // Qt's own core library loads without trouble, so the failure has to come from the search for
  // the reader's functions, and the message must name the missing one.
  EXPECT_EQ(CargaBibliotecaACR120(QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6"), &error), nullptr);
  EXPECT_TRUE(error.contains(u"ACR120_Open")) << error.toStdString();
}

}  // namespace
