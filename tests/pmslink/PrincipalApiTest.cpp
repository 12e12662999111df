#include "lockdb/AjustesSitio.h"
#include "pmslink/api/clsPrincipal.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "tests/support/SitioEmision.h"

#include <gtest/gtest.h>

namespace {

using PrincipalApiTest = PruebaEmision;

qlonglong Cuenta(SitioEmision& s, const char* tabla) {
  return s.Valor(QStringLiteral("select count(*) from ") + QLatin1String(tabla)).toLongLong();
}

TEST_P(PrincipalApiTest, ProductModeDecidesWhatIsIssued) {
  struct Caso {
    const char* modo;
    qint16 estado;
    qlonglong estancias;
  };
  // Card mode in any case; the rental mode has no ticket dialog in the interface program;
  // any other mode issues nothing and must not answer "OK".
  const Caso casos[] = {{"Habitalis", 0, 1}, {"QUORVEL", 1, 0}, {"", 99, 0}, {"DOORWARDEN", 99, 0}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.modo);
    Sitio().Ejecuta(QStringLiteral("delete from checkin"));
    Sitio().Ejecuta(QStringLiteral("update cfg set appnombre = ?"), {QLatin1String(c.modo)});
    Sitio().Recarga();
    PeticionHuesped p;
    EXPECT_EQ(p.EmiteAPI(), c.estado);
    EXPECT_EQ(Cuenta(Sitio(), "checkin"), c.estancias);
    if (c.estado == 99) {
      EXPECT_TRUE(Estado().ErrorUltimoTexto.contains(QLatin1String("Unknown product mode")))
          << Estado().ErrorUltimoTexto.toStdString();
      EXPECT_EQ(Estado().ErrorUltimoProcedimiento, QLatin1String("TarjetaUsuario"));
    }
  }
}

TEST_P(PrincipalApiTest, EmptyShowMessageBecomesOneAndTheOlderNameGivesTheSameCard) {
  PeticionHuesped p;
  p.ShowMessage.clear();
  EXPECT_EQ(p.EmiteAPI(), 0);
  EXPECT_EQ(p.ShowMessage, QLatin1String("1"));

  PeticionHuesped q;
  q.RoomNo = QStringLiteral("102");
  const std::unique_ptr<clsPrincipal> api = CreaPrincipal();
  EXPECT_EQ(api->InterZR_TarjetaUsuario(q.RoomNo, q.DateIn, q.TimeIn, q.DateOut, q.TimeOut, q.RoomNo2, q.RoomNo3,
                                        q.SafeBox, q.CommonDoors, q.CardQty, q.ReaderNo, q.Track2, q.SeqMode,
                                        q.ShowMessage, q.UserHost, q.UIDCard, q.StringToWrite),
            0);
  EXPECT_TRUE(q.StringToWrite.startsWith(u';'));
  EXPECT_EQ(Cuenta(Sitio(), "checkin"), 2);
}

// The card loop holds its caller until every card is made: a count outside 1 to the site's
// limit (MaxTarjetasKR, 20 here) is refused before any card, with status 3 and the reason,
// whichever door the request came through (a library host, a ZRHU).
TEST_P(PrincipalApiTest, CardCountOutsideTheSiteLimitIsRefusedBeforeAnyCard) {
  struct Caso {
    qint16 cartas;
    qint16 estado;
    const char* motivo;
  } casos[] = {{-5, 3, "CardQty -5 out of range 1-20"},
               {0, 3, "CardQty 0 out of range 1-20"},
               {21, 3, "CardQty 21 out of range 1-20"},
               {32767, 3, "CardQty 32767 out of range 1-20"},
               {2, 0, nullptr}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.cartas);
    Sitio().Ejecuta(QStringLiteral("delete from checkin"));
    PeticionHuesped p;
    p.CardQty = c.cartas;
    EXPECT_EQ(p.EmiteAPI(), c.estado);
    EXPECT_EQ(Cuenta(Sitio(), "checkin"), c.motivo ? 0 : 1);
    if (!c.motivo) continue;
    EXPECT_EQ(Estado().ErrorUltimoTexto, QStringLiteral("Card count refused: ") + QLatin1String(c.motivo));
    EXPECT_EQ(Estado().ErrorUltimoProcedimiento, QLatin1String("TarjetaUsuario"));
  }
}

// A card operation waiting for its card pumps events; a second request that arrives
// meanwhile must not start another operation under it.
TEST_P(PrincipalApiTest, NoSecondCardOperationWhileOneWaits) {
  Sitio().FijaTipoGrabador(18);
  qint16 interior = -1;
  Sitio().dialogos.alMostrarAviso = [&] {
    Sitio().dialogos.alMostrarAviso = nullptr;
    PeticionHuesped otra;
    otra.RoomNo = QStringLiteral("102");
    interior = otra.EmiteAPI();
    EXPECT_TRUE(Estado().ErrorUltimoTexto.contains(QLatin1String("in progress")));
  };
  PeticionHuesped p;
  EXPECT_EQ(p.EmiteAPI(), 0);
  EXPECT_EQ(interior, 99);
  EXPECT_EQ(Cuenta(Sitio(), "checkin"), 1);
  EXPECT_EQ(Sitio().Valor(QStringLiteral("select habitacion from checkin")).toString(), QLatin1String("0101"));
}

TEST_P(PrincipalApiTest, TraceOfTheRequestHidesTheTrackTwo) {
  SitioPrueba& site = Sitio().bd.sitio;
  site.PonMarca(QStringLiteral("debug2.txt"));
  PeticionHuesped p;
  p.Track2 = QStringLiteral("4000123412341234=2512");
  p.UserHost = QStringLiteral("desk1");
  EXPECT_EQ(p.EmiteAPI(), 0);
  EXPECT_FALSE(LogActivo());  // debug2.txt alone writes nothing

  site.PonMarca(QStringLiteral("debug.txt"));
  EXPECT_EQ(p.EmiteAPI(), 0);
  const QString log = QString::fromLatin1(site.Lee(FicheroLog().section(u'/', -1)));
  EXPECT_TRUE(log.contains(QStringLiteral("RoomNo=101 ;DateIn=20240510 ;TimeIn=1400 ;DateOut=20240512")))
      << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral(" ;Track2=") + QString(21, u'*') + QStringLiteral(" ;SeqMode=N")));
  EXPECT_FALSE(log.contains(QLatin1String("4000123412341234")));
  EXPECT_TRUE(log.contains(QStringLiteral(" ;UserHost=desk1 ;UIDCard= ;App.Path=")));
}

}  // namespace

EN_AMBOS_MOTORES(PrincipalApiTest);
