// A guest card on the ACR122 (type 17) taken off the reader at every command of its write,
// through the API class on the demo site, the reader's PC/SC layer answered in process
// (no pcscd); then, on pcscd itself, at two late commands, and swapped for another card
// that answers from one command on. Whatever the command, the request ends either with the
// card made (status 0, the card holding the whole write, the stay and its log rows
// recorded) or with the card not made (status 1, no stay, no log rows, and an error-log
// line naming the step).
#include "encoders/ACR122.h"
#include "lockdb/AjustesSitio.h"
#include "shared/Log.h"
#include "tests/support/LectorVirtualPCSC.h"
#include "tests/support/PCSCSimulado.h"
#include "tests/support/PruebaGrabadorPCSC.h"
#include "tests/support/SitioEmision.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct Emision {
  qint16 estado = -1;
  TarjetaMifare tarjeta;
  size_t apdus = 0;
  int selecciones = 0;  // UID requests, one per card selection
  int estancias = 0, filasLog = 0;  // added by the request
  QString registroErrores;
};

class TarjetaRetiradaACR122 : public PruebaGrabadorSimulado {
 protected:
  void TearDown() override {
    sitio_.reset();
    ReiniciaACR122();
    ACR122U_FijaPCSC(nullptr);
  }

  // One request on a fresh demo site with the card on the reader; the card is taken off
  // at the n-th command the reader receives (0: never). The reader can be set up further.
  Emision Emite(const TarjetaMifare& tarjeta, int retiraEn,
                const std::function<void(LectorACR122Virtual&)>& prepara = {}) {
    LectorACR122Virtual lector(tarjeta);
    PCSCSimulado pcsc(lector);
    ReiniciaACR122();
    ACR122U_FijaPCSC(&pcsc);
    if (retiraEn > 0) lector.RetiraEnComando(retiraEn);
    if (prepara) prepara(lector);
    SitioEmision& sitio = SitioCon(ModeloGrabador::ACR122);
    sitio.dialogos.respondePersona = false;
    sitio.bd.sitio.PonMarca(QStringLiteral("debug.txt"));
    const auto cuenta = [&](const char* tabla) {
      return sitio.Valor(QStringLiteral("select count(*) from %1").arg(QLatin1String(tabla))).toInt();
    };
    const int estancias = cuenta("checkin"), filasLog = cuenta("log");
    Emision e;
    e.estado = PeticionHuesped{}.EmiteAPI();
    e.tarjeta = lector.Tarjeta();
    e.apdus = lector.Registro().size();
    for (const ApduRegistrado& a : lector.Registro()) e.selecciones += a.comando.size() > 1 && a.comando[1] == 0xCA;
    e.estancias = cuenta("checkin") - estancias;
    e.filasLog = cuenta("log") - filasLog;
    e.registroErrores = QString::fromLatin1(sitio.bd.sitio.Lee(QFileInfo(FicheroLog()).fileName()));
    sitio_.reset();
    ReiniciaACR122();
    ACR122U_FijaPCSC(nullptr);
    return e;
  }

  // Every command of the whole write, then one past it: each row is a card made whole or
  // a card not made, and the card is made only when it stayed to the end.
  void CompruebaCadaComando(const TarjetaMifare& inicial, const char* que) {
    const Emision entera = Emite(inicial, 0);
    ASSERT_EQ(entera.estado, 0) << que;
    ASSERT_EQ(entera.estancias, 1) << que;
    ASSERT_GT(entera.filasLog, 0) << que;
    ASSERT_GT(entera.apdus, 10u) << que;
    for (int n = 1; n <= static_cast<int>(entera.apdus) + 1; ++n) {
      SCOPED_TRACE(std::string(que) + ", card taken off at command " + std::to_string(n) + " of " +
                   std::to_string(entera.apdus));
      const Emision e = Emite(inicial, n);
      if (e.estado == 0) {
        EXPECT_EQ(e.tarjeta.Memoria(), entera.tarjeta.Memoria()) << "a card made in part answered as made";
        EXPECT_EQ(e.estancias, 1);
        EXPECT_EQ(e.filasLog, entera.filasLog);
      } else {
        EXPECT_EQ(e.estado, 1);
        EXPECT_EQ(e.estancias, 0) << "a stay recorded for a card not made";
        EXPECT_EQ(e.filasLog, 0) << "made-card log rows for a card not made";
        EXPECT_TRUE(e.registroErrores.contains(QLatin1String("Escribe_Tarjeta")) &&
                    e.registroErrores.contains(QLatin1String("Card or link lost at the")))
            << e.registroErrores.toStdString();
      }
      // A card taken off before its last command cannot hold the whole write.
      EXPECT_EQ(e.estado == 0, n > static_cast<int>(entera.apdus));
    }
  }
};

