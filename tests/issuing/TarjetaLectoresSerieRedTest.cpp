// Guest cards on the ACM218 network reader (type 12) and the MSR100 serial encoder (type
// 9), through their simulated reader libraries: the ACM218 card must then hold what the
// in-memory image of the same request holds; the read-only MSR100 must refuse the request.
#include "encoders/ACM218.h"
#include "encoders/Grabador_ACM218.h"
#include "encoders/OperacionesTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "encoders/MSR100.h"
#include "tests/support/HFReaderVirtual.h"
#include "tests/support/RC500Virtual.h"
#include "tests/support/SitioEmision.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kACM218 = 12, kImagen = 16;

TEST(TarjetaHuespedACM218, TransportCardEqualsTheImageOfTheSameRequest) {
  std::map<int, QString> imagen;
  {
    SitioEmision sitio(MotorBD::SQLite);
    sitio.FijaTipoGrabador(kImagen);
    PeticionHuesped p;
    ASSERT_EQ(p.Emite(), 0);
    imagen = BloquesImagen(p.StringToWrite);
  }
  ASSERT_FALSE(imagen.empty());

  ReiniciaACM218();
  auto lector = std::make_shared<HFReaderVirtual>();
  ACM218_FijaBiblioteca(lector);
  const TarjetaMifare nueva = lector->tarjeta;
  {
    SitioEmision sitio(MotorBD::SQLite);
    sitio.FijaTipoGrabador(kACM218);
    Ajustes().IPACM218 = QString::fromStdString(lector->ip);
    Ajustes().PuertoACM218 = lector->puerto;
    PeticionHuesped p;
    // No pause after each LED flash while the test writes.
    ASSERT_EQ(RF_Conectar(0), 0);
    ACM218_Grabador()->pausa = [](int) {};
    ASSERT_EQ(p.Emite(), 0) << p.resultado.texto.toStdString();
    EXPECT_EQ(p.UIDCard.remove(u' '), u"1A2B3C4D");
  }
  const TarjetaMifare& tarjeta = lector->tarjeta;
  for (int b = 0; b < tarjeta.Bloques(); ++b) {
    const auto it = imagen.find(b);
    const std::string esperado = it != imagen.end() ? it->second.toStdString() : HexEspaciado(nueva.Bloque(b));
    EXPECT_EQ(HexEspaciado(tarjeta.Bloque(b)), esperado) << "block " << b;
  }
  EXPECT_TRUE(tarjeta.TrailersInvalidosEscritos().empty());
  ReiniciaACM218();
}

// A guest card of the demo site on the ACM218 with the reader given: the request's status,
// the stays it added and its answer's text.
struct EmisionACM218 {
  qint16 estado = -1;
  int estancias = 0;
  QString texto;
};

EmisionACM218 EmiteEnACM218(const std::shared_ptr<HFReaderVirtual>& lector) {
  ReiniciaACM218();
  ACM218_FijaBiblioteca(lector);
  SitioEmision sitio(MotorBD::SQLite);
  sitio.FijaTipoGrabador(kACM218);
  sitio.dialogos.respondePersona = false;
  Ajustes().IPACM218 = QString::fromStdString(lector->ip);
  Ajustes().PuertoACM218 = lector->puerto;
  const auto estancias = [&] { return sitio.Valor(QStringLiteral("select count(*) from checkin")).toInt(); };
  const int antes = estancias();
  EmisionACM218 e;
  EXPECT_EQ(RF_Conectar(0), 0);
  ACM218_Grabador()->pausa = [](int) {};
  PeticionHuesped p;
  e.estado = p.Emite();
  e.texto = p.resultado.texto;
  e.estancias = estancias() - antes;
  ReiniciaACM218();
  return e;
}

// Another card of the site (under another UID, its lock sector blank) answers in place of
// the card being written from one selection on: the one inside the re-key of the lock
// sector, or the write's last. The request fails with no stay, and the other card gets
// nothing.
TEST(TarjetaHuespedACM218, AnotherCardAnsweringASelectionIsNoCardMade) {
  auto entera = std::make_shared<HFReaderVirtual>();
  ASSERT_EQ(EmiteEnACM218(entera).estado, 0);
  const std::vector<std::string>& traza = entera->llamadas;
  // The selections (requests) counted from 1: the first after the first write (the lock
  // sector's new trailer), and the last.
  int peticiones = 0, recodifica = 0;
  bool escrito = false;
  for (const std::string& l : traza) {
    escrito = escrito || l.rfind("Write(", 0) == 0;
    if (l.rfind("Request(", 0) != 0) continue;
    ++peticiones;
    if (escrito && recodifica == 0) recodifica = peticiones;
  }
  ASSERT_GT(recodifica, 0);
  TarjetaMifare otra = entera->tarjeta;
  otra.FijaUID({0x0A, 0x0B, 0x0C, 0x0D});
  otra.FijaBloque(4, Bytes(16, 0));
  otra.FijaBloque(5, Bytes(16, 0));

  for (const int cambio : {recodifica, peticiones}) {
    SCOPED_TRACE("another card from request " + std::to_string(cambio) + " of " + std::to_string(peticiones));
    auto lector = std::make_shared<HFReaderVirtual>();
    lector->otraTarjeta = otra;
    lector->cambiaEnPeticion = cambio;
    const EmisionACM218 e = EmiteEnACM218(lector);
    EXPECT_EQ(e.estado, 1) << "Key OK for a card another one replaced";
    EXPECT_EQ(e.estancias, 0);
    EXPECT_TRUE(e.texto.startsWith(QLatin1String("Card 1 not written: Card or link lost at the"))) << e.texto.toStdString();
    ASSERT_EQ(HexEspaciado(lector->tarjeta.UID()), "0A 0B 0C 0D") << "the swap never happened";
    EXPECT_EQ(lector->tarjeta.Memoria(), otra.Memoria()) << "the other card was written";
  }
}

}  // namespace

namespace {

// The MSR100 (type 9) only reads: a guest-card request fails with the status of a write
// that is not offered, and the card keeps what it held.
TEST(TarjetaHuespedMSR100, WriteRequestFailsAndLeavesTheCardAlone) {
  ReiniciaMSR100();
  auto lector = std::make_shared<RC500Virtual>();
  MSR100_FijaBiblioteca(lector);
  const TarjetaMifare antes = lector->tarjeta;
  {
    SitioEmision sitio(MotorBD::SQLite);
    sitio.FijaTipoGrabador(9);
    PeticionHuesped p;
    p.ShowMessage = QStringLiteral("0");
    EXPECT_NE(p.Emite(), 0);
  }
  EXPECT_EQ(lector->tarjeta.Memoria(), antes.Memoria());
  for (const std::string& l : lector->llamadas) EXPECT_NE(l.rfind("write", 0), 0u) << l;
  ReiniciaMSR100();
}

}  // namespace
