#include "platform/Espera.h"
#include "pmslink/api/Pausa.h"
#include "pmslink/records/RegistrosLink.h"
#include "pmslink/records/TiposRegistro.h"
#include "pmslink/slForm.h"
#include "shared/Log.h"
#include "tests/pmslink/ApiGuionizada.h"
#include "tests/pmslink/IntervalosPrueba.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/SitioPrueba.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <map>

#include <gtest/gtest.h>

namespace {

QStringList Tipos(const ClientePMS& c) {
  QStringList tipos;
  for (const QString& cuerpo : c.Cuerpos()) tipos << cuerpo.section(u'|', 0, 0);
  return tipos;
}

class Enlace : public ::testing::Test {
 protected:
  explicit Enlace(IntervalosLink intervalos = IntervalosRapidos()) : form(intervalos) {}
  void SetUp() override { ASSERT_TRUE(form.Escucha(0)); }
  std::unique_ptr<ClientePMS> Conecta() {
    auto c = std::make_unique<ClientePMS>();
    EXPECT_TRUE(c->Conecta(form.Puerto()));
    return c;
  }
  // The slot a connected peer took, once the program has accepted it.
  bool EsperaConectados(int n) {
    return EsperaHasta(
        [&] {
          int conectados = 0;
          for (qint16 i = 0; i < form.NumeroSlots(); ++i) conectados += form.EstadoSocket(i) == 7;
          return conectados == n;
        },
        3000);
  }

