#include "encoders/ACR122.h"

#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/Grabador_ACR122.h"
#include "encoders/OperacionesTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "tests/encoders/EstadoTarjetaLimpio.h"
#include "tests/support/LectorVirtualPCSC.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kDatos = QStringLiteral("47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00");

// pcsc-lite between the reader class and the daemon, counting what is open and able to
// make one call fail with a code.
class PCSCContado final : public InterfazPCSC {
 public:
  int contextos = 0, tarjetas = 0, maxTarjetas = 0;
  LONG falloListReaders = SCARD_S_SUCCESS;
  // The next block read answered with no bytes at all (the vpcd link has no empty answer).
  bool lecturaVacia = false;

  LONG Transmit(SCARDHANDLE t, const SCARD_IO_REQUEST* e, const BYTE* d, DWORD n, BYTE* r, DWORD* nr) override {
    if (lecturaVacia && n >= 2 && d[1] == 0xB0) {
      lecturaVacia = false;
      *nr = 0;
      return SCARD_S_SUCCESS;
    }
    return InterfazPCSC::Transmit(t, e, d, n, r, nr);
  }

  LONG EstablishContext(DWORD ambito, SCARDCONTEXT* c) override {
    const LONG r = InterfazPCSC::EstablishContext(ambito, c);
    if (r == SCARD_S_SUCCESS) ++contextos;
    return r;
  }
  LONG ListReaders(SCARDCONTEXT c, char* l, DWORD* n) override {
    return falloListReaders != SCARD_S_SUCCESS ? falloListReaders : InterfazPCSC::ListReaders(c, l, n);
  }
  LONG Connect(SCARDCONTEXT c, const char* l, DWORD m, DWORD p, SCARDHANDLE* t, DWORD* pr) override {
    const LONG r = InterfazPCSC::Connect(c, l, m, p, t, pr);
    if (r == SCARD_S_SUCCESS) maxTarjetas = std::max(maxTarjetas, ++tarjetas);
    return r;
  }
  LONG Disconnect(SCARDHANDLE t, DWORD d) override {
    const LONG r = InterfazPCSC::Disconnect(t, d);
    if (r == SCARD_S_SUCCESS) --tarjetas;
    return r;
  }
  LONG ReleaseContext(SCARDCONTEXT c) override {
    const LONG r = InterfazPCSC::ReleaseContext(c);
    if (r == SCARD_S_SUCCESS) --contextos;
    return r;
  }
};

// Without a daemon: the result mapping and the card kinds of the ATR.
TEST(Grabador_ACR122, PcscCodesMapToShortResultsAs32BitValues) {
  struct Fila {
    const char* que;
    qint64 codigo;  // as pcsc-lite's 64-bit LONG carries it
    qint16 corto;
    const char* texto;
  };
  const Fila filas[] = {
      {"success", 0, 0, "No error was encountered."},
      {"no readers", 0x8010002E, 46, "Group contains no readers"},
      {"no card", 0x8010000C, 12, "The operation requires a smart card, but no smart card is currently in the device."},
      {"card removed", 0x80100069, 105, "The smart card has been removed, so that further communication is not possible."},
      {"code 24 has no text", 0x80100018, -32768, "Unknown error"},
      {"status word 63 00", 6300, 6300, "Unknown error"},
      {"connect under way", 9999, 9999, "Unknown error"},
  };
  for (const Fila& f : filas) {
    const qint32 r32 = static_cast<qint32>(static_cast<quint32>(f.codigo));
    EXPECT_EQ(Grabador_ACR122::ResultadoCorto(r32), f.corto) << f.que;
    EXPECT_EQ(Grabador_ACR122::GetScardErrMsgLONG(r32).toStdString(), f.texto) << f.que;
  }
}

TEST(Grabador_ACR122, AtrGivesTheCardKind) {
  struct Fila {
    const char* atr;
    qint32 tipo;
    const char* nombre;
  };
  const Fila filas[] = {
      {"3B8F8001804F0CA000000306030001000000006A", 0, "MIFARE_S50"},
      {"3B8F8001804F0CA0000003060300020000000069", 1, "MIFARE_S70"},
      {"3B8F8001804F0CA0000003060300030000000068", 2, "MIFARE_ULTRALIGHT"},
      {"3B8F8001804F0CA0000003060300260000000068", 9999, ""},
      {"3B8F8001804F0CA00000030603", 9999, ""},
  };
  Grabador_ACR122 g;
  for (const Fila& f : filas) {
    g.InterpretaATR(QByteArray::fromHex(f.atr));
    EXPECT_EQ(g.TarjetaTipo(), f.tipo) << f.atr;
    EXPECT_EQ(g.TarjetaNombre().toStdString(), f.nombre) << f.atr;
  }
  g.InterpretaATR(QByteArray::fromHex(filas[0].atr));
  EXPECT_EQ(g.TarjetaNombreCompleto(), u"ISO 14443A is detected");
}