TEST_F(TarjetaRetiradaACR122, FreshCardIsMadeWholeOrNotAtAll) { CompruebaCadaComando(TarjetaMifare{}, "fresh card"); }

// The card is selected again before every key attempt. pcscd does not notice every card
// swapped in between: at the write's last selection another card answers (its UID), or a
// card answers with no UID at all. Either way the card being written is gone: no card
// made, and the error log says what answered in its place.
TEST_F(TarjetaRetiradaACR122, AnotherCardAnsweringASelectionFailsTheCard) {
  const Emision entera = Emite(TarjetaMifare{}, 0);
  ASSERT_EQ(entera.estado, 0);
  ASSERT_GT(entera.selecciones, 3);
  struct Caso {
    const char* que;
    Bytes respuesta;
    const char* motivo;
  };
  const Caso casos[] = {
      {"another card", {0x0A, 0x0B, 0x0C, 0x0D, 0x90, 0x00},
       "another card (UID 0A 0B 0C 0D) in place of the card being written (UID "},
      {"no UID", {0x6A, 0x81}, "no card answered in place of the card being written (UID "},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    const Emision e = Emite(TarjetaMifare{}, 0, [&](LectorACR122Virtual& lector) {
      lector.InyectaRespuesta(entera.selecciones, c.respuesta, 0xCA);
    });
    EXPECT_EQ(e.estado, 1);
    EXPECT_EQ(e.estancias, 0);
    EXPECT_EQ(e.filasLog, 0);
    EXPECT_TRUE(e.registroErrores.contains(QLatin1String(c.motivo)) &&
                e.registroErrores.contains(QLatin1String("Card or link lost at the")))
        << e.registroErrores.toStdString();
  }
}

TEST_F(TarjetaRetiradaACR122, ReissuedCardIsMadeWholeOrNotAtAll) {
  // The card of a first whole write, keyed for the site, issued again for the same stay.
  const Emision primera = Emite(TarjetaMifare{}, 0);
  ASSERT_EQ(primera.estado, 0);
  CompruebaCadaComando(primera.tarjeta, "card already keyed");
}

// The same on the machine's pcscd and its vpcd reader, which reports a card gone in its own
// way (a command without an answer, then failed transactions, then no card): the card taken
// away late in the write, at the key registry (its first read) and at the clearing of the
// sectors it does not use (its last write), is no card made.
class TarjetaRetiradaPCSC : public PruebaGrabadorPCSC {};

TEST_F(TarjetaRetiradaPCSC, CardTakenAwayLateInTheWriteIsNoCardMade) {
  SitioCon(ModeloGrabador::ACR122);
  ASSERT_EQ(PeticionHuesped{}.Emite(), 0);
  int escrituras = 0;
  for (const ApduRegistrado& a : lector_->Lector().Registro()) escrituras += a.comando.size() > 1 && a.comando[1] == 0xD6;
  sitio_.reset();
  struct Caso {
    const char* que;
    int n;
    uint8_t ins;
    const char* paso;
  };
  const Caso casos[] = {
      {"at the key registry", 1, 0xB0, "Card or link lost at the key registry (sector 15)"},
      {"at the last write", escrituras, 0xD6, "Card or link lost at the clearing of unused sectors"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    ASSERT_TRUE(lector_->Retira());
    lector_->Lector().ConTarjeta([](TarjetaMifare& t) { t.FijaTipo(TipoTarjetaVirtual::Mifare1K); });
    lector_->Lector().RetiraEnComando(c.n, c.ins);
    ASSERT_TRUE(lector_->Inserta());
    Lector().BorraRegistro();
    SitioEmision& sitio = SitioCon(ModeloGrabador::ACR122);
    sitio.dialogos.respondePersona = false;
    sitio.bd.sitio.PonMarca(QStringLiteral("debug.txt"));
    const auto filas = [&] {
      return sitio.Valor(QStringLiteral("select (select count(*) from checkin) + (select count(*) from log)")).toInt();
    };
    const int antes = filas();
    EXPECT_EQ(PeticionHuesped{}.Emite(), 1);
    EXPECT_EQ(filas(), antes) << "a stay or made-card log rows recorded";
    EXPECT_TRUE(QString::fromLatin1(sitio.bd.sitio.Lee(QFileInfo(FicheroLog()).fileName())).contains(QLatin1String(c.paso)));
    sitio_.reset();
  }
}

}  // namespace

