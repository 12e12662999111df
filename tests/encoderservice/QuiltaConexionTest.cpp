#include "encoderservice/QuiltaConexion.h"
#include "issuing/CamposTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "shared/Secretos.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/SitioPrueba.h"
#include "tools/servicioquilta/ServicioQuiltaPrueba.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

using Accion = ServicioQuiltaPrueba::Accion;
using Regla = ServicioQuiltaPrueba::Regla;

const QString kTareaHuesped = QStringLiteral(
    "<quilta><tarea funcion=\"tarjeta\" accion=\"uso\" orden=\"1211\"/><cabecera refid=\"TWS1\"/></quilta>");

// A site folder (for the installation secrets) and a service on loopback with the static
// key the link will use for the dialect.
class QuiltaConexionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReiniciaAjustes();
    LimpiaParametros();
    Ajustes().CoreGrabNom = QStringLiteral("TWS1");
    FijaVersion(0);
  }
  void TearDown() override {
    ReiniciaAjustes();
    LimpiaParametros();
  }
  // The oldest generation takes the static key from the secrets; the newer ones from a
  // table that this test has no database for, which gives an empty key on both sides.
  void FijaVersion(int version) {
    Ajustes().VersionQTL = static_cast<qint16>(version);
    servicio_ = std::make_unique<ServicioQuiltaPrueba>(
        version == 0 ? Secreto(QStringLiteral("ClaveEstaticaServicio")).toLatin1() : QByteArray());
    ASSERT_TRUE(servicio_->Escucha());
  }
  // One exchange against the service with a time-out in seconds.
  QuiltaConexion& Envia(const QString& nombre, const QString& texto, int segundos = 2) {
    enlace_ = std::make_unique<QuiltaConexion>();
    enlace_->CargarDatos(nombre, texto, QStringLiteral("127.0.0.1"), servicio_->Puerto(), segundos);
    reloj_.start();
    enlace_->Ejecuta();
    return *enlace_;
  }
  ServicioQuiltaPrueba& Servicio() { return *servicio_; }
  qint64 Transcurrido() const { return reloj_.elapsed(); }

  SitioPrueba sitio_;
  std::unique_ptr<ServicioQuiltaPrueba> servicio_;
  std::unique_ptr<QuiltaConexion> enlace_;
  QElapsedTimer reloj_;
};

TEST_F(QuiltaConexionTest, ConnectionTestInBothDialects) {
  struct Caso {
    int version;
    const char* tarea;
    const char* respuesta;
  } casos[] = {
      {0,
       "<quilta><tarea funcion=\"empresa\" accion=\"get\" orden=\"7327\"><cabecera empresa=\"\" "
       "descripcion=\"\"></cabecera></tarea></quilta>",
       "<quilta><tarea orden=\"7327\" error=\"FC:000\" registros=\"1\" /></quilta>"},
      {2, "<quilta><task company=\"EMP001\" function=\"test\" action=\"basic\" order=\"7327\" /></quilta>",
       "<quilta><task order=\"7327\" error=\"FC:000\" nrecords=\"1\" /></quilta>"},
  };
  for (const Caso& c : casos) {
    FijaVersion(c.version);
    QuiltaConexion& e = Envia(QString(), QString());
    EXPECT_TRUE(e.ResultadoEnvio) << c.version;
    EXPECT_EQ(e.NombreTarea(), u"PRUEBA");
    ASSERT_EQ(Servicio().Tareas().size(), 1);
    EXPECT_EQ(Servicio().Tareas()[0], QLatin1String(c.tarea));
    EXPECT_EQ(e.Respuesta.TipoStr(), QLatin1String(c.respuesta));
    // The peer saw the handshake the link made: 20 client characters of the generator.
    EXPECT_EQ(Servicio().Registros()[0].valorCliente.size(), 20);
  }
}

