#include "encoderservice/QuiltaConexion.h"
#include "issuing/CamposTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "shared/Secretos.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/SitioPrueba.h"
#include "tools/servicioquilta/ServicioQuiltaPrueba.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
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
    FijaGeneradorValorCliente({});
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

// A service that knows nothing of the link's helpers: it takes each frame the link sends, up
// to its end byte, and answers with the next of its fixed frames.
class ServicioGrabado final : public QObject {
 public:
  explicit ServicioGrabado(QList<QByteArray> respuestas) : respuestas_(std::move(respuestas)) {
    connect(&servidor_, &QTcpServer::newConnection, this, [this] {
      QTcpSocket* s = servidor_.nextPendingConnection();
      connect(s, &QTcpSocket::readyRead, this, [this, s] {
        pendiente_ += s->readAll();
        for (qsizetype fin = pendiente_.indexOf('\x03'); fin >= 0; fin = pendiente_.indexOf('\x03')) {
          recibidas.append(pendiente_.left(fin + 1));
          pendiente_.remove(0, fin + 1);
          if (!respuestas_.isEmpty()) s->write(respuestas_.takeFirst());
        }
      });
    });
  }
  bool Escucha() { return servidor_.listen(QHostAddress::LocalHost, 0); }
  quint16 Puerto() const { return servidor_.serverPort(); }

  QList<QByteArray> recibidas;

 private:
  QTcpServer servidor_;
  QByteArray pendiente_;
  QList<QByteArray> respuestas_;
};

// The handshake, the connection key and both protected frames against values worked out
// outside this code, so that a mistake shared by the link and our test service shows. The
// server value and the static key hold bytes whose Windows-1252 character is not Latin-1
// (0x80, 0x9F), which the key's hash takes as the low byte of that character. With
// /usr/bin/python3:
//
//   import hashlib,base64
//   srv=b'\x80\x9f\xe9ServidorQuilta01\x00'; cli=b'Kq3vZ9wR1tYb7Lm2Xc5N'
//   st='Clave€Estática-2024'.encode('cp1252')
//   k=hashlib.sha256(bytes(ord(c)&0xFF for c in (srv+cli+st).decode('cp1252'))).digest()
//   x=lambda d: bytes(b^k[i%32] for i,b in enumerate(d))
//   t='<quilta><tarea funcion="quilta" accion="version" orden="2468" descripcion="Recepción" /></quilta>'
//   r=b'<quilta><tarea orden="2468" error="FC:000" registros="1" version="2.4.1" /></quilta>'
//   print(k.hex().upper())
//   for d in (cli, srv, x(t.encode('cp1252')), x(r)): print(base64.b64encode(d).decode())
//
// and the key once more with openssl, the hash input written out by hand:
//
//   printf '\xac\x78\xe9ServidorQuilta01\x00Kq3vZ9wR1tYb7Lm2Xc5NClave\xacEst\xe1tica-2024' | openssl dgst -sha256
//
// K = AFC12645DF74067B395BD24D9B8C5BCD3A71C935C32AF323F7423DA26E92CBFB.
TEST_F(QuiltaConexionTest, FixedVectorExample) {
  const QByteArray cliente = "\x02S3Ezdlo5d1IxdFliN0xtMlhjNU4=\x03";
  const QByteArray servidor = "\x02gJ/pU2Vydmlkb3JRdWlsdGEwMQA=\x03";
  const QByteArray tarea =
      "\x02k7BTLLMAZ0UFL7M//u17q08fqlysRM4BhjdUzhrz6dvOokUssBo7WU8+oD7y4zXvGh67UaZEzgHFdguaTLKvntyiVCyvF28UV2bwH/7vPr1Z"
      "GDpb4QrcHcttTNcH/r+akQ==\x03";
  const QByteArray respuesta =
      "\x02k7BTLLMAZ0UFL7M//u17okgVrFv+CMEXwXofggvguZTd/AQDnE42Swl58j/+6zK+TgOmRv4IwgHXNFjQHfuklZLjFGvrWjdZGXTscbT9LqRW"
      "BagL\x03";
  sitio_.Escribe(QStringLiteral("secrets.xml"),
                 "<Habitalis>\n  <ClaveEstaticaServicio>Clave€Estática-2024</ClaveEstaticaServicio>\n</Habitalis>\n");
  FijaGeneradorValorCliente([] { return QByteArray("Kq3vZ9wR1tYb7Lm2Xc5N"); });
  ServicioGrabado grabado({servidor, respuesta});
  ASSERT_TRUE(grabado.Escucha());

  QuiltaConexion e;
  e.CargarDatos(QStringLiteral("QUILTA_VERSION"),
                QStringLiteral("<quilta><tarea funcion=\"quilta\" accion=\"version\" orden=\"2468\" "
                               "descripcion=\"Recepción\" /></quilta>"),
                QStringLiteral("127.0.0.1"), grabado.Puerto(), 5);
  e.Ejecuta();
  ASSERT_EQ(grabado.recibidas.size(), 2);
  EXPECT_EQ(grabado.recibidas[0], cliente);
  EXPECT_EQ(grabado.recibidas[1], tarea);
  EXPECT_TRUE(e.ResultadoEnvio);
  EXPECT_EQ(e.Respuesta.TipoStr(),
            QStringLiteral("<quilta><tarea orden=\"2468\" error=\"FC:000\" registros=\"1\" version=\"2.4.1\" /></quilta>"));
}

}  // namespace
