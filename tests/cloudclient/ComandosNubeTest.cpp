/*
 * Runs a table of cloud commands against a local HTTPS server and compares the request received
 * with the one expected. The same table drives the single-command window cm_ApiVyn, one test per
 * row, and one batch through cm_ApiVyn2, so a new row is checked in both. The tests at the end
 * need no server: they check how credentials are masked in text, which commands prepare nothing
 * and which text numbers a command gives.
 */
#include "cloudclient/ComandosNube.h"
#include "cloudclient/cm_ApiVyn.h"
#include "cloudclient/cm_ApiVyn2.h"
#include "platform/Espera.h"
#include "tests/cloudclient/SitioNube.h"

#include <memory>

namespace {

// The encoded space shows that the caller's text travels untouched: decoding it or encoding it
// again would change the bytes that the server receives and fail the comparison.
constexpr char kCadena[] = "lockId=7&nota=a%20b";

// The method also decides where the parameters are expected: in the query for GET, in the body for
// the others.
struct CasoComando {
  const char* comando;
  const char* metodo;
  const char* ruta;         // as the server sees it
  const char* credenciales; // "usuario", "cliente", "vendedor" or "" (none, nothing sent)
};

// The row order is the order in which the batch is loaded and then checked. Each command name
// doubles as a test name, so it must be unique and hold only letters, digits and underscores.
const CasoComando kComandos[] = {
    {"PRUEBA", "GET", "/api", ""},
    {"CREARUSU", "POST", "/api/user/register", "usuario"},
    {"CAMBIARPWD", "POST", "/api/user/resetPassword", "usuario"},
    {"OBTENERTOKEN", "GET", "/api/signin/token", "usuario"},
    {"OBTENERPASSCODE", "GET", "/api/password", "cliente"},
    {"BORRARPASSCODE", "DELETE", "/api/password", "cliente"},
    {"ENVIAREKEY", "PUT", "/api/key/send", "cliente"},
    {"BORRAREKEY", "DELETE", "/api/key/delete", "cliente"},
    {"OBTENERAUDIT", "GET", "/api/lock/history", "cliente"},
    {"OBTENERFECHACERRADURA", "GET", "/api/lock/date", "cliente"},
    {"ACTUALIZARFECHACERRADURA", "PUT", "/api/lock/date", "cliente"},
    {"OBTENERBATERIACERRADURA", "GET", "/api/lock/battery", "cliente"},
    {"APERTURAREMOTA", "PUT", "/api/lock/unlock", "cliente"},
    {"GATEWAYCERRADURAS", "GET", "/api/gateway/locks", "cliente"},
    {"ENVIARTARJETA", "POST", "/api/card/add", "cliente"},
    {"ENVIARTARJETA_ALT", "GET", "/vendedor/v3/identityCard/add", "vendedor"},
    {"OBTENERBATERIACERRADURA_ALT", "GET", "/vendedor/v3/lock/queryElectricQuantity", "vendedor"},
    {"BORRARTARJETA", "DELETE", "/api/card/delete", "cliente"},
    {"KEYREFRESH", "GET", "/api/key/refresh", "cliente"},
};

class ComandoNube : public PruebaNube, public ::testing::WithParamInterface<CasoComando> {
 protected:
  // Credentials come first, then the caller's text: a "cliente" row expects kCliente followed by
  // "&lockId=7&nota=a%20b". A row without credentials expects nothing at all, although the command
  // is still loaded with kCadena.
  QByteArray Parametros(const CasoComando& c) const {
    const std::string cred = c.credenciales;
    if (cred.empty()) return {};
    const QByteArray credenciales = cred == "usuario" ? kUsuario : cred == "cliente" ? kCliente : kVendedor;
    return credenciales + '&' + kCadena;
  }
};

// What each command sends over HTTPS: method, address, query or body, and the headers of
// its method; the answer comes back as the window's outcome.
TEST_P(ComandoNube, SendsItsRequestAndTakesTheAnswer) {
  const CasoComando& c = GetParam();
  servidor.porDefecto = Json(R"({"ok":true,"n":[1,2]})");
  cm_ApiVyn v(true);
  v.FijaIntervalo(20);
  v.CargarDatos(c.comando, kCadena, 5);
  v.AlFrente();
  ASSERT_TRUE(EsperaHasta([&] { return v.Terminado(); }, 10000));
  EXPECT_TRUE(v.ResultadoEnvio);
  EXPECT_EQ(v.Respuesta, R"({"ok":true,"n":[1,2]})");

  // One command must make exactly one request, so a silent repeat fails here. The assertion also
  // guards the call to first() on the list.
  ASSERT_EQ(servidor.recibidas.size(), 1);
  const auto& r = servidor.recibidas.first();
  EXPECT_EQ(r.metodo, c.metodo);
  EXPECT_EQ(r.Ruta(), c.ruta);
  EXPECT_EQ(r.cabeceras.value("accept"), "application/json");
  // A client that sends Expect may wait for an interim 100 answer, which the test server does not
  // give.
  EXPECT_FALSE(r.cabeceras.contains("expect"));
  const QByteArray parametros = Parametros(c);
  if (std::string(c.metodo) == "GET") {
    // Without parameters the target must be the bare path, with no trailing question mark: PRUEBA
    // arrives as "/api".
    EXPECT_EQ(r.destino, parametros.isEmpty() ? QByteArray(c.ruta) : c.ruta + QByteArray("?") + parametros);
    EXPECT_TRUE(r.cuerpo.isEmpty());
    EXPECT_FALSE(r.cabeceras.contains("content-type"));
  } else {
    EXPECT_EQ(r.destino, c.ruta);
    EXPECT_EQ(r.cuerpo, parametros);
    EXPECT_EQ(r.cabeceras.value("content-type"), "application/x-www-form-urlencoded");
  }
}

INSTANTIATE_TEST_SUITE_P(Tabla, ComandoNube, ::testing::ValuesIn(kComandos),
                         [](const auto& info) { return std::string(info.param.comando); });

// The same table through the batch window: each request object comes back in load order
// with its address and the answer parsed. The batch addresses PRUEBA to the root itself,
// and knows no KEYREFRESH.
TEST_F(PruebaNube, EveryCommandThroughTheBatchComesBackParsedInLoadOrder) {
  servidor.porDefecto = Json(R"({"ok":true,"n":[1,2]})");
  cm_ApiVyn2 lote;
  int cargados = 0;
  for (const CasoComando& c : kComandos) {
    if (std::string(c.comando) == "KEYREFRESH") continue;
    // OBTENERAUDIT is loaded with an empty text to cover the case where only the credentials make
    // up the query.
    lote.CargarDatos(c.comando, std::string(c.comando) == "OBTENERAUDIT" ? QString() : QString(kCadena), 5);
    ++cargados;
  }
  // With 18 commands loaded, Indice is 19 and IndiceReal, the last position in use, is 17.
  EXPECT_EQ(lote.Indice, cargados + 1);
  EXPECT_EQ(lote.IndiceReal, cargados - 1);
  lote.EnviarComandos();
  // Nothing waits between the two calls, so EnviarComandos has to return with its requests already
  // ended.
  ASSERT_EQ(lote.ResulRequests.size(), cargados);
  int i = 0;
  for (const CasoComando& c : kComandos) {
    // This skip must match the one in the loading loop, since i counts loaded requests and not
    // table rows.
    if (std::string(c.comando) == "KEYREFRESH") continue;
    const auto& r = lote.ResulRequests[i];
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Comando, c.comando);
    EXPECT_EQ(r->Metodo, c.metodo);
    EXPECT_TRUE(r->Finalizado()) << c.comando << ' ' << r->Respuesta().toStdString();
    EXPECT_FALSE(r->Funcionando());
    EXPECT_EQ(r->Status, 200);
    EXPECT_EQ(r->RespuestaJNode->JSON(), R"({"ok":true,"n":[1,2]})");
    EXPECT_EQ(r->RespuestaJNode->Value(QStringLiteral("ok")), QVariant(true));
    const QString raiz = servidor.Raiz();
    if (std::string(c.comando) == "PRUEBA") {
      EXPECT_EQ(r->URLApi, raiz);
    } else if (std::string(c.comando) == "OBTENERAUDIT") {
      // The separator after the credentials stays even though the caller's text is empty.
      EXPECT_EQ(r->URLApi, raiz + "/api/lock/history?" + kCliente + "&");
      EXPECT_TRUE(r->Params.isEmpty());
    } else if (std::string(c.metodo) == "GET") {
      // Just the start of the query is compared here; the single-command test compares the
      // parameters in full.
      EXPECT_TRUE(r->URLApi.startsWith(raiz + c.ruta + "?clientId="));
      EXPECT_TRUE(r->Params.isEmpty());
    } else {
      EXPECT_EQ(r->URLApi, raiz + c.ruta);
      EXPECT_TRUE(r->Params.startsWith("clientId="));
    }
    ++i;
  }
}