TEST(Grabador_ACR122, NoReaderIs46AndLeavesNoContextOpen) {
  SALTA_SIN_PCSC();
  PCSCContado pcsc;
  pcsc.falloListReaders = static_cast<LONG>(SCARD_E_NO_READERS_AVAILABLE);
  Grabador_ACR122 g(&pcsc);
  g.Conectar();
  EXPECT_FALSE(g.Conectado());
  EXPECT_EQ(g.UltimoResultado(), 46);
  EXPECT_EQ(g.TextoResultado(), u"Group contains no readers");
  EXPECT_EQ(pcsc.contextos, 0);
}

// The driver on the machine's pcscd, with the virtual card in the vpcd reader.
class ACR122PCSC : public EstadoTarjetaLimpio {
 protected:
  void SetUp() override {
    EstadoTarjetaLimpio::SetUp();
    SALTA_SIN_PCSC();
    ReiniciaACR122();
    ACR122U_FijaPCSC(&pcsc_);
    GrabadorDelSitio(ModeloGrabador::ACR122);
    lector_ = std::make_unique<LectorVirtualPCSC>();
    ASSERT_TRUE(lector_->Inserta()) << "the virtual card did not reach pcscd";
  }
  void TearDown() override {
    ReiniciaACR122();
    ACR122U_FijaPCSC(nullptr);
    if (lector_) lector_->Retira();
  }
  LectorACR122Virtual& Lector() { return lector_->Lector(); }
  std::vector<std::string> Apdus() { return Lector().RegistroTexto(false); }
  void ConClaveDelSitio() {
    Lector().ConTarjeta([](TarjetaMifare& t) { t.FijaClavesTodas(kSitioBytes, TarjetaMifare::kClaveTransporte); });
  }
  qint16 Conecta() {
    qint16 opcion = 0;
    const qint16 r = ControladorDe(17)->Conectar(opcion);
    Lector().BorraRegistro();
    return r;
  }

  PCSCContado pcsc_;
  std::unique_ptr<LectorVirtualPCSC> lector_;
};