namespace {

// pcscd does not notice every card swapped between two commands: from one command on,
// another card answers in place of the one being written (a card of the same site, under
// another UID, its lock sector blank). Wherever the swap falls the request ends with the
// card whole or failed, and the card that came in its place never takes the room's lock
// record while the request says no card was made.
class TarjetaCambiadaPCSC : public PruebaGrabadorPCSC {};

TEST_F(TarjetaCambiadaPCSC, AnotherCardAnsweringFromOneCommandOnIsNoCardMade) {
  SitioCon(ModeloGrabador::ACR122);
  ASSERT_EQ(Ajustes().SectorCerradura, 1);
  Lector().BorraRegistro();
  ASSERT_EQ(PeticionHuesped{}.Emite(), 0);
  const std::vector<ApduRegistrado> entera = Lector().Registro();
  TarjetaMifare otra = Lector().Tarjeta();
  otra.FijaUID({0x0A, 0x0B, 0x0C, 0x0D});
  const Bytes ceros(16, 0);
  otra.FijaBloque(4, ceros);
  otra.FijaBloque(5, ceros);
  sitio_.reset();

  const auto ins = [&](size_t i) { return entera[i].comando.size() > 1 ? entera[i].comando[1] : uint8_t{0}; };
  // How many commands with the same INS byte as command i there are up to it (counted from 1).
  const auto ordinal = [&](size_t i) {
    int n = 0;
    for (size_t j = 0; j <= i; ++j) n += ins(j) == ins(i);
    return n;
  };
  // The re-key of the lock sector on the fresh card: its new trailer (block 7), then the
  // selection that precedes the login with the new key.
  size_t trailer = 0;
  while (trailer < entera.size() && !(ins(trailer) == 0xD6 && entera[trailer].comando[3] == 0x07)) ++trailer;
  ASSERT_LT(trailer, entera.size()) << "no re-key of the lock sector";
  size_t seleccionRecodifica = trailer;
  while (seleccionRecodifica < entera.size() && ins(seleccionRecodifica) != 0xCA) ++seleccionRecodifica;
  ASSERT_LT(seleccionRecodifica, entera.size());
  // The last write, and the first command after the last selection before it.
  size_t ultimaEscritura = entera.size() - 1;
  while (ins(ultimaEscritura) != 0xD6) --ultimaEscritura;
  size_t trasSeleccion = ultimaEscritura;
  while (ins(trasSeleccion) != 0xCA) --trasSeleccion;
  ++trasSeleccion;
  ASSERT_LT(trasSeleccion, ultimaEscritura);
  // The first command after the last selection but one: the card's own last selection,
  // once every write is done, is the one that finds the other card.
  size_t trasPenultima = entera.size() - 1;
  while (ins(trasPenultima) != 0xCA) --trasPenultima;
  --trasPenultima;
  while (ins(trasPenultima) != 0xCA) --trasPenultima;
  ++trasPenultima;

  struct Caso {
    const char* que;
    size_t comando;  // index in the whole write of the first command the other card answers
    bool otraIntacta;  // nothing reaches the other card
  };
  const Caso casos[] = {
      {"at the selection inside the re-key of the lock sector", seleccionRecodifica, true},
      {"after the last selection: the last sector's writes reach the other card", trasSeleccion, false},
      {"after the last selection but one", trasPenultima, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    ASSERT_TRUE(lector_->Retira());
    Lector().ConTarjeta([](TarjetaMifare& t) { t = TarjetaMifare{}; });
    ASSERT_TRUE(lector_->Inserta());
    SitioEmision& sitio = SitioCon(ModeloGrabador::ACR122);
    sitio.dialogos.respondePersona = false;
    sitio.bd.sitio.PonMarca(QStringLiteral("debug.txt"));
    // Counted from the request on, as the whole write was.
    Lector().CambiaTarjetaEnComando(ordinal(c.comando), otra, ins(c.comando));
    const auto filas = [&] {
      return sitio.Valor(QStringLiteral("select (select count(*) from checkin) + (select count(*) from log)")).toInt();
    };
    const int antes = filas();
    EXPECT_EQ(PeticionHuesped{}.Emite(), 1) << "Key OK for a card another one replaced";
    EXPECT_EQ(filas(), antes) << "a stay or made-card log rows recorded";
    const QString errores = QString::fromLatin1(sitio.bd.sitio.Lee(QFileInfo(FicheroLog()).fileName()));
    EXPECT_TRUE(errores.contains(QLatin1String("Card or link lost at the")) &&
                errores.contains(QLatin1String("another card (UID 0A 0B 0C 0D) in place of the card being written")))
        << errores.toStdString();
    const TarjetaMifare despues = Lector().Tarjeta();
    ASSERT_EQ(despues.UID(), otra.UID()) << "the swap never happened";
    if (c.otraIntacta) {
      EXPECT_EQ(despues.Memoria(), otra.Memoria()) << despues.Volcado();
    }
    // Whatever reached it, the other card holds no lock record of the stay.
    EXPECT_EQ(despues.Bloque(4), ceros);
    EXPECT_EQ(despues.Bloque(5), ceros);
    sitio_.reset();
  }
}

}  // namespace