// FC:075 on a card task: the format sequence runs (its first step is final) and the task
// goes once more.
TEST_F(QuiltaConexionTest, RecordingErrorFormatsTheCardAndResendsOnce) {
  Regla r;
  r.contiene = QStringLiteral("accion=\"uso\"");
  r.accion.respuesta = QStringLiteral("<quilta><tarea error=\"FC:075\" registros=\"0\"/></quilta>");
  r.veces = 1;
  Servicio().AnadeRegla(r);
  QuiltaConexion& e = Envia(QStringLiteral("HUESPED"), kTareaHuesped);
  EXPECT_TRUE(e.ResultadoEnvio);
  const QStringList tareas = Servicio().Tareas();
  ASSERT_EQ(tareas.size(), 3);
  EXPECT_EQ(tareas[0], kTareaHuesped);
  EXPECT_EQ(tareas[1], QStringLiteral("<quilta><tarea funcion=\"tarjeta\" accion=\"quilta\" orden=\"1211\" "
                                      "/><cabecera refid=\"TWS1\" /></quilta>"));
  EXPECT_EQ(tareas[2], kTareaHuesped);
  // Every message has a connection and a key of its own.
  EXPECT_EQ(Servicio().Conexiones(), 3);
  EXPECT_NE(Servicio().Registros()[0].clave, Servicio().Registros()[2].clave);
}

// With "file:" in a card field the output is not a card: no format sequence.
TEST_F(QuiltaConexionTest, RecordingErrorOfAFileTaskIsAFailure) {
  Regla r;
  r.accion.respuesta = QStringLiteral("<quilta><tarea error=\"FC:006\"/></quilta>");
  Servicio().AnadeRegla(r);
  CamposTarjeta[3] = QStringLiteral("file:");
  QuiltaConexion& e = Envia(QStringLiteral("HUESPED"), kTareaHuesped);
  EXPECT_FALSE(e.ResultadoEnvio);
  EXPECT_EQ(Servicio().Tareas().size(), 1);
  EXPECT_EQ(e.Respuesta.TipoStr(), r.accion.respuesta);
}

// Replies the link must survive: each ends the exchange as a failure with an empty reply.
// One row a CTest entry, so that their one-second waits run side by side.
struct RespuestaRota {
  const char* nombre;
  std::function<void(Accion&)> fija;
  bool tareaRecibida;
};

class RespuestasRotas : public QuiltaConexionTest, public ::testing::WithParamInterface<RespuestaRota> {};

TEST_P(RespuestasRotas, FailTheExchange) {
  const RespuestaRota& c = GetParam();
  FijaVersion(2);
  Regla r;
  c.fija(r.accion);
  Servicio().AnadeRegla(r);
  QuiltaConexion& e = Envia(QStringLiteral("LEE_TARJETA"), QStringLiteral("<quilta/>"), 1);
  EXPECT_FALSE(e.ResultadoEnvio);
  EXPECT_TRUE(e.Respuesta.TipoStr().isEmpty());
  EXPECT_EQ(!Servicio().Tareas().isEmpty(), c.tareaRecibida);
  EXPECT_LT(Transcurrido(), 3500);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, RespuestasRotas,
    ::testing::Values(
        RespuestaRota{"ServerValueOf19Bytes", [](Accion& a) { a.valorServidor = QByteArray(19, 'a'); }, false},
        RespuestaRota{"ServerValueOf21Bytes", [](Accion& a) { a.valorServidor = QByteArray(21, 'a'); }, false},
        RespuestaRota{"NoHandshakeAnswer", [](Accion& a) { a.silencioSaludo = true; }, false},
        RespuestaRota{"NoEndByte", [](Accion& a) { a.sinETX = true; }, true},
        RespuestaRota{"PayloadNotBase64", [](Accion& a) { a.noBase64 = true; }, true},
        RespuestaRota{"ClosedInsteadOfAReply",
                      [](Accion& a) {
                        a.cierraAntes = true;
                        a.respuesta = QStringLiteral("x");
                      },
                      true},
        RespuestaRota{"ReplyBeyondTheCap",
                      [](Accion& a) { a.respuesta = QString(QuiltaConexion::MaxRespuesta, u'x'); }, true}),
    [](const ::testing::TestParamInfo<RespuestaRota>& info) { return std::string(info.param.nombre); });

TEST_F(QuiltaConexionTest, ChunkedDelayedReplyIsJoined) {
  Regla r;
  r.accion.trozo = 7;
  r.accion.retrasoMs = 15;
  Servicio().AnadeRegla(r);
  QuiltaConexion& e = Envia(QStringLiteral("HUESPED"), kTareaHuesped);
  EXPECT_TRUE(e.ResultadoEnvio);
  EXPECT_EQ(e.Respuesta.TipoStr(), ServicioQuiltaPrueba::RespuestaPorDefecto(kTareaHuesped));
}