TEST_F(ACR122PCSC, ConnectReadsKindAndUidOfTheCard) {
  struct Fila {
    TipoTarjetaVirtual tipo;
    Bytes uid;
    int esperado;
    const char* uidTexto;
  };
  const Fila filas[] = {
      {TipoTarjetaVirtual::Mifare1K, {0xDE, 0xAD, 0xBE, 0xEF}, 0, "DE AD BE EF"},
      {TipoTarjetaVirtual::Mifare4K, {0x01, 0x02, 0x03, 0x04}, 1, "01 02 03 04"},
      {TipoTarjetaVirtual::Ultralight, {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, 2, "04 11 22 33 44 55 66"},
  };
  Grabador().TipoTarjetaEsperada = EstadoGrabador::CualquierTarjeta;
  for (const Fila& f : filas) {
    ASSERT_TRUE(lector_->Retira());
    Lector().ConTarjeta([&](TarjetaMifare& t) {
      t.FijaTipo(f.tipo);
      t.FijaUID(f.uid);
    });
    ASSERT_TRUE(lector_->Inserta());
    ACR122U_Desconectar();
    EXPECT_EQ(ACR122U_DetectaTarjeta(), 0);
    EXPECT_EQ(Grabador().TipoTarjetaDetectada, f.esperado);
    EXPECT_EQ(Grabador().UIDTarjeta.toStdString(), f.uidTexto);
    // No reader name holds "acr122": the first listed reader is used.
    EXPECT_EQ(ACR122U_Grabador().Lectores().value(0).toStdString(), LectorVirtualPCSC::NombreLector());
  }
}

TEST_F(ACR122PCSC, TransportCardIsReKeyedBeforeTheFirstWriteInExactOrder) {
  ASSERT_EQ(Conecta(), 0);
  ASSERT_EQ(RF_GrabarBloque(5, 1, kDatos, 0), 0);
  const std::vector<std::string> esperado = {
      // Site key as key A, then as key B: both refused by the transport trailer.
      "FF CA 00 00 00 -> 1A 2B 3C 4D 90 00",
      "FF 82 00 00 06 12 34 3A 91 C4 5E -> 90 00",
      "FF 86 00 00 05 01 00 14 60 00 -> 63 00",
      "FF CA 00 00 00 -> 1A 2B 3C 4D 90 00",
      "FF 82 00 00 06 12 34 3A 91 C4 5E -> 90 00",
      "FF 86 00 00 05 01 00 14 61 00 -> 63 00",
      // The transport key opens it; the trailer gets the site key, and the sector is
      // opened again with it.
      "FF CA 00 00 00 -> 1A 2B 3C 4D 90 00",
      "FF 82 00 00 06 FF FF FF FF FF FF -> 90 00",
      "FF 86 00 00 05 01 00 14 60 00 -> 90 00",
      "FF D6 00 17 10 12 34 3A 91 C4 5E FF 07 80 69 FF FF FF FF FF FF -> 90 00",
      "FF CA 00 00 00 -> 1A 2B 3C 4D 90 00",
      "FF 82 00 00 06 12 34 3A 91 C4 5E -> 90 00",
      "FF 86 00 00 05 01 00 14 60 00 -> 90 00",
      "FF D6 00 15 10 47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00 -> 90 00",
  };
  EXPECT_EQ(Apdus(), esperado);
  const TarjetaMifare t = Lector().Tarjeta();
  EXPECT_EQ(HexEspaciado(t.Bloque(23)), "12 34 3A 91 C4 5E FF 07 80 69 FF FF FF FF FF FF");
  EXPECT_EQ(HexEspaciado(t.Bloque(21)), kDatos.toStdString());
  EXPECT_EQ(Claves().SectorAutenticado, 5);
}

TEST_F(ACR122PCSC, RecordWriteOnAKeyedCardSendsOneLoginAndTwoUpdates) {
  ConClaveDelSitio();
  ASSERT_EQ(Conecta(), 0);
  ASSERT_EQ(RF_GrabarRegistro32(kDatos, 1, 0), 0);
  const std::vector<std::string> apdus = Apdus();
  ASSERT_EQ(apdus.size(), 5u);
  EXPECT_EQ(apdus[0], "FF CA 00 00 00 -> 1A 2B 3C 4D 90 00");
  EXPECT_EQ(apdus[1], "FF 82 00 00 06 12 34 3A 91 C4 5E -> 90 00");
  EXPECT_EQ(apdus[2], "FF 86 00 00 05 01 00 04 60 00 -> 90 00");
  EXPECT_EQ(apdus[3].substr(0, 15), "FF D6 00 04 10 ");
  EXPECT_EQ(apdus[4].substr(0, 15), "FF D6 00 05 10 ");
  const QStringList registro = PreparaRegistroCRC8(kDatos, 31).split(u' ');
  const TarjetaMifare t = Lector().Tarjeta();
  EXPECT_EQ(HexEspaciado(t.Bloque(4)), registro.mid(0, 16).join(u' ').toStdString());
  EXPECT_EQ(HexEspaciado(t.Bloque(5)), registro.mid(16, 16).join(u' ').toStdString());
}

TEST_F(ACR122PCSC, ReadOpensWithTheKeyThatWorksAndNeverReKeys) {
  Lector().ConTarjeta([](TarjetaMifare& t) {
    t.FijaClavesTodas(kSitioBytes, TarjetaMifare::kClaveTransporte);
    t.FijaClaves(5, TarjetaMifare::kClaveTransporte, TarjetaMifare::kClaveTransporte);
    t.FijaBloque(21, DeHex("41 42 43 00 E9 FF 00 00 00 00 00 00 00 00 00 00"));
  });
  ASSERT_EQ(Conecta(), 0);
  QString datos;
  ASSERT_EQ(RF_LeerBloque(5, 1, datos), 0);
  EXPECT_EQ(datos.size(), 16);
  EXPECT_EQ(datos.left(5), QString::fromLatin1("ABC\0\xE9", 5));
  EXPECT_EQ(Claves().ClaveAutenticada, kTransporte);
  for (const ApduRegistrado& a : Lector().Registro()) EXPECT_NE(a.comando[1], 0xD6) << "a read wrote to the card";
}

TEST_F(ACR122PCSC, TrailerThatWouldLockTheSectorIsNeverSent) {
  ConClaveDelSitio();
  ASSERT_EQ(Conecta(), 0);
  EXPECT_NE(RF_GrabarBloque(5, 3, QStringLiteral("AC DC DA DB EB BA DC 59 77 74 BA BD AD AD DB AD"), -1), 0);
  for (const ApduRegistrado& a : Lector().Registro()) EXPECT_NE(a.comando[1], 0xD6);
  EXPECT_TRUE(Lector().Tarjeta().SectoresBloqueados().empty());
  // The same block with sound access bits goes through.
  EXPECT_EQ(RF_GrabarBloque(5, 3, kSitio + QStringLiteral(" 78 77 88 C1 ") + kTransporte, -1), 0);
  EXPECT_EQ(HexEspaciado(Lector().Tarjeta().Bloque(23)), "12 34 3A 91 C4 5E 78 77 88 C1 FF FF FF FF FF FF");
}

// A read answer is the status word alone (the card's refusal) or the block and its status
// word. Any other answer (none at all, 90 00 without the 16 bytes, a block cut short) is a
// failure of its own, told apart from a refusal, and never data; the sector's login is
// dropped, so the next read logs in again and gets the block.
TEST_F(ACR122PCSC, ShortOrOddReadAnswersAreFailuresNeverData) {
  ConClaveDelSitio();
  Lector().ConTarjeta([](TarjetaMifare& t) { t.FijaBloque(21, DeHex(kDatos.toStdString())); });
  const Bytes bloque = DeHex(kDatos.toStdString());
  const auto Con = [](Bytes datos, std::initializer_list<uint8_t> sw) {
    datos.insert(datos.end(), sw);
    return datos;
  };
  struct Fila {
    const char* que;
    Bytes respuesta;
    qint32 resultado;
  };
  const Fila filas[] = {
      {"empty", {}, Grabador_ACR122::kRespuestaSinPalabra},
      {"the status word alone", {0x90, 0x00}, Grabador_ACR122::kBloqueIncompleto},
      {"one byte short", Con(Bytes(bloque.begin(), bloque.end() - 1), {0x90, 0x00}),
       Grabador_ACR122::kBloqueIncompleto},
      {"the block without a status word", bloque, Grabador_ACR122::kBloqueIncompleto},
      {"a refusal after part of a block", Con(Bytes(bloque.begin(), bloque.begin() + 8), {0x63, 0x00}),
       Grabador_ACR122::kBloqueIncompleto},
      {"the refusal alone", {0x63, 0x00}, 6300},
      {"another status word after the block", Con(bloque, {0x63, 0x00}), 6300},
      {"a status word with letters", Con(bloque, {0x6A, 0x81}), 0x6A81},
  };
  ASSERT_EQ(Conecta(), 0);
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.que);
    if (f.respuesta.empty())
      pcsc_.lecturaVacia = true;
    else
      Lector().InyectaRespuesta(1, f.respuesta, 0xB0);
    QString datos;
    EXPECT_EQ(RF_LeerBloque(5, 1, datos), f.resultado);
    EXPECT_TRUE(datos.isEmpty());
    EXPECT_EQ(Claves().SectorAutenticado, 9999);
    RF_Desconectar();
    ASSERT_EQ(Conecta(), 0);
  }
  QString datos;
  ASSERT_EQ(RF_LeerBloque(5, 1, datos), 0);
  EXPECT_EQ(datos.toLatin1().toHex(' ').toUpper(), kDatos.toLatin1());
}

