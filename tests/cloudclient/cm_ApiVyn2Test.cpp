/*
 * Sends batches of cloud commands to the local HTTPS server and checks what each request is left
 * holding. Tests script replies by path in servidor, with porDefecto answering the other paths,
 * then load commands with CargarDatos and call EnviarComandos, which returns when the batch is
 * over. Results are then read from ResulRequests in the order of loading. The endings covered are
 * a 400, used-up restarts, the time-out, normal completion and an empty batch.
 */
#include "cloudclient/cm_ApiVyn2.h"
#include "cloudclient/ui/VentanaApiVyn.h"
#include "tests/cloudclient/SitioNube.h"

namespace {

using LoteNube = PruebaNube;

TEST_F(LoteNube, AStatus400EndsTheWaitWithOthersStillRunning) {
  servidor.Guion("/api/lock/history", {Estado(400, "Bad Request")});
  servidor.Guion("/api/lock/date", {Cuelga()});
  servidor.porDefecto = Json("{}");
  cm_ApiVyn2 lote;
  lote.CargarDatos("OBTENERAUDIT", "x=1", 5);
  lote.CargarDatos("OBTENERFECHACERRADURA", QString(), 5);
  lote.CargarDatos(QString());
  // Three loads take Indice from 1 to 4 and IndiceReal from -1 to 2, so IndiceReal is the position
  // of the last request in ResulRequests.
  EXPECT_EQ(lote.Indice, 4);
  EXPECT_EQ(lote.IndiceReal, 2);
  lote.EnviarComandos();
  ASSERT_EQ(lote.ResulRequests.size(), 3);
  EXPECT_EQ(lote.ResulRequests[0]->Comando, "OBTENERAUDIT");
  EXPECT_TRUE(lote.ResulRequests[0]->Erroneo());
  EXPECT_EQ(lote.ResulRequests[0]->Status, 400);
  EXPECT_EQ(lote.ResulRequests[1]->Comando, "OBTENERFECHACERRADURA");
  EXPECT_TRUE(lote.ResulRequests[1]->Funcionando());
  EXPECT_FALSE(lote.ResulRequests[1]->Erroneo());
  // An empty command name is sent as PRUEBA. Whether this request has finished when the 400
  // arrives is a matter of timing, so its state is left open.
  EXPECT_EQ(lote.ResulRequests[2]->Comando, "PRUEBA");
}

struct CasoReintento {
  const char* nombre;
  ServidorHttpsPrueba::Respuesta respuesta;
  int status;
  const char* texto;
};

class ReintentoLote : public PruebaNube, public ::testing::WithParamInterface<CasoReintento> {};

// The batch restarts a failed request, but only so often: a platform that keeps failing
// no longer holds the program for ever.
TEST_P(ReintentoLote, AFailingRequestIsRestartedThreeTimesThenReturnedFailed) {
  const CasoReintento& c = GetParam();
  // The single scripted reply has to answer the restarts as well: falling back to porDefecto would
  // let the second attempt succeed.
  servidor.Guion("/api/lock/battery", {c.respuesta});
  servidor.porDefecto = Json("[1]");
  cm_ApiVyn2 lote;
  lote.CargarDatos("OBTENERBATERIACERRADURA", "lockId=1", 5);
  lote.CargarDatos("GATEWAYCERRADURAS", QString(), 5);
  lote.EnviarComandos();
  int intentos = 0;
  // Each comparison adds 0 or 1, so the requests of the other command are not counted.
  for (const auto& r : servidor.recibidas) intentos += r.Ruta() == "/api/lock/battery";
  EXPECT_EQ(intentos, 1 + cm_ApiVyn2::ReintentosMaximos);
  const auto& r = lote.ResulRequests.at(0);
  EXPECT_TRUE(r->Erroneo());
  EXPECT_EQ(r->Status, c.status);
  EXPECT_TRUE(r->Respuesta().startsWith(c.texto) || (!*c.texto && r->Respuesta().isEmpty())) << r->Respuesta().toStdString();
  EXPECT_TRUE(lote.ResulRequests.at(1)->Finalizado());
}

// The last row is a completed exchange with status 200: a body that cannot be parsed counts as a
// failure and is restarted like an error status.
const CasoReintento kReintentos[] = {
    {"Status500", Estado(500, "Internal Server Error"), 500, ""},
    {"Status404", Estado(404, "Not Found"), 404, ""},
    {"AnswerThatIsNoJson", Json("not json"), 200, "Error: 5 "},
};

INSTANTIATE_TEST_SUITE_P(Fallos, ReintentoLote, ::testing::ValuesIn(kReintentos),
                         [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(LoteNube, TheWaitEndsAtTheLongestTimeOutWithHangingRequestsStopped) {
  servidor.porDefecto = Cuelga();
  cm_ApiVyn2 lote;
  lote.CargarDatos("OBTENERFECHACERRADURA", QString(), 1);
  lote.EnviarComandos();
  ASSERT_EQ(lote.ResulRequests.size(), 1);
  EXPECT_TRUE(lote.ResulRequests[0]->Erroneo());
  EXPECT_TRUE(lote.ResulRequests[0]->Respuesta().startsWith("Error: 28 "));
}

TEST_F(LoteNube, RefusedConnectionsAreRestartedThenReturnedFailed) {
  FijaRaiz(QStringLiteral("https://localhost:%1").arg(ServidorHttpsPrueba::PuertoCerrado()));
  cm_ApiVyn2 lote;
  lote.CargarDatos("OBTENERAUDIT");
  lote.EnviarComandos();
  EXPECT_TRUE(lote.ResulRequests.at(0)->Erroneo());
  EXPECT_TRUE(lote.ResulRequests.at(0)->Respuesta().startsWith("Error: 7 "));
}

TEST_F(LoteNube, AnEmptyBatchGivesOneElementWithoutARequest) {
  cm_ApiVyn2 lote;
  EXPECT_EQ(lote.Indice, 1);
  EXPECT_EQ(lote.IndiceReal, -1);
  lote.EnviarComandos();
  ASSERT_EQ(lote.ResulRequests.size(), 1);
  // The element exists but is null, so code that reads the first result of a batch must test it
  // before use.
  EXPECT_EQ(lote.ResulRequests[0], nullptr);
  EXPECT_TRUE(servidor.recibidas.isEmpty());
}

TEST_F(LoteNube, IniciarStartsTheNextBatchAtIndexZero) {
  servidor.porDefecto = Json("{}");
  cm_ApiVyn2 lote;
  lote.CargarDatos("OBTENERAUDIT");
  lote.CargarDatos("GATEWAYCERRADURAS");
  lote.EnviarComandos();
  lote.Iniciar();
  lote.CargarDatos("APERTURAREMOTA", "lockId=2");
  // The two earlier loads no longer count: the indexes stand as after a single load, and the
  // results hold one element, not three.
  EXPECT_EQ(lote.Indice, 2);
  EXPECT_EQ(lote.IndiceReal, 0);
  lote.EnviarComandos();
  ASSERT_EQ(lote.ResulRequests.size(), 1);
  EXPECT_EQ(lote.ResulRequests[0]->Comando, "APERTURAREMOTA");
  // The credentials come first and the caller's parameters follow after "&". This command carries
  // the client id without the secret.
  EXPECT_EQ(lote.ResulRequests[0]->Params, QString::fromLatin1(kCliente) + "&lockId=2");
  EXPECT_TRUE(lote.ResulRequests[0]->Finalizado());
}

TEST_F(LoteNube, TheFormSendsTheBatchWhenShownAndCloses) {
  servidor.porDefecto = Json("{\"v\":2}");
  cm_ApiVyn2 lote;
  lote.CargarDatos("OBTENERAUDIT");
  VentanaApiVyn2 ventana(lote);
  ventana.exec();
  ASSERT_EQ(lote.ResulRequests.size(), 1);
  EXPECT_EQ(lote.ResulRequests[0]->RespuestaJNode->Value(QStringLiteral("v")), QVariant(2.0));
}

}  // namespace