  SitioPrueba sitio;
  ApiGuionizada api;
  slForm form;
};

TEST_F(Enlace, LSYKREnUnaLlegada) {
  auto c = Conecta();
  c->EnviaBytes("\x02LS|DA240315|TI093000|\x03\x02KR|RN101|KC1|\x03");
  ASSERT_TRUE(c->EsperaRegistros(6));
  EXPECT_EQ(Tipos(*c), (QStringList{"LD", "LR", "LR", "LR", "LA", "KA"}));
  EXPECT_TRUE(c->Cuerpos()[1].startsWith(u"LR|RIKR|"));
  ASSERT_EQ(api.guion.llamadas.size(), 1u);
  EXPECT_EQ(api.guion.llamadas[0].argumentos[0], QStringLiteral("101"));
  // One record per slot per tick: six records span five ticks. Without the pacing they
  // would all arrive at once; the margin is wide because a busy test process may read
  // the first record late, which shortens the span it sees.
  const auto& r = c->Recibidos();
  EXPECT_GE(r.back().milisegundos - r.front().milisegundos, 5 * 20 / 2);
}

TEST_F(Enlace, LAQueContestaAlLSNoSeContesta) {
  auto c = Conecta();
  c->Envia(QStringLiteral("LS|"));
  ASSERT_TRUE(c->EsperaRegistros(5));
  c->Envia(QStringLiteral("LA|"));  // answers our LA: taken silently
  c->Envia(QStringLiteral("KD|KC2|"));
  ASSERT_TRUE(c->EsperaRegistros(6));
  c->Envia(QStringLiteral("la|"));  // a later LA is answered, whatever its case
  ASSERT_TRUE(c->EsperaRegistros(7));
  EXPECT_EQ(Tipos(*c).mid(5), (QStringList{"KA", "LA"}));
}

TEST_F(Enlace, TiposDesconocidosSeIgnoran) {
  auto c = Conecta();
  c->Envia(QStringLiteral("XX|A|"));
  c->Envia(QStringLiteral("LD|"));
  c->Envia(QStringLiteral("KD|"));
  ASSERT_TRUE(c->EsperaRegistros(1));
  EsperaConEventos(100);
  EXPECT_EQ(Tipos(*c), QStringList{"KA"});
}

// Every record type that waits in the queue gets one answer of its own, and only the
// card operations reach the card API; a new row of the table needs a sample here.
TEST_F(Enlace, CadaTipoEnColaTieneSuRespuesta) {
  struct Muestra {
    const char* registro;
    const char* respuesta;
  };
  const std::map<QString, Muestra> muestras = {
      {"KD", {"KD|KC1|", "KA"}},
      {"EE", {"EE|", "EE"}},
      {"ET", {"ET|", "ET"}},
      {"ER", {"ER|", "ER"}},
      {"CE", {"CE|", "CE"}},
      {"KR", {"KR|RN101|", "KA"}},
      {"ZRHU", {"ZRHU|101|20240315|1400|20240318|1200|0|0|0|11|1|1||N|0|PC1|", "ZRRE"}},
      {"ZRLH", {"ZRLH|1|", "ZRRE"}},
      {"ZRLT", {"ZRLT|1|", "ZRRE"}},
  };
  auto c = Conecta();
  int respuestas = 0;
  for (const TipoRegistro& t : TiposRegistro()) {
    if (!VaALaCola(t)) continue;
    const auto m = muestras.find(QString::fromLatin1(t.tipo));
    ASSERT_NE(m, muestras.end()) << "no sample record for " << t.tipo;
    const size_t llamadas = api.guion.llamadas.size();
    c->Envia(QString::fromLatin1(m->second.registro));
    ASSERT_TRUE(c->EsperaRegistros(++respuestas)) << t.tipo;
    EXPECT_EQ(Tipos(*c).back(), QLatin1String(m->second.respuesta)) << t.tipo;
    EXPECT_EQ(api.guion.llamadas.size() - llamadas, EsOperacionTarjeta(t) ? 1u : 0u) << t.tipo;
  }
}

TEST_F(Enlace, LEContestaYCierra) {
  auto c = Conecta();
  c->Envia(QStringLiteral("LE|"));
  ASSERT_TRUE(c->EsperaRegistros(1));
  EXPECT_EQ(Tipos(*c), QStringList{"LE"});
  EXPECT_TRUE(c->EsperaCierre(2000));
}

TEST_F(Enlace, KRPartidoEnDosLecturasSeJuntaAntesDeProcesarse) {
  auto c = Conecta();
  c->EnviaBytes("\x02KR|RN101|GA2403");
  EsperaConEventos(60);  // well inside the grace
  c->EnviaBytes("15|GD240318|\x03");
  ASSERT_TRUE(c->EsperaRegistros(1));
  ASSERT_EQ(api.guion.llamadas.size(), 1u);
  EXPECT_EQ(api.guion.llamadas[0].argumentos[1], QStringLiteral("20240315"));
  EXPECT_EQ(api.guion.llamadas[0].argumentos[3], QStringLiteral("20240318"));
}

TEST_F(Enlace, SinETXSeTomaTrasLaGracia) {
  auto c = Conecta();
  QElapsedTimer reloj;
  reloj.start();
  c->EnviaBytes("junk\x02ZRLH|1|");
  ASSERT_TRUE(c->EsperaRegistros(1));
  EXPECT_GE(reloj.elapsed(), 140);
  EXPECT_TRUE(c->Cuerpos()[0].startsWith(u"ZRRE|0|"));
  ASSERT_EQ(api.guion.llamadas.size(), 1u);
  EXPECT_EQ(api.guion.llamadas[0].operacion, QStringLiteral("ReadRoom"));
}

TEST_F(Enlace, DosConexionesYReutilizacionDelSlot0) {
  auto c0 = Conecta();
  ASSERT_TRUE(EsperaConectados(1));
  auto c1 = Conecta();
  ASSERT_TRUE(EsperaConectados(2));
  EXPECT_EQ(form.NumeroSlots(), 2);
  c0->Envia(QStringLiteral("KD|KC0|"));
  c1->Envia(QStringLiteral("KD|KC1|"));
  ASSERT_TRUE(c0->EsperaRegistros(1));
  ASSERT_TRUE(c1->EsperaRegistros(1));
  EXPECT_TRUE(c0->Cuerpos()[0].startsWith(u"KA|ASOK|CTSuccess|KC0|"));
  EXPECT_TRUE(c1->Cuerpos()[0].startsWith(u"KA|ASOK|CTSuccess|KC1|"));
  c0->Cierra();
  c1->Cierra();
  ASSERT_TRUE(EsperaHasta([&] { return form.EstadoSocket(0) == 0 && form.EstadoSocket(1) == 0; }, 3000));
  auto c2 = Conecta();
  ASSERT_TRUE(EsperaHasta([&] { return form.EstadoSocket(0) == 7; }, 3000));
  EXPECT_EQ(form.NumeroSlots(), 2);
}

// A card operation pumps events, so what happens on the other links while it runs is
// driven from inside the scripted call.
TEST_F(Enlace, UnSlotReutilizadoEmpiezaLimpio) {
  std::unique_ptr<ClientePMS> c, nuevo;
  api.guion.durante = [&](QStringList&) {
    if (c) return;
    // A peer leaves a link start unanswered and a request waiting behind the running one.
    c = Conecta();
    ASSERT_TRUE(EsperaConectados(2));
    c->Envia(QStringLiteral("LS|"));
    c->Envia(QStringLiteral("KR|RN2|"));
    ASSERT_TRUE(c->EsperaRegistros(5));
    c->Cierra();
    ASSERT_TRUE(EsperaHasta([&] { return form.EstadoSocket(1) == 0; }, 3000));
    EXPECT_TRUE(form.LinkIniciado(1));
    EXPECT_EQ(form.ColasRecibidos(1).Contar(), 1);

    nuevo = Conecta();
    ASSERT_TRUE(EsperaHasta([&] { return form.EstadoSocket(1) == 7; }, 3000));
    EXPECT_FALSE(form.LinkIniciado(1));
    EXPECT_EQ(form.ColasRecibidos(1).Contar(), 0);
    nuevo->Envia(QStringLiteral("LA|"));  // not taken as the answer to someone else's link start
    ASSERT_TRUE(nuevo->EsperaRegistros(1));
  };
  auto ocupante = Conecta();
  ASSERT_TRUE(EsperaConectados(1));
  ocupante->Envia(QStringLiteral("KR|RN1|"));
  ASSERT_TRUE(ocupante->EsperaRegistros(1));
  ASSERT_TRUE(nuevo);
  EXPECT_EQ(Tipos(*nuevo), QStringList{"LA"});
  EsperaConEventos(100);
  EXPECT_EQ(api.guion.llamadas.size(), 1u);
}

TEST_F(Enlace, UnaOperacionDeTarjetaALaVezYLosEnlacesSiguenVivos) {
  auto c0 = Conecta();
  auto c1 = Conecta();
  ASSERT_TRUE(EsperaConectados(2));
  bool primera = true;
  size_t llamadasDurante = 0;
  api.guion.durante = [&](QStringList&) {
    if (!primera) return;
    primera = false;
    // While this card operation runs, the other link is still answered.
    const qint64 antes = c1->Transcurrido();
    c1->Envia(QStringLiteral("LS|"));
    ASSERT_TRUE(c1->EsperaRegistros(5, 3000));
    EXPECT_LT(c1->Recibidos()[4].milisegundos - antes, 1000);
    EsperaConEventos(100);
    llamadasDurante = api.guion.llamadas.size();
  };
  c0->Envia(QStringLiteral("KR|RN101|"));
  c1->Envia(QStringLiteral("KR|RN102|"));
  ASSERT_TRUE(c0->EsperaRegistros(1));
  ASSERT_TRUE(c1->EsperaRegistros(6));
  EXPECT_EQ(llamadasDurante, 1u);
  EXPECT_EQ(api.guion.llamadas.size(), 2u);
  EXPECT_EQ(api.guion.maximoEnCurso, 1);
  EXPECT_EQ(c1->Cuerpos().last().left(3), QStringLiteral("KA|"));
}

TEST_F(Enlace, ElParQueCierraAMitadDeRegistroNoParaNada) {
  auto c = Conecta();
  ASSERT_TRUE(EsperaConectados(1));
  c->EnviaBytes("\x02KD|KC9|G");
  c->Cierra();
  ASSERT_TRUE(EsperaHasta([&] { return form.EstadoSocket(0) == 0; }, 3000));
  auto otro = Conecta();
  otro->Envia(QStringLiteral("KD|KC1|"));
  ASSERT_TRUE(otro->EsperaRegistros(1));
  EXPECT_EQ(Tipos(*otro), QStringList{"KA"});
}

// A PMS that leaves right after its KR, whatever the moment: its cards are made all the
// same, so the answer it never gets is named, once, in the traffic and the error log, with
// the record it answers, the room and KC, and the cards made.
TEST_F(Enlace, UnaRespuestaQueNoLlegaASuParSeNombraEnLosDosLogs) {
  struct Caso {
    const char* nombre;
    int esperaTrasCierre;  // ms of events inside the card operation after the peer closes; -1: closes at once
  } casos[] = {
      {"closes before the request is taken up", -1},
      {"closes as its cards are made, seen once they are", 0},
      {"closes as its cards are made, seen before the answer", 10},
      {"closes and is released before the answer", 200},
  };
  sitio.PonMarca(QStringLiteral("debug.txt"));
  api.guion.hechas = 2;
  const QString kr = QStringLiteral("KR|RN0204|KC1|K#2|GA240315|GD240318|WSGONE0|");
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    QFile::remove(FicheroLog());
    QFile::remove(FicheroLogDatos());
    auto c = Conecta();
    ASSERT_TRUE(EsperaConectados(1));
    const size_t antes = api.guion.llamadas.size();
    api.guion.durante = [&](QStringList&) {
      if (caso.esperaTrasCierre < 0) return;
      c->Cierra();
      EsperaConEventos(caso.esperaTrasCierre);
    };
    c->Envia(kr);
    if (caso.esperaTrasCierre < 0) c->Cierra();
    ASSERT_TRUE(EsperaHasta([&] { return api.guion.llamadas.size() == antes + 1 && form.EstadoSocket(0) == 0; }, 3000));
    EsperaConEventos(50);
    const QString nombrada = QStringLiteral("Answer dropped, the peer has left: \\x02KA|ASOK|CT0000 ");
    const QString aQuien = QStringLiteral(", the answer to ") + kr + QStringLiteral(" (room 0204, KC 1), 2 cards made");
    for (const QString& log : {FicheroLog(), FicheroLogDatos()}) {
      const QString texto = QString::fromLatin1(sitio.Lee(QFileInfo(log).fileName()));
      EXPECT_EQ(texto.count(QStringLiteral("Answer dropped")), 1) << log.toStdString() << "\n" << texto.toStdString();
      EXPECT_TRUE(texto.contains(nombrada) && texto.contains(aQuien)) << log.toStdString() << "\n" << texto.toStdString();
    }
  }
}

