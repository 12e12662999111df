// Which failures of each driver mean the card is gone (or its reader, link or dispenser)
// and which are the card refusing a command: first as the driver's own statuses, then as
// the drivers report them after a failing card operation on their simulated devices.
#include "encoders/FalloGrabador.h"

#include "encoders/ACM218.h"
#include "encoders/ACR120.h"
#include "encoders/ACR122.h"
#include "encoders/CRT571.h"
#include "encoders/ClavesTarjeta.h"
#include "encoders/ControladorGrabador.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/Grabador_ACM218.h"
#include "encoders/Grabador_ACR122.h"
#include "encoders/Grabador_CRT571.h"
#include "encoders/KYT11xx.h"
#include "encoders/MSR100.h"
#include "encoders/OperacionesTarjeta.h"
#include "encoders/Tapwell.h"
#include "lockdb/AjustesSitio.h"
#include "tests/encoders/EstadoTarjetaLimpio.h"
#include "tests/support/ACR120Virtual.h"
#include "tests/support/DispensadorCRT571Virtual.h"
#include "tests/support/DispensadorKYT11xxVirtual.h"
#include "tests/support/HFReaderVirtual.h"
#include "tests/support/PCSCSimulado.h"
#include "tests/support/RC500Virtual.h"
#include "tools/tapwellpeer/PeerTapwell.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The two verdicts the tables expect. They are told apart by whether the card, or what holds or
// reaches it, is out of reach, not by how serious the error is: a failed write with the card still
// answering is Rechazo.
constexpr auto Perdida = CausaFallo::TarjetaPerdida;
constexpr auto Rechazo = CausaFallo::Rechazo;
// Kept as int because the rows store the type as int, which also lets the status table hold 99, a
// type no driver has. Empieza casts the number to ModeloGrabador. Imagen and ImagenReescrita
// appear only in the status table, not among the simulated devices.
constexpr int ACR122 = 17, ACR120 = 10, ACM218 = 12, MSR100 = 9, KYT = 13, Tapwell = 14, CRT571 = 15, Imagen = 16,
              ImagenReescrita = 18;

// A driver's account by its codes alone, or with the step it names.
FalloGrabador Codigos(qint32 codigo, qint32 detalle = 0, const char* texto = "") {
  // The step stays Ninguno, so a row built here must be judged from its codes and text alone.
  return {PasoGrabador::Ninguno, codigo, detalle, QString::fromLatin1(texto)};
}
// Used where the step carries the meaning. The MSR100 rows show why: result 1 is a lost card at
// step Tarjeta but a refusal at Clave or Bloque.
FalloGrabador EnPaso(PasoGrabador paso, qint32 codigo, qint32 detalle = 0) { return {paso, codigo, detalle, QString()}; }

