/*
 * Drives one LlamadorAPI request from Empezar to its Terminado signal and checks the flags,
 * status, text and times it leaves. A table covers the answers of a local HTTPS server, from valid
 * JSON to HTTP errors, unreadable bodies and an oversized one; single tests cover a closed port, a
 * restart and a missing method. In the table's failed rows Funcionando stays true beside Erroneo,
 * so it cannot be read as "still in progress".
 */
#include "cloudclient/LlamadorAPI.h"
#include "cloudclient/PeticionHttp.h"
#include "cloudclient/cm_ApiVyn2.h"
#include "platform/Espera.h"
#include "shared/Reloj.h"
#include "tests/cloudclient/SitioNube.h"

#include <cstring>

namespace {

class LlamadorNube : public PruebaNube {
 protected:
  // One attempt to its end (finished or failed).
  void Espera(LlamadorAPI& r) {
    // The connection is made after Empezar has returned, so Terminado must come later from the
    // event loop; one emitted inside Empezar would be missed and the wait would run out. The slot
    // refers to a local variable and must be disconnected before returning.
    bool terminado = false;
    const auto c = QObject::connect(&r, &LlamadorAPI::Terminado, [&] { terminado = true; });
    EXPECT_TRUE(EsperaHasta([&] { return terminado; }, 10000));
    QObject::disconnect(c);
  }
};

struct CasoLlamador {
  const char* nombre;
  ServidorHttpsPrueba::Respuesta respuesta;
  bool funcionando, finalizado, erroneo;
  int status;
  const char* respuestaTexto;  // prefix
};

class FlagsLlamador : public LlamadorNube, public ::testing::WithParamInterface<CasoLlamador> {};

TEST_P(FlagsLlamador, AnswerSetsFlagsStatusAndText) {
  const CasoLlamador& c = GetParam();
  servidor.porDefecto = c.respuesta;
  LlamadorAPI r;
  EXPECT_FALSE(r.Funcionando() || r.Finalizado() || r.Erroneo());
  r.URLApi = servidor.Raiz() + "/api/lock/date";
  r.Metodo = "GET";
  r.Empezar(4);
  EXPECT_TRUE(r.Funcionando());
  Espera(r);
  EXPECT_EQ(r.Contador, 4);
  EXPECT_EQ(r.Funcionando(), c.funcionando);
  EXPECT_EQ(r.Finalizado(), c.finalizado);
  EXPECT_EQ(r.Erroneo(), c.erroneo);
  EXPECT_EQ(r.Status, c.status);
  EXPECT_EQ(r.Respuesta().left(int(strlen(c.respuestaTexto))), c.respuestaTexto) << r.Respuesta().toStdString();
  // An empty prefix matches every text, so rows that expect no text need this separate check.
  if (!*c.respuestaTexto) {
    EXPECT_TRUE(r.Respuesta().isEmpty());
  }
  // Only a finished request has an end time; a failed one leaves it invalid.
  EXPECT_EQ(r.HoraAcabado().isValid(), c.finalizado);
}

// A body that cannot be parsed still shows status 200, since the HTTP exchange itself succeeded.
// The oversized body is the bound plus its two brackets, 2 bytes too many, and leaves status 0.
const CasoLlamador kLlamadas[] = {
    {"JsonFinishes", Json("{\"a\":[1]}"), false, true, false, 200, "{\"a\":[1]}"},
    {"Status204Fails", Estado(204, "No Content"), true, false, true, 204, ""},
    {"Status500Fails", Estado(500, "Internal Server Error"), true, false, true, 500, ""},
    // A parse failure inside the answer's handler fails the request with the error's text.
    {"EmptyBodyFailsTheParse", Json(""), true, false, true, 200, "Error: 5 "},
    {"NonJsonFailsTheParse", Json("<html>"), true, false, true, 200, "Error: 5 "},
    {"TooDeepFailsTheParse", Json(QByteArray(5000, '[') + QByteArray(5000, ']')), true, false, true, 200, "Error: 5 "},
    {"HugeNumberFailsTheParse", Json("[1e999]"), true, false, true, 200, "Error: 6 "},
    // An answer past the size bound is refused by the transport; nothing is kept.
    {"AnswerPastTheSizeBoundFails", Json('[' + QByteArray(PeticionHttp::RespuestaMaxima, ' ') + ']'), true, false, true, 0,
     "Error: 23 "},
};

INSTANTIATE_TEST_SUITE_P(Respuestas, FlagsLlamador, ::testing::ValuesIn(kLlamadas),
                         [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(LlamadorNube, TransportErrorLeavesItRunningAndFailed) {
  LlamadorAPI r;
  r.URLApi = QStringLiteral("https://localhost:%1/api").arg(ServidorHttpsPrueba::PuertoCerrado());
  r.Metodo = "GET";
  r.Empezar(0);
  Espera(r);
  // A failed connection leaves the same flags as a bad answer; status 0 and the error text tell
  // them apart.
  EXPECT_TRUE(r.Funcionando());
  EXPECT_TRUE(r.Erroneo());
  EXPECT_FALSE(r.Finalizado());
  EXPECT_EQ(r.Status, 0);
  EXPECT_TRUE(r.Respuesta().startsWith("Error: 7 ")) << r.Respuesta().toStdString();
}

TEST_F(LlamadorNube, DeleteCarriesBothHeadersAndItsBodyAndARestartKeepsTheFirstStart) {
  servidor.porDefecto = Estado(500, "Internal Server Error");
  LlamadorAPI r;
  r.URLApi = servidor.Raiz() + "/api/card/delete";
  r.Metodo = "DELETE";
  r.Params = "clientId=x&cardId=9";
  // A fixed clock makes the times exact. The first attempt starts at 10:00 and fails with 500; the
  // second runs at 10:05 and succeeds. The start must remain 10:00 and the end be 10:05.
  FijaReloj([] { return QDateTime(QDate(2026, 3, 1), QTime(10, 0)); });
  r.Empezar(0);
  Espera(r);
  FijaReloj([] { return QDateTime(QDate(2026, 3, 1), QTime(10, 5)); });
  servidor.porDefecto = Json("[]");
  r.Empezar(0);
  Espera(r);
  // Restored before the checks, because a failing ASSERT leaves the test at once and would pass
  // the fixed clock on to later tests.
  RestauraReloj();
  EXPECT_EQ(r.HoraIniciado(), QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
  EXPECT_EQ(r.HoraAcabado(), QDateTime(QDate(2026, 3, 1), QTime(10, 5)));
  EXPECT_TRUE(r.Finalizado());
  ASSERT_EQ(servidor.recibidas.size(), 2);
  // Both attempts must arrive alike, so a restart may not consume the parameters or lose a header.
  for (const auto& q : servidor.recibidas) {
    EXPECT_EQ(q.metodo, "DELETE");
    EXPECT_EQ(q.cuerpo, "clientId=x&cardId=9");
    EXPECT_EQ(q.cabeceras.value("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(q.cabeceras.value("accept"), "application/json");
  }
}

TEST_F(LlamadorNube, NoMethodFailsWithoutSending) {
  LlamadorAPI r;
  r.URLApi = servidor.Raiz() + "/api";
  // Metodo is left empty. The failure still arrives through Terminado, like the others, and the
  // server's empty list proves that nothing was sent.
  r.Empezar(0);
  Espera(r);
  EXPECT_TRUE(r.Erroneo());
  EXPECT_TRUE(r.Respuesta().startsWith("Error: 5 "));
  EXPECT_TRUE(servidor.recibidas.isEmpty());
}

}  // namespace
