/*
 * Runs single cloud commands through cm_ApiVyn against the local HTTPS server and checks the reply
 * text, the success flag, the number of requests sent and the log. Most tests go through Ejecuta,
 * which loads a command, starts it with AlFrente and waits for Terminado before the results are
 * read. The window tests instead let the modal form run the command. Server scripts, the root
 * address and the trusted CA are changed before a command starts to provoke each kind of outcome.
 */
#include "cloudclient/PeticionHttp.h"
#include "cloudclient/cm_ApiVyn.h"
#include "cloudclient/ui/VentanaApiVyn.h"
#include "platform/Espera.h"
#include "shared/Log.h"
#include "tests/cloudclient/SitioNube.h"

#include <QFile>

#include <memory>

namespace {

class VentanaNube : public PruebaNube {
 protected:
  // Runs a command to its end, with fast progress ticks; the time-out is in seconds.
  std::unique_ptr<cm_ApiVyn> Ejecuta(const QString& comando, qint16 timeOut = 1, bool conKeyRefresh = true) {
    auto v = std::make_unique<cm_ApiVyn>(conKeyRefresh);
    v->FijaIntervalo(20);
    v->CargarDatos(comando, QStringLiteral("lockId=7"), timeOut);
    v->AlFrente();
    // An ASSERT needs a function that returns void, so a command that never ends is recorded as a
    // failure here and the object is still returned.
    EXPECT_TRUE(EsperaHasta([&] { return v->Terminado(); }, 20000));
    return v;
  }
  // Opens the file on each call, so the result includes lines written since the previous one.
  QByteArray Log() const {
    QFile f(FicheroLog());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }
};

struct CasoEstado {
  const char* nombre;
  QList<ServidorHttpsPrueba::Respuesta> guion;
  int peticiones;
  const char* respuesta;
  bool resultado;
};

class EstadoNube : public VentanaNube, public ::testing::WithParamInterface<CasoEstado> {};

TEST_P(EstadoNube, EndsWithTheOutcomeOfTheStatus) {
  const CasoEstado& c = GetParam();
  servidor.Guion("/api/lock/date", c.guion);
  const auto v = Ejecuta("OBTENERFECHACERRADURA", 2);
  EXPECT_EQ(servidor.recibidas.size(), c.peticiones);
  EXPECT_EQ(v->Respuesta, c.respuesta);
  EXPECT_EQ(v->ResultadoEnvio, c.resultado);
  // The bar ends full on failure as well as on success.
  EXPECT_EQ(v->ProgresoValor(), v->ProgresoMaximo());
}

// A steady 500 gives 4 requests, the first plus three resends; in the next row the third reply
// succeeds, so there are 3. Statuses 404, 400 and 204 are not resent. An empty 200 and a hang both
// leave Respuesta empty, and only ResultadoEnvio tells them apart.
const CasoEstado kEstados[] = {
    {"Status404EndsWithoutResending", {Estado(404, "Not Found")}, 1, "Status 404 Not Found", false},
    {"Status400", {Estado(400, "Bad Request")}, 1, "Status 400 Bad Request", false},
    {"Status204IsNotSuccess", {Estado(204, "No Content")}, 1, "Status 204 No Content", false},
    {"Status500ResentThreeTimes", {Estado(500, "Internal Server Error")}, 4, "Status 500 Internal Server Error", false},
    {"Status500TwiceThenAnswer",
     {Estado(500, "Internal Server Error"), Estado(500, "Internal Server Error"), Json("{\"fecha\":1}")}, 3,
     "{\"fecha\":1}", true},
    {"Empty200WaitsForTheDeadlineAsSuccess", {Json("")}, 1, "", true},
    {"HangTimesOutEmpty", {Cuelga()}, 1, "", false},
};

INSTANTIATE_TEST_SUITE_P(Estados, EstadoNube, ::testing::ValuesIn(kEstados),
                         [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(VentanaNube, TransportFailuresEndEmptyAtTheDeadlineAndAreLogged) {
  sitio.PonMarca("debug.txt");
  struct Caso {
    const char* nombre;
    std::function<void()> prepara;
    const char* error;
  };
  const Caso casos[] = {
      {"refused connection", [&] { FijaRaiz(QStringLiteral("https://localhost:%1").arg(ServidorHttpsPrueba::PuertoCerrado())); }, "Error: 7 "},
      {"untrusted certificate", [&] { PeticionHttp::FijaCAPrueba(QString()); }, "Error: 60 "},
      {"plain http", [&] { FijaRaiz(QStringLiteral("http://localhost:%1").arg(servidor.Puerto())); }, "Error: 1 "},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Without this, the error text of an earlier case could satisfy the check on the log.
    QFile::remove(FicheroLog());
    servidor.recibidas.clear();
    c.prepara();
    const auto v = Ejecuta("OBTENERAUDIT");
    EXPECT_EQ(v->Respuesta, "");
    EXPECT_FALSE(v->ResultadoEnvio);
    EXPECT_TRUE(servidor.recibidas.isEmpty());
    EXPECT_TRUE(Log().contains(c.error)) << Log().toStdString();
    // Each case spoils either the root or the CA, so both are put back before the next one;
    // otherwise a refused connection would hide the certificate failure.
    FijaRaiz(servidor.Raiz());
    PeticionHttp::FijaCAPrueba(ServidorHttpsPrueba::FicheroCA());
  }
}

// The secret travels in the query string of OBTENERTOKEN; the log shows the address with
// both credentials masked, whatever went wrong.
TEST_F(VentanaNube, CredentialsNeverReachTheLog) {
  sitio.PonMarca("debug.txt");
  servidor.Guion("/api/signin/token", {Estado(500, "Internal Server Error")});
  // This run reaches the server and fails by status; the second cannot connect. The log read
  // afterwards covers both ways of reporting a failure.
  Ejecuta("OBTENERTOKEN");
  FijaRaiz(QStringLiteral("https://localhost:%1").arg(ServidorHttpsPrueba::PuertoCerrado()));
  Ejecuta("OBTENERTOKEN");
  const QByteArray log = Log();
  EXPECT_TRUE(log.contains("clientId=***&clientSecret=***&lockId=7")) << log.toStdString();
  // The secret is searched in both encodings because its ñ is two bytes in UTF-8 and one in
  // Latin-1. The fragment "s3cr" also catches the form-encoded secret, where "&" has become %26.
  for (const QByteArray& secreto : {QByteArray("prueba"), QByteArray("s3cr"), kClientSecret.toUtf8(), kClientSecret.toLatin1()})
    EXPECT_FALSE(log.contains(secreto)) << secreto.toStdString();
}

TEST_F(VentanaNube, CommandsOutsideTheTableSendNothing) {
  // NOEXISTE is unknown even with conKeyRefresh true, while KEYREFRESH is refused when the object
  // is built with false. Both must still reach Terminado, or Ejecuta would report a failure.
  for (const auto& [comando, conKeyRefresh] : {std::pair{"NOEXISTE", true}, {"KEYREFRESH", false}}) {
    const auto v = Ejecuta(comando, 1, conKeyRefresh);
    EXPECT_EQ(v->Respuesta, "");
    EXPECT_FALSE(v->ResultadoEnvio);
  }
  EXPECT_TRUE(servidor.recibidas.isEmpty());
}

TEST_F(VentanaNube, DefaultTimeOutIsFifteenSecondsOnTheBar) {
  cm_ApiVyn v;
  v.CargarDatos(QString());  // PRUEBA
  servidor.porDefecto = Json("[]");
  v.FijaIntervalo(20);
  v.AlFrente();
  EXPECT_EQ(v.ProgresoMaximo(), 15);
  ASSERT_TRUE(EsperaHasta([&] { return v.Terminado(); }, 10000));
  // value(0) gives an empty request when none arrived, so the comparison fails instead of reading
  // past the end of the list.
  EXPECT_EQ(servidor.recibidas.value(0).destino, "/api");
}

// Shown modally, the window closes itself when the command ends; a command loaded
// invisible ends the showing at once and still runs to its outcome.
TEST_F(VentanaNube, TheFormClosesWhenTheCommandEndsOrStepsAsideWhenInvisible) {
  servidor.porDefecto = Json("{\"a\":1}");
  cm_ApiVyn visible;
  visible.FijaIntervalo(20);
  visible.CargarDatos("OBTENERAUDIT", QString(), 5, true);
  VentanaApiVyn v1(visible);
  v1.exec();
  EXPECT_TRUE(visible.Terminado());
  EXPECT_EQ(visible.Respuesta, "{\"a\":1}");

  cm_ApiVyn oculto;
  oculto.FijaIntervalo(20);
  oculto.CargarDatos("OBTENERAUDIT", QString(), 5, false);
  VentanaApiVyn v2(oculto);
  // Returns while the command may still be running, so its outcome has to be waited for. The
  // command is declared before its window and therefore outlives it.
  v2.exec();
  EXPECT_FALSE(v2.isVisible());
  ASSERT_TRUE(EsperaHasta([&] { return oculto.Terminado(); }, 10000));
  EXPECT_TRUE(oculto.ResultadoEnvio);
}

}  // namespace