// A peer that queues more than a connection may hold, answers it does not take or requests
// faster than they are served, is cut off at once: its queues are emptied there and then,
// the error log says why, and the other links go on.
TEST_F(Enlace, UnParMasAllaDeLosLimitesSeCortaYSusColasSeVacian) {
  const QByteArray ls = "\x02LS|\x03";
  const QByteArray kdLargo = "\x02KD|KC1|WS" + QByteArray(400, 'w') + "|\x03";
  struct Caso {
    const char* nombre;
    LimitesLink limites;
    QByteArray llegada;
    bool cortado;
  } casos[] = {
      {"DentroDeLosLimitesSigue", {10, 100000, 10, 100000}, ls.repeated(2), false},
      {"DemasiadosRegistrosPorEnviar", {12, 100000, 10, 100000}, ls.repeated(3), true},
      {"DemasiadosCaracteresPorEnviar", {100, 300, 10, 100000}, ls.repeated(2), true},
      {"RafagaDeRegistrosVacios", {100, 100000, 20, 100000}, QByteArray("\x02\x03").repeated(50), true},
      {"PeticionesDemasiadoLargas", {100, 100000, 100, 1000}, kdLargo.repeated(3), true},
  };
  sitio.PonMarca(QStringLiteral("debug.txt"));
  auto testigo = Conecta();
  ASSERT_TRUE(EsperaConectados(1));
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    form.FijaLimites(c.limites);
    auto par = Conecta();
    ASSERT_TRUE(EsperaConectados(2));
    const qint16 slot = form.EstadoSocket(1) == 7 ? 1 : 0;
    par->EnviaBytes(c.llegada);
    if (!c.cortado) {
      ASSERT_TRUE(par->EsperaRegistros(10));
      EXPECT_TRUE(par->Conectado());
      par->Cierra();
      ASSERT_TRUE(EsperaHasta([&] { return form.EstadoSocket(slot) == 0; }, 3000));
      continue;
    }
    ASSERT_TRUE(par->EsperaCierre(3000));
    EXPECT_EQ(form.EstadoSocket(slot), 0);
    EXPECT_EQ(form.ColasEnvio(slot).Contar(), 0);
    EXPECT_EQ(form.ColasRecibidos(slot).Contar(), 0);
    EXPECT_TRUE(par->Recibidos().empty());
    EXPECT_TRUE(sitio.Lee(QFileInfo(FicheroLog()).fileName()).contains("Connection closed: the peer"));
    const auto antes = static_cast<int>(testigo->Recibidos().size());
    testigo->Envia(QStringLiteral("KD|KC5|"));
    ASSERT_TRUE(testigo->EsperaRegistros(antes + 1));
  }
}