// Each failure the driver can meet, with the result the card operations return and what
// the card keeps.
TEST_F(ACR122PCSC, FailuresReturnTheirCodesAndWriteNothing) {
  ConClaveDelSitio();
  const Bytes antes = Lector().Tarjeta().Bloque(21);

  // A card of another kind: the write is that failure, not a success with nothing written.
  ASSERT_TRUE(lector_->Retira());
  Lector().ConTarjeta([](TarjetaMifare& t) { t.FijaTipo(TipoTarjetaVirtual::Mifare4K); });
  ASSERT_TRUE(lector_->Inserta());
  EXPECT_EQ(RF_DetectaTarjeta(), ResultadoTarjeta::TarjetaDeOtroTipo);
  EXPECT_EQ(RF_GrabarBloque(5, 1, kDatos, 0), ResultadoTarjeta::TarjetaDeOtroTipo);
  EXPECT_EQ(RF_GrabarSector(kDatos, 5), ResultadoTarjeta::TarjetaDeOtroTipo);
  EXPECT_EQ(RF_GrabarRegistro32(kDatos, 5, 0), ResultadoTarjeta::TarjetaDeOtroTipo);
  QString datos;
  EXPECT_EQ(RF_LeerBloque(5, 1, datos), ResultadoTarjeta::TarjetaDeOtroTipo);
  EXPECT_EQ(Lector().Tarjeta().Bloque(21), Bytes(16, 0));
  RF_Desconectar();

  // No key of the list opens the sector.
  ASSERT_TRUE(lector_->Retira());
  Lector().ConTarjeta([](TarjetaMifare& t) {
    t.FijaTipo(TipoTarjetaVirtual::Mifare1K);
    t.FijaClavesTodas({1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6});
  });
  ASSERT_TRUE(lector_->Inserta());
  ASSERT_EQ(Conecta(), 0);
  EXPECT_EQ(RF_GrabarBloque(5, 1, kDatos, 0), -1);
  EXPECT_EQ(Claves().SectorAutenticado, 9999);
  EXPECT_EQ(RF_LeerBloque(5, 1, datos), 6300);
  EXPECT_EQ(ACR122U_Grabador().TextoResultado(), u"Unknown error");
  EXPECT_TRUE(datos.isEmpty());
  RF_Desconectar();

  // A status word other than 90 00 on the update.
  Lector().ConTarjeta([](TarjetaMifare& t) { t.FijaClavesTodas(kSitioBytes, TarjetaMifare::kClaveTransporte); });
  ASSERT_EQ(Conecta(), 0);
  Lector().InyectaSW(1, 0x6581, 0xD6);
  EXPECT_EQ(RF_GrabarBloque(5, 1, kDatos, 0), -1);
  EXPECT_EQ(ACR122U_Grabador().UltimoResultado(), 6581);
  EXPECT_EQ(Lector().Tarjeta().Bloque(21), antes);
  RF_Desconectar();

  // The card taken away in the middle of a sector write.
  ASSERT_EQ(Conecta(), 0);
  Lector().RetiraEnComando(2, 0xD6);
  EXPECT_NE(RF_GrabarSector(kDatos + u' ' + kDatos + u' ' + kDatos, 5), 0);
  EXPECT_EQ(HexEspaciado(Lector().Tarjeta().Bloque(20)), kDatos.toStdString()) << "blocks before the failure stay";
  EXPECT_EQ(Lector().Tarjeta().Bloque(21), antes);
  RF_Desconectar();

  // No card in the reader.
  ASSERT_TRUE(lector_->Retira());
  EXPECT_EQ(RF_DetectaTarjeta(), 12);
  RF_Desconectar();
}