// Hands each row's type, result and account straight to ClasificaFallo, with no device behind it.
// Several rows differ in one field only, to pin which field decides: ACM218 code 0x10 is a lost
// card with detail 0x20 or 0x31 and a refusal with 0x22 or 0x24, while CRT-571 code 0 with detail
// 'P' is decided by the text.
TEST(ClasificaFallo, EachDriversStatusesAreARefusalOrALostCard) {
  struct Fila {
    const char* que;
    int tipo;
    // What the card operation returned. Many rows share -1, so their verdict has to come from the
    // account; the KYT-11xx rows -2000 to -2002 have an empty account, so there the result alone
    // decides. The ACR122 value 27266 is 0x6A82 in decimal, the same status word as in its
    // account.
    qint16 resultado;
    // The 0x8010.... codes are cast to qint32, so they are held as negative numbers. The rows for
    // 63 00 and 65 81 hold the digits as the decimal numbers 6300 and 6581, unlike the 0x6A82 row.
    FalloGrabador fallo;
    CausaFallo causa;
  } filas[] = {
      {"ACR122 card removed", ACR122, -1, Codigos(qint32(0x80100069)), Perdida},
      {"ACR122 no card", ACR122, -1, Codigos(qint32(0x8010000C)), Perdida},
      {"ACR122 transaction not done", ACR122, -1, Codigos(qint32(0x80100016)), Perdida},
      {"ACR122 card reset by another program", ACR122, -1, Codigos(qint32(0x80100068)), Perdida},
      {"ACR122 no reader", ACR122, -1, Codigos(qint32(0x8010002E)), Perdida},
      {"ACR122 pcscd stopped", ACR122, -1, Codigos(qint32(0x8010001E)), Perdida},
      {"ACR122 answer without status word", ACR122, -1, Codigos(Grabador_ACR122::kRespuestaSinPalabra), Perdida},
      {"ACR122 read answered 90 00 without its block", ACR122, -1, Codigos(Grabador_ACR122::kBloqueIncompleto),
       Perdida},
      {"ACR122 card check found another kind", ACR122, -1, Codigos(0, -30000), Perdida},
      {"ACR122 key refused 63 00", ACR122, -1, Codigos(6300), Rechazo},
      {"ACR122 status word 65 81", ACR122, -1, Codigos(6581), Rechazo},
      {"ACR122 status word 6A 82", ACR122, 27266, Codigos(0x6A82), Rechazo},
      {"ACR122 key too short to send", ACR122, -1, Codigos(qint32(0x80100004)), Rechazo},
      {"ACR122 trailer breaking the access-bit rule", ACR122, -1, Codigos(-30001), Rechazo},
      {"ACR120 reader not opened", ACR120, -2000, EnPaso(PasoGrabador::Lector, -2000), Perdida},
      {"ACR120 no card selected", ACR120, -3010, EnPaso(PasoGrabador::Tarjeta, -3010), Perdida},
      {"ACR120 login refused", ACR120, -3020, EnPaso(PasoGrabador::Clave, -3020), Rechazo},
      {"ACR120 write refused", ACR120, -3050, EnPaso(PasoGrabador::Bloque, -3050), Rechazo},
      {"ACR120 trailer refused before sending", ACR120, -30001, EnPaso(PasoGrabador::Tarjeta, 0), Rechazo},
      {"ACR120 card of another kind", ACR120, -30000, EnPaso(PasoGrabador::Tarjeta, 0), Perdida},
      {"ACM218 no reader", ACM218, 9999, Codigos(9999), Perdida},
      {"ACM218 RF field inactive", ACM218, -1, Codigos(0x05), Perdida},
      {"ACM218 no tag in the field", ACM218, -1, Codigos(0x0E), Perdida},
      {"ACM218 communication error", ACM218, -1, Codigos(0x30), Perdida},
      {"ACM218 port closed", ACM218, -1, Codigos(0x36), Perdida},
      {"ACM218 card command: no tag", ACM218, -1, Codigos(0x10, 0x20), Perdida},
      {"ACM218 card command: two tags in the field", ACM218, -1, Codigos(0x10, 0x31), Perdida},
      {"ACM218 card command: authentication failed", ACM218, -1, Codigos(0x10, 0x22), Rechazo},
      {"ACM218 card command: write failed", ACM218, -1, Codigos(0x10, 0x24), Rechazo},
      {"MSR100 no encoder", MSR100, 0xFF, EnPaso(PasoGrabador::Lector, 0xFF), Perdida},
      {"MSR100 no card answers", MSR100, 1, EnPaso(PasoGrabador::Tarjeta, 1), Perdida},
      {"MSR100 login refused", MSR100, 1, EnPaso(PasoGrabador::Clave, 1), Rechazo},
      {"MSR100 read refused", MSR100, 1, EnPaso(PasoGrabador::Bloque, 1), Rechazo},
      {"KYT-11xx port not opened", KYT, -2000, {}, Perdida},
      {"KYT-11xx command never completed", KYT, -2001, {}, Perdida},
      {"KYT-11xx another card", KYT, -2002, {}, Perdida},
      {"KYT-11xx stacker move failed", KYT, 3, EnPaso(PasoGrabador::Tarjeta, 3), Perdida},
      {"KYT-11xx eject failed", KYT, 3, EnPaso(PasoGrabador::Lector, 3), Perdida},
      {"KYT-11xx key refused", KYT, 5, EnPaso(PasoGrabador::Ninguno, 5), Rechazo},
      {"Tapwell no answer", Tapwell, 9999, EnPaso(PasoGrabador::Lector, 9999), Perdida},
      {"Tapwell no card on the encoder", Tapwell, 9999, EnPaso(PasoGrabador::Tarjeta, 9999), Perdida},
      {"Tapwell key refused", Tapwell, 9999, EnPaso(PasoGrabador::Ninguno, 9999), Rechazo},
      {"Tapwell image trailer refused", Tapwell, -30001, {}, Rechazo},
      {"CRT-571 link not opened", CRT571, -1, Codigos(9999, 'P'), Perdida},
      {"CRT-571 exchange failed", CRT571, -1, Codigos(-1), Perdida},
      {"CRT-571 negative reply", CRT571, -1, Codigos(0, 'N'), Perdida},
      {"CRT-571 transmission error", CRT571, -1, Codigos(0, 0x10), Perdida},
      {"CRT-571 time-out", CRT571, -1, Codigos(0, 0x30), Perdida},
      {"CRT-571 no reply at all", CRT571, -1, Codigos(0), Perdida},
      {"CRT-571 error bin full", CRT571, -1, Codigos(0, 'P', "ERRORCARDBINFULL"), Perdida},
      {"CRT-571 another card at the RF position", CRT571, -1, EnPaso(PasoGrabador::Tarjeta, -1, 'P'), Perdida},
      {"CRT-571 read answered 90 00 without its block", CRT571, -1, Codigos(0, 'P', Grabador_CRT571::kRespuestaCorta),
       Perdida},
      {"CRT-571 card status word 63 00", CRT571, -1, Codigos(0, 'P', "6300"), Rechazo},
      {"image trailer refused", Imagen, -30001, {}, Rechazo},
      {"image operation not offered", ImagenReescrita, -1, {}, Rechazo},
      {"unknown encoder type", 99, -1, EnPaso(PasoGrabador::Lector, 1), Rechazo},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide the ones after it; the row's text is
  // what names it in the output.
  for (const Fila& f : filas) EXPECT_EQ(ClasificaFallo(f.tipo, f.resultado, f.fallo), f.causa) << f.que;
}

// Walks the registry instead of a list kept here, so a newly registered type fails until it gets a
// rule. The table above shows why that matters: type 99 comes out as Rechazo even with step
// Lector.
TEST(ClasificaFallo, EveryEncoderTypeHasARule) {
  for (const TipoGrabadorRegistrado& t : TiposGrabador())
    EXPECT_TRUE(TieneReglaFallo(static_cast<int>(t.tipo))) << t.nombre;
}

// Set as both key A and key B of every sector when a row needs a card that is present but that
// none of the driver's keys opens.
const std::array<uint8_t, 6> kAjena{0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
// Sixteen bytes, which RF_GrabarRegistro32 extends to a record of two blocks when it starts at
// block 0, so one call makes two block writes.
const QString kRegistro = QStringLiteral("47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00");

// A failing card operation on each driver's simulated device, and what the card operations
// made of the driver's account of it.
class FalloEnDispositivo : public EstadoTarjetaLimpio {
 protected:
  // The drivers keep their state outside the fixture and were given the addresses of pcsc_, crt_
  // and kyt_. Those members are destroyed after this, so the pointers are withdrawn here,
  // whichever rows ran.
  void TearDown() override {
    ReiniciaACR122();
    ACR122U_FijaPCSC(nullptr);
    ACR120U_Reinicia();
    ReiniciaACM218();
    ReiniciaMSR100();
    ReiniciaCRT571();
    CRT571_FijaBiblioteca(nullptr);
    ReiniciaKYT();
    KYT_FijaBiblioteca(nullptr);
    ReiniciaTapwell();
  }
  // Fresh state for one row: the driver of the type, the site key then the transport key.
  void Empieza(int tipo) {
    // GoogleTest runs SetUp once per test, but one test here runs many rows, so the base state is
    // set up again for each.
    EstadoTarjetaLimpio::SetUp();
    GrabadorDelSitio(static_cast<ModeloGrabador>(tipo));
    // The loop reads TarjetaPerdida and HuboRechazo after each row, so the watch is started per
    // row and not once for the test.
    EmpiezaVigilanciaTarjeta();
  }

  // Must stay above pcsc_, which is built from it: members are initialised in the order they are
  // declared. Changing the card through lector122_ is how rows alter what the driver meets behind
  // pcsc_.
  LectorACR122Virtual lector122_;
  PCSCSimulado pcsc_{lector122_};
  DispensadorCRT571Virtual crt_;
  DispensadorKYT11xxVirtual kyt_;
  // Listens once for the whole test and is never replaced, so a fault switched on by one row stays
  // on until a later row clears it.
  PeerTapwell peer_;
};

// Runs the whole path: a lambda per driver prepares the simulated device and performs one card
// operation, the driver fails and gives its account, and the loop checks which verdict was
// recorded. The rows mostly come in pairs per driver, card gone and card refusing, so that a rule
// returning the same answer for both cannot pass.
TEST_F(FalloEnDispositivo, CardGoneIsALostCardAndACardThatRefusesIsNot) {
  struct Fila {
    const char* que;
    std::function<qint16()> opera;  // sets the device up and runs one failing card operation
    CausaFallo causa;
    // Looked for anywhere in the recorded text, so a row can give just a part of it. Two texts
    // stop at "(UID " because the UID of the card being written follows.
    const char* motivo = "";        // what the error log then says of a lost card
  };
  const auto acr122 = [&](bool retirada) {
    Empieza(ACR122);
    ReiniciaACR122();
    ACR122U_FijaPCSC(&pcsc_);
    pcsc_.Inserta();
    lector122_.ConTarjeta([&](TarjetaMifare& t) {
      t.FijaTipo(TipoTarjetaVirtual::Mifare1K);
      if (!retirada) t.FijaClavesTodas(kAjena, kAjena);
    });
    RF_Conectar(0);
    // Taken away only after RF_Conectar has met the card, so it is the write that finds it gone.
    if (retirada) pcsc_.Retira();
    return RF_GrabarRegistro32(kRegistro, 1, 0);
  };
  // A card of the site on the reader, its first record written as part of a card.
  const auto acr122EnTarjeta = [&] {
    Empieza(ACR122);
    ReiniciaACR122();
    ACR122U_FijaPCSC(&pcsc_);
    pcsc_.Inserta();
    lector122_.ConTarjeta([&](TarjetaMifare& t) {
      // lector122_ is shared by the rows, and earlier ones leave foreign keys or a changed UID on
      // its card. Starting from a new card keeps this row independent of their order.
      t = TarjetaMifare{};
      t.FijaTipo(TipoTarjetaVirtual::Mifare1K);
      t.FijaClavesTodas(kSitioBytes, TarjetaMifare::kClaveTransporte);
    });
    // Opened before the first write so that the rows have a card being written against which the
    // next card's UID can be compared.
    EmpiezaTarjetaEnCurso();
    RF_Conectar(0);
    // This write must succeed. If it failed, the failure provoked afterwards would prove nothing
    // about a card lost halfway.
    EXPECT_EQ(RF_GrabarRegistro32(kRegistro, 1, 0), 0);
  };
  const auto acr120 = [&](bool sinTarjeta) {
    Empieza(ACR120);
    auto l = std::make_shared<ACR120Virtual>();
    // The keys are foreign in both cases, but they matter only when a card is present; with none
    // in the field no login is reached.
    l->hayTarjeta = !sinTarjeta;
    l->tarjeta.FijaClavesTodas(kAjena, kAjena);
    ACR120U_Reinicia();
    ACR120U_FijaBiblioteca(l);
    return RF_GrabarRegistro32(kRegistro, 1, 0);
  };
  const auto acm218 = [&](bool sinTarjeta) {
    Empieza(ACM218);
    auto l = std::make_shared<HFReaderVirtual>();
    l->hayTarjeta = !sinTarjeta;
    l->tarjeta.FijaClavesTodas(kAjena, kAjena);
    ReiniciaACM218();
    ACM218_FijaBiblioteca(l);
    // An address from the range reserved for documentation, so it can belong to no real reader.
    Ajustes().IPACM218 = QStringLiteral("192.0.2.10");
    Ajustes().PuertoACM218 = 6000;
    RF_Conectar(0);
    // Replaces the driver's pauses with nothing so the test does not wait them out. It comes after
    // RF_Conectar and checks the pointer, because there may be no driver object to set.
    if (ACM218_Grabador()) ACM218_Grabador()->pausa = [](int) {};
    return RF_GrabarRegistro32(kRegistro, 1, 0);
  };
  const auto msr100 = [&](bool sinTarjeta) {
    Empieza(MSR100);
    auto l = std::make_shared<RC500Virtual>();
    l->tarjeta.FijaClavesTodas(kAjena, kAjena);
    ReiniciaMSR100();
    MSR100_FijaBiblioteca(l);
    Ajustes().PuertoComunica = 3;
    RF_Conectar(0);
    // Set after RF_Conectar, so the connection itself succeeds or fails the same way in both rows
    // and only the read meets the difference.
    l->hayTarjeta = !sinTarjeta;
    QString datos;
    return RF_LeerBloque(1, 0, datos);
  };
  const auto crt571 = [&](const std::function<void()>& prepara, const std::function<qint16()>& opera = {}) {
    Empieza(CRT571);
    ReiniciaCRT571();
    CRT571_FijaBiblioteca(&crt_);
    Ajustes().PuertoComunica = 4;
    // Assigned in place because the driver already holds the address of crt_. It must come before
    // prepara, which would otherwise have its changes overwritten; the stacker-empty row prepares
    // nothing and relies on the new dispenser holding no cards.
    crt_ = DispensadorCRT571Virtual{};
    prepara();
    // An empty std::function tests false, so rows that pass no operation get the record write.
    return opera ? opera() : RF_GrabarRegistro32(kRegistro, 1, 0);
  };
  const auto kyt = [&](const std::function<void()>& prepara) {
    Empieza(KYT);
    ReiniciaKYT();
    KYT_FijaBiblioteca(&kyt_);
    // Bounds the wait for a command, so the row whose dispenser never completes ends soon with a
    // failure.
    KYT_FijaEsperaMaxima(200);
    Ajustes().PuertoComunica = 2;
    kyt_ = DispensadorKYT11xxVirtual{};
    kyt_.CargaApilador(2);
    prepara();
    return RF_GrabarRegistro32(kRegistro, 1, 0);
  };
  // The Tapwell link is driven by the per-card write itself, which reads its account.
  const auto tapwell = [&](const std::function<void()>& prepara) {
    Empieza(Tapwell);
    ReiniciaTapwell();
    Grabador().TipoTarjetaEsperada = EstadoGrabador::CualquierTarjeta;
    Ajustes().CoreGrabIP = QStringLiteral("127.0.0.1");
    Ajustes().CoreGrabPort = QString::number(peer_.Puerto());
    Ajustes().TapwellEmuPath = QStringLiteral("/opt/corvane/QuiltaEncoderService_v2/QuiltaEncoderService_v2");
    // Runs after the settings and before the connection, so that a row can replace the port the
    // driver is about to use.
    prepara();
    TAPWELL_Conectar();
    const qint16 r = TAPWELL_Grabar_Bloque_HEX(1, 0, kRegistro, 0);
    // The write above is called directly and not through an RF_ operation, so its result and
    // account are handed over here. Without this the loop would find neither a lost card nor a
    // refusal for the Tapwell rows.
    AnotaResultadoTarjeta(r, 1, TAPWELL_UltimoFallo());
    return r;
  };
  // Stops the test if the peer cannot listen, since the rows for a missing card and a refused key
  // would then fail for want of a connection.
  ASSERT_TRUE(peer_.Escucha()) << peer_.Error().toStdString();
  const quint16 puertoPeer = peer_.Puerto();

  const Fila filas[] = {
      {"ACR122 card taken off", [&] { return acr122(true); }, Perdida},
      {"ACR122 no key opens the sector", [&] { return acr122(false); }, Rechazo},
      {"ACR122 read answered 90 00 without its block",
       [&] {
         acr122EnTarjeta();
         // Answers one read with the success status and no data. A driver that looked only at 90
         // 00 would take an empty block as read.
         lector122_.InyectaRespuesta(1, {0x90, 0x00}, 0xB0);
         QString datos;
         return RF_LeerBloque(1, 0, datos);
       },
       Perdida, "a block read answered without its 16 bytes"},
      // pcscd does not see every card swapped between two selections: the UID tells.
      {"ACR122 another card answers the next key attempt",
       [&] {
         acr122EnTarjeta();
         // Changes the UID in place, with no removal for PC/SC to report, so only comparing UIDs
         // can reveal the swap.
         lector122_.ConTarjeta([](TarjetaMifare& t) { t.FijaUID({0x0A, 0x0B, 0x0C, 0x0D}); });
         // Goes to sector 2 because sector 1 was already opened by the first record; a new sector
         // makes the driver try a key again.
         return RF_GrabarRegistro32(kRegistro, 2, 0);
       },
       Perdida, "another card (UID 0A 0B 0C 0D) in place of the card being written (UID "},
      {"ACR122 no card answers the next key attempt with its UID",
       [&] {
         acr122EnTarjeta();
         // Fails the UID query once, so the driver learns nothing about which card is there. That
         // counts as a lost card, not as the same card refusing.
         lector122_.InyectaSW(1, 0x6A81, 0xCA);
         return RF_GrabarRegistro32(kRegistro, 2, 0);
       },
       Perdida, "no card answered in place of the card being written (UID "},
      {"ACR120 no card in the field", [&] { return acr120(true); }, Perdida},
      {"ACR120 no key opens the sector", [&] { return acr120(false); }, Rechazo},
      {"ACM218 no card in the field", [&] { return acm218(true); }, Perdida},
      {"ACM218 no key opens the sector", [&] { return acm218(false); }, Rechazo},
      {"MSR100 card taken off", [&] { return msr100(true); }, Perdida},
      {"MSR100 no key opens the sector", [&] { return msr100(false); }, Rechazo},
      {"CRT-571 stacker empty", [&] { return crt571([] {}); }, Perdida},
      {"CRT-571 card jammed into the bin after its first block",
       [&] {
         return crt571([&] {
           crt_.CargaApilador(2);
           // The record needs two blocks, so the card vanishes between them. A second card is
           // still in the stacker, and the outcome must be a lost card all the same.
           crt_.pierdeTarjetaTrasEscritura = 1;
         });
       },
       Perdida},
      {"CRT-571 no key opens the sector",
       [&] {
         return crt571([&] {
           crt_.CargaApilador(1);
           crt_.apilador.front().FijaClavesTodas(kAjena, kAjena);
         });
       },
       Rechazo},
      {"CRT-571 read answered 90 00 without its block",
       [&] {
         return crt571(
             [&] {
               crt_.CargaApilador(1);
               // The site key opens this card, so the failure can only come from the short answer
               // to the read.
               crt_.apilador.front().FijaClavesTodas(kSitioBytes, TarjetaMifare::kClaveTransporte);
               crt_.respuestaLectura = Bytes{0x90, 0x00};
             },
             [] {
               QString datos;
               return RF_LeerBloque(1, 0, datos);
             });
       },
       Perdida, Grabador_CRT571::kRespuestaCorta},
      {"KYT-11xx dispenser never completes a command", [&] { return kyt([&] { kyt_.nuncaCompleta = true; }); },
       Perdida},
      {"KYT-11xx no key opens the sector",
       [&] {
         return kyt([&] {
           // Changes all the cards and not just the first, because the dispenser takes its card
           // from the stacker and may move on to the next one.
           for (TarjetaMifare& t : kyt_.apilador) t.FijaClavesTodas(kAjena, kAjena);
         });
       },
       Rechazo},
      {"Tapwell nobody listens",
       [&] {
         // Picks a port other than the peer's: 1, or 2 if the peer itself got 1.
         return tapwell([&] { Ajustes().CoreGrabPort = QString::number(puertoPeer == 1 ? 2 : 1); });
       },
       Perdida},
      {"Tapwell no card on the encoder", [&] { return tapwell([&] { peer_.sinTarjeta = true; }); }, Perdida},
      {"Tapwell key refused",
       [&] {
         return tapwell([&] {
           // The row before left this set on the shared peer; still set, it would make this a lost
           // card instead of a refused key.
           peer_.sinTarjeta = false;
           peer_.fallos.claveRechazada = -1;
         });
       },
       Rechazo},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.que);
    const qint16 r = f.opera();
    EXPECT_NE(r, 0);
    // Both records are checked in every row: a lost card must not also count as a refusal, nor a
    // refusal as a lost card.
    EXPECT_EQ(TarjetaPerdida().resultado != 0, f.causa == Perdida) << "result " << r;
    EXPECT_EQ(HuboRechazo(), f.causa == Rechazo) << "result " << r;
    EXPECT_TRUE(TarjetaPerdida().motivo.contains(QLatin1String(f.motivo))) << TarjetaPerdida().motivo.toStdString();
    // Closes the driver in use before the next row's Empieza selects another.
    RF_Desconectar();
  }
}

}  // namespace