class EnlaceLento : public Enlace {
 protected:
  static IntervalosLink Lentos() {
    IntervalosLink i = IntervalosRapidos();
    i.devolver = 300;
    return i;
  }
  EnlaceLento() : Enlace(Lentos()) {}
};

TEST_F(EnlaceLento, DatosTrasElLENoCierran) {
  auto c = Conecta();
  ASSERT_TRUE(EsperaConectados(1));
  c->Envia(QStringLiteral("LE|"));
  EsperaConEventos(30);
  c->Envia(QStringLiteral("KD|KC1|"));  // before the next tick: the close is called off
  ASSERT_TRUE(c->EsperaRegistros(2, 3000));
  EXPECT_EQ(Tipos(*c), (QStringList{"LE", "KA"}));
  EsperaConEventos(700);
  EXPECT_TRUE(c->Conectado());
}

TEST(Pausa, UnaEsperaDentroDeOtraTerminaLasDosEnSuTic) {
  QElapsedTimer reloj;
  reloj.start();
  qint64 interior = -1;
  QTimer::singleShot(50, [&] {
    Pausa(100);
    interior = reloj.elapsed();
  });
  Pausa(1000);
  const qint64 exterior = reloj.elapsed();
  EXPECT_GE(interior, 140);
  EXPECT_LT(exterior, 800);  // cut short by the inner wait
  EXPECT_FALSE(PausaEnCurso());
}

}  // namespace
