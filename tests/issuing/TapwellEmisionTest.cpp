#include "encoders/ImagenTarjeta.h"
#include "encoders/Tapwell.h"
#include "shared/EstadoPrograma.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/ProgramaIFC.h"
#include "tests/support/SitioEmision.h"
#include "tools/tapwellpeer/PeerTapwell.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// A KR on the demo site with the Tapwell encoder (type 14): the card is composed in the
// in-memory image, whose blocks then go through the link to our Tapwell peer.
class TapwellEmision : public PruebaEmision {
 protected:
  void SetUp() override {
    PruebaEmision::SetUp();
    ReiniciaTapwell();
    ASSERT_TRUE(peer.Escucha()) << peer.Error().toStdString();
    // The lock record in sector 0: blocks 1 and 2 are the ones sent through the link.
    Sitio().Ejecuta(QStringLiteral("update cfg set sectorcerradura = 0, sectoresareas = '', quiltatimeout = 2"));
    // The link settings live in the settings file, read again at every card operation.
    QString cfg = QString::fromUtf8(Sitio().bd.sitio.Lee(QStringLiteral("cfg.xml")));
    for (const auto& [clave, valor] : {std::pair{QStringLiteral("CoreGrabIP"), QStringLiteral("127.0.0.1")},
                                       std::pair{QStringLiteral("CoreGrabPort"), QString::number(peer.Puerto())}}) {
      const QRegularExpression elemento(QStringLiteral("<%1>[^<]*</%1>").arg(clave));
      ASSERT_TRUE(cfg.contains(elemento)) << clave.toStdString();
      cfg.replace(elemento, QStringLiteral("<%1>%2</%1>").arg(clave, valor));
    }
    Sitio().bd.sitio.Escribe(QStringLiteral("cfg.xml"), cfg.toUtf8());
    Sitio().FijaTipoGrabador(14);
  }
  void TearDown() override {
    ReiniciaTapwell();
    PruebaEmision::TearDown();
  }

  PeerTapwell peer;
};

TEST_P(TapwellEmision, GuestCardImageGoesThroughTheLinkToTheCard) {
  PeticionHuesped p;
  ASSERT_EQ(p.Emite(), 0) << Estado().ErrorUltimoTexto.toStdString();
  for (int bloque : {1, 2}) {
    SCOPED_TRACE(bloque);
    const QString imagen = Imagen().ImagenTarjeta[static_cast<size_t>(bloque)].TipoHexSep();
    ASSERT_FALSE(imagen.isEmpty());
    EXPECT_EQ(QString::fromStdString(HexEspaciado(peer.tarjeta.Bloque(bloque))), imagen);
  }
  EXPECT_TRUE(peer.tarjeta.TrailersInvalidosEscritos().empty());
  // Sector 0 now opens with the site's key, and the link ended with the end command.
  EXPECT_FALSE(TAPWELL_Conectado());
  ASSERT_FALSE(peer.cargas.empty());
  EXPECT_EQ(peer.cargas.back(), QByteArray("FIN_C"));
}

// Each block gets up to 11 attempts: ten failed writes are mended by the eleventh, eleven
// fail the card.
TEST_P(TapwellEmision, BlockWriteGetsElevenAttempts) {
  struct Caso {
    const char* nombre;
    int fallos;
    bool escrita;
  };
  for (const Caso& c : {Caso{"ten failures", 10, true}, Caso{"eleven failures", 11, false}}) {
    SCOPED_TRACE(c.nombre);
    const size_t antes = peer.cargas.size();
    peer.tarjeta = TarjetaMifare();
    peer.fallos.bloqueFallido = 2;
    peer.fallos.escrituraFallida = c.fallos;
    PeticionHuesped p;
    EXPECT_EQ(p.Emite() == 0, c.escrita) << Estado().ErrorUltimoTexto.toStdString();
    EXPECT_EQ(peer.fallos.escrituraFallida, 0);
    const Bytes vacio(16, 0);
    EXPECT_EQ(peer.tarjeta.Bloque(2) != vacio, c.escrita);
    const auto escrituras = std::count_if(peer.cargas.begin() + static_cast<std::ptrdiff_t>(antes), peer.cargas.end(),
                                          [](const QByteArray& q) { return q.startsWith(QByteArray("ESC_B\x02", 6)); });
    EXPECT_EQ(escrituras, 11);
  }
}

INSTANTIATE_TEST_SUITE_P(Motores, TapwellEmision, ::testing::Values(MotorBD::SQLite), NombreMotor);

// The real program on a Tapwell site of a server without a display: the insert-card prompt
// and the card-kind choice answer by themselves, and the KR's card is written through the
// link to the peer's card. No nomsg.txt is needed.
TEST(TapwellPrograma, KRWritesTheCardWithNobodyAtTheScreen) {
  PeerTapwell peer;
  ASSERT_TRUE(peer.Escucha()) << peer.Error().toStdString();
  ProgramaIFC programa;
  if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  for (const auto& [clave, valor] : {std::pair{"Encoder1", QStringLiteral("14")},
                                     std::pair{"CoreGrabIP", QStringLiteral("127.0.0.1")},
                                     std::pair{"CoreGrabPort", QString::number(peer.Puerto())}})
    ASSERT_TRUE(programa.FijaAjuste(QLatin1String(clave), valor)) << programa.Error().toStdString();
  // The lock record in sector 0, whose blocks 1 and 2 go through the link; the card kind is
  // asked for (sequence control).
  ASSERT_TRUE(programa.EjecutaSQL(QStringLiteral(
      "update cfg set sectorcerradura = 0, sectoresareas = '', quiltatimeout = 2, controlsecuencia = 1")))
      << programa.Error().toStdString();
  ASSERT_FALSE(QFileInfo::exists(programa.Carpeta() + QStringLiteral("/nomsg.txt")));
  ClientePMS pms;
  ASSERT_TRUE(programa.ArrancaYConecta(pms, {}, {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY")}))
      << programa.Error().toStdString();

  const QStringList ka = pms.Pide(QStringLiteral("KR|RN101|KC1|K#1|GA240510|GD290512|TI140000|DT12:00|G#75|WSPC1|"));
  ASSERT_EQ(ka.size(), 1);
  EXPECT_TRUE(ka[0].startsWith(u"KA|ASOK|CT0000 ")) << ka[0].toStdString() << "\n" << programa.Salida().toStdString();
  // Block 1 holds the guest record (card class and room), and the link ended in order.
  EXPECT_NE(peer.tarjeta.Bloque(1), Bytes(16, 0));
  ASSERT_FALSE(peer.cargas.empty());
  EXPECT_EQ(peer.cargas.back(), QByteArray("FIN_C"));

  pms.Cierra();
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
}

}  // namespace
