// Guest cards on the ACR120 (type 10): the demo site writes through the simulated reader
// library, and the card must then hold what the in-memory image of the same request
// holds, block for block, trailers and keys included; the read requests read it back.
#include "encoders/ACR120.h"
#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "issuing/clsGrabacion.h"
#include "lockdb/AjustesSitio.h"
#include "tests/support/ACR120Virtual.h"
#include "shared/Log.h"
#include "tests/support/SitioEmision.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TarjetaHuespedACR120 : public PruebaGrabadorSimulado {
 protected:
  void SetUp() override {
    ACR120U_Reinicia();
    ACR120U_FijaBiblioteca(lector_);
  }
  void TearDown() override {
    sitio_.reset();
    ACR120U_Reinicia();
  }
  SitioEmision& SitioACR120() { return SitioCon(ModeloGrabador::ACR120); }

  std::shared_ptr<ACR120Virtual> lector_ = std::make_shared<ACR120Virtual>();
};

TEST_F(TarjetaHuespedACR120, TransportCardEqualsTheImageOfTheSameRequestAndReadsBack) {
  const std::map<int, QString> imagen = ImagenDe(PeticionHuesped{});
  ASSERT_FALSE(imagen.empty());
  const TarjetaMifare nueva = lector_->tarjeta;

  SitioACR120();
  PeticionHuesped p;
  ASSERT_EQ(p.Emite(), 0) << p.resultado.texto.toStdString();
  EXPECT_EQ(p.UIDCard.remove(u' '), u"1A2B3C4D");

  const TarjetaMifare& tarjeta = lector_->tarjeta;
  for (int b = 0; b < tarjeta.Bloques(); ++b) {
    const auto it = imagen.find(b);
    // Blocks the image leaves alone keep what a new card holds.
    const std::string esperado = it != imagen.end() ? it->second.toStdString() : HexEspaciado(nueva.Bloque(b));
    EXPECT_EQ(HexEspaciado(tarjeta.Bloque(b)), esperado) << "block " << b;
  }
  EXPECT_TRUE(tarjeta.TrailersInvalidosEscritos().empty());

  QString room, dateIn, timeIn, dateOut, timeOut, track2, user, uid;
  qint16 lector = 0;
  const size_t escriturasAntes = lector_->Llamadas("Write").size();
  {
    clsGrabacion g;
    EXPECT_EQ(g.LeeHabitacion(lector, room, dateIn, timeIn, dateOut, timeOut, track2, user, uid), 0);
  }
  EXPECT_EQ(room, u"0101");
  EXPECT_EQ(dateOut + timeOut, u"202405121200");
  EXPECT_EQ(uid, u"1A2B3C4D");
  EXPECT_EQ(lector_->Llamadas("Write").size(), escriturasAntes) << "a read wrote to the card";
}

TEST_F(TarjetaHuespedACR120, CardOfAnotherKindOrNoCardFailsTheRequestAndWritesNothing) {
  struct Fila {
    const char* que;
    void (*prepara)(ACR120Virtual&);
  } filas[] = {
      {"a 4K card", [](ACR120Virtual& l) { l.tarjeta.FijaTipo(TipoTarjetaVirtual::Mifare4K); }},
      {"no card", [](ACR120Virtual& l) { l.hayTarjeta = false; }},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.que);
    lector_ = std::make_shared<ACR120Virtual>();
    ACR120U_Reinicia();
    ACR120U_FijaBiblioteca(lector_);
    f.prepara(*lector_);
    const TarjetaMifare antes = lector_->tarjeta;
    SitioACR120();
    PeticionHuesped p;
    p.ShowMessage = QStringLiteral("0");
    EXPECT_NE(p.Emite(), 0);
    EXPECT_EQ(lector_->tarjeta.Memoria(), antes.Memoria());
    sitio_.reset();
  }
}

// This reader's library tells a write refused by the card from a write to a card that has
// just left by no code: the card taken off at any write of a fresh card's request still
// ends with the card not made (no stay), or, past the last write, with the whole card.
TEST_F(TarjetaHuespedACR120, CardTakenOffAtAnyWriteIsMadeWholeOrNotAtAll) {
  SitioEmision* sitio = &SitioACR120();
  const auto estancias = [&] { return sitio->Valor(QStringLiteral("select count(*) from checkin")).toInt(); };
  PeticionHuesped entera;
  ASSERT_EQ(entera.Emite(), 0);
  const TarjetaMifare completa = lector_->tarjeta;
  const int escrituras = static_cast<int>(lector_->Llamadas("Write").size());
  ASSERT_GT(escrituras, 10);
  for (int n = 1; n <= escrituras + 1; ++n) {
    SCOPED_TRACE("card taken off at write " + std::to_string(n) + " of " + std::to_string(escrituras));
    lector_ = std::make_shared<ACR120Virtual>();
    lector_->retiraEnEscritura = n;
    ACR120U_Reinicia();
    ACR120U_FijaBiblioteca(lector_);
    sitio_.reset();
    sitio = &SitioACR120();
    sitio->dialogos.respondePersona = false;
    PeticionHuesped p;
    const qint16 estado = p.Emite();
    if (n <= escrituras) {
      EXPECT_EQ(estado, 1);
      EXPECT_EQ(estancias(), 0) << "a stay recorded for a card not made";
    } else {
      EXPECT_EQ(estado, 0);
      EXPECT_EQ(lector_->tarjeta.Memoria(), completa.Memoria());
      EXPECT_EQ(estancias(), 1);
    }
  }
}

// Cards that were made and whose stay then could not be recorded are named one by one in the
// error log (room, the UID the reader reported, validity), and the result says in words
// that they were made and that their stay is not recorded.
TEST_F(TarjetaHuespedACR120, CardsMadeAndNotRecordedAreNamedWithTheirUID) {
  SitioEmision& sitio = SitioACR120();
  sitio.bd.sitio.PonMarca(QStringLiteral("debug.txt"));
  sitio.bd.RechazaFilasNuevas(QStringLiteral("checkin"));
  PeticionHuesped p;
  p.CardQty = 2;
  EXPECT_EQ(p.Emite(), 99);
  EXPECT_TRUE(p.resultado.palabras.startsWith(u"2 cards made, the stay not recorded: refused by the test"))
      << p.resultado.palabras.toStdString();
  EXPECT_TRUE(p.resultado.error.Vacio()) << "the answer's text is the words alone";
  EXPECT_EQ(sitio.Valor(QStringLiteral("select count(*) from checkin")).toInt(), 0);
  const QString log = QString::fromUtf8(sitio.bd.sitio.Lee(QFileInfo(FicheroLog()).fileName()));
  for (int n = 1; n <= 2; ++n) {
    // The room's new sequence went in on its own when the stay could not.
    const QString linea = QStringLiteral("Card %1 of 2 made and not recorded (the stay): "
                                         "room 0101, UID 1A2B3C4D, valid from 10/05/2024 12:00 to 12/05/2024 12:00")
                              .arg(n);
    EXPECT_TRUE(log.contains(linea)) << log.toStdString();
  }
}

}  // namespace