TEST(CredencialesNube, LogLinesShowNeitherIdNorSecret) {
  // A masked value runs up to the next "&". The encoded "%26" belongs to the secret and disappears
  // with it, while lockId stays readable.
  EXPECT_EQ(OcultaCredenciales("https://h/api/signin/token?clientId=abc&clientSecret=x%26y&lockId=3"),
            "https://h/api/signin/token?clientId=***&clientSecret=***&lockId=3");
  // Names match in either case and keep the case they came in. A space ends a value too, so the
  // second pair is still found.
  EXPECT_EQ(OcultaCredenciales("CLIENTSECRET=zz clientid=1"), "CLIENTSECRET=*** clientid=***");
}

TEST(TablaNube, UnknownCommandsAndTheLibraryKeyRefreshPrepareNothing) {
  const AjustesNube a;
  // Names are case-sensitive, so "prueba" counts as unknown. KEYREFRESH is refused here because
  // the flag is false.
  for (const auto& [comando, conKeyRefresh] : {std::pair{"prueba", true}, {"OTRO", true}, {"KEYREFRESH", false}}) {
    const ComandoPreparado p = PreparaComandoNube(comando, "x=1", a, conKeyRefresh);
    EXPECT_TRUE(p.metodo.isEmpty() && p.endpoint.isEmpty() && p.parametros.isEmpty()) << comando;
  }
}