// A service that closes the connection right after its reply (in pieces or whole): the
// bytes that came before the close are the reply, and the close ends the wait.
TEST_F(QuiltaConexionTest, ReplyFollowedByACloseIsTaken) {
  for (const int trozo : {0, 7}) {
    SCOPED_TRACE(trozo);
    Regla r;
    r.accion.cierraTras = true;
    r.accion.trozo = trozo;
    r.accion.retrasoMs = trozo > 0 ? 15 : 0;
    Servicio().AnadeRegla(r);
    QuiltaConexion& e = Envia(QStringLiteral("HUESPED"), kTareaHuesped);
    EXPECT_TRUE(e.ResultadoEnvio);
    EXPECT_EQ(e.Respuesta.TipoStr(), ServicioQuiltaPrueba::RespuestaPorDefecto(kTareaHuesped));
    FijaVersion(0);
  }
}

// Cancel while the service keeps silent: the exchange unwinds at once, fails, and the
// reply is empty.
TEST_F(QuiltaConexionTest, CancelDuringTheWaitEndsTheExchange) {
  Regla r;
  r.accion.silencio = true;
  Servicio().AnadeRegla(r);
  enlace_ = std::make_unique<QuiltaConexion>();
  enlace_->CargarDatos(QStringLiteral("HUESPED"), kTareaHuesped, QStringLiteral("127.0.0.1"), Servicio().Puerto(), 30);
  QTimer::singleShot(1300, [this] { enlace_->Cancela(); });
  reloj_.start();
  enlace_->Ejecuta();
  EXPECT_FALSE(enlace_->ResultadoEnvio);
  EXPECT_TRUE(enlace_->Respuesta.TipoStr().isEmpty());
  EXPECT_LT(Transcurrido(), 5000);
  EXPECT_EQ(Servicio().Tareas().size(), 1);
}

TEST_F(QuiltaConexionTest, NoListenerOrUnusableSettingsFail) {
  struct Caso {
    const char* nombre;
    qint64 puerto;
    qint64 segundos;
  } casos[] = {{"nothing listens", PuertoLibre(), 2},
               {"port above 65535", 70000, 2},
               {"negative port", -5, 2},
               {"negative time-out", 0, -1},
               {"time-out too long", 0, 1LL << 40}};
  for (const Caso& c : casos) {
    QuiltaConexion e;
    e.CargarDatos(QStringLiteral("PRUEBA"), QString(), QStringLiteral("127.0.0.1"),
                  c.puerto ? c.puerto : Servicio().Puerto(), c.segundos);
    reloj_.start();
    e.Ejecuta();
    EXPECT_FALSE(e.ResultadoEnvio) << c.nombre;
    EXPECT_TRUE(e.Respuesta.TipoStr().isEmpty()) << c.nombre;
    EXPECT_LT(Transcurrido(), 3000) << c.nombre;
  }
  EXPECT_EQ(Servicio().Conexiones(), 0);
}

// Which replies count as success for which task names.
TEST_F(QuiltaConexionTest, SuccessTestByTaskName) {
  struct Caso {
    const char* nombre;
    const char* respuesta;
    bool exito;
  } casos[] = {
      {"CONSULTAR_BATERIAS", "<quilta><task error=\"FC:000\" nrecords=\"1\"/></quilta>", false},
      {"QUILTA_VERSION", "<quilta><task error=\"FC:000\" nrecords=\"1\"/></quilta>", true},
      {"NUEVO_GRAB_T", "<quilta><task error=\"FC:000\" nrecords=\"2\"/></quilta>", false},
      {"GRABA_EMPRESA", "<quilta><tarea error=\"FC:000\"  registros=\"1\"/></quilta>", false},
  };
  for (const Caso& c : casos) {
    FijaVersion(2);
    Regla r;
    r.accion.respuesta = QLatin1String(c.respuesta);
    Servicio().AnadeRegla(r);
    QuiltaConexion& e = Envia(QLatin1String(c.nombre), QStringLiteral("<quilta/>"), 1);
    EXPECT_EQ(e.ResultadoEnvio, c.exito) << c.nombre;
    EXPECT_EQ(e.Respuesta.TipoStr(), QLatin1String(c.respuesta)) << c.nombre;
  }
}

}  // namespace