// Every key attempt selects the card again (five selections a request here) and each
// request opens and closes the reader. Neither may leave a handle or a context behind:
// pcscd refuses a client its 201st card handle, which 100 leaking requests would pass.
TEST_F(ACR122PCSC, RepeatedRequestsLeaveNoHandleOpen) {
  Lector().ConTarjeta([](TarjetaMifare& t) { t.FijaClavesTodas({1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}); });
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(ACR122U_Conectar(), 0) << "request " << i;
    QString datos;
    ASSERT_EQ(ACR122U_Leer_Bloque_HEX(5, 1, datos), 6300) << "request " << i;  // four card selections
    ACR122U_Desconectar();
  }
  EXPECT_EQ(pcsc_.contextos, 0);
  EXPECT_EQ(pcsc_.tarjetas, 0);
  EXPECT_EQ(pcsc_.maxTarjetas, 1);
}

TEST_F(ACR122PCSC, StartUpStepIsZeroWithAReaderAndOneWithout) {
  EXPECT_EQ(ACR122U_Inicializar(), 0);
  ReiniciaACR122();
  pcsc_.falloListReaders = static_cast<LONG>(SCARD_E_NO_READERS_AVAILABLE);
  EXPECT_EQ(ACR122U_Inicializar(), 1);
  EXPECT_EQ(ACR122U_Conectar(), 46);
  EXPECT_EQ(pcsc_.contextos, 0);
}

}  // namespace