TEST(TablaNube, LabelTextsFollowTheFirstMatchingRow) {
  struct Caso {
    const char* comando;
    bool conKeyRefresh;
    TextosComando textos;
  };
  // KEYREFRESH appears twice because the flag changes its result: {2209, 0} with it and {2187, 0}
  // without it, the same pair that the unknown OTRO gets.
  const Caso casos[] = {
      {"PRUEBA", true, {2197, 0}},          {"OBTENERTOKEN", true, {2209, 0}},
      {"OBTENERBATERIACERRADURA_ALT", true, {2209, 0}}, {"KEYREFRESH", true, {2209, 0}},
      {"KEYREFRESH", false, {2187, 0}},     {"ACTUALIZARFECHACERRADURA", true, {2226, 0}},
      {"APERTURAREMOTA", true, {2354, 0}},  {"ENVIAREKEY", true, {2350, 2187}},
      {"OBTENERPASSCODE", true, {2348, 2187}}, {"BORRAREKEY", true, {2350, 105}},
      {"BORRARPASSCODE", true, {2348, 105}}, {"ENVIARTARJETA_ALT", true, {2355, 2187}},
      {"BORRARTARJETA", true, {2355, 105}}, {"CREARUSU", true, {2187, 0}}, {"OTRO", true, {2187, 0}},
  };
  for (const Caso& c : casos) {
    const TextosComando t = NumerosTextoComandoNube(c.comando, c.conKeyRefresh);
    EXPECT_TRUE(t == c.textos) << c.comando << " -> " << t.a << ':' << t.b;
  }
}

}  // namespace
