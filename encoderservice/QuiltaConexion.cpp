/*
 * Drives the exchange on the caller's thread: each wait spins a local event loop, so the socket,
 * the window and Cancel stay live while Ejecuta blocks. CargarDatos has to set task, address and
 * limits before Ejecuta, which lets Conecta open a connection and derive its key and then sends
 * the task through Mensaje. A card task refused with one of two error codes passes through
 * SecuenciaFormato and goes out a second time. Link failures are not thrown: Falla stores a reason
 * in motivo_, a later one replacing the earlier, and Ejecuta logs the one that remains.
 */
#include "encoderservice/QuiltaConexion.h"

#include "encoderservice/TareaQuilta.h"
#include "issuing/CamposTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgTablas.h"
#include "lockdb/ConsultasTarjeta.h"
#include "shared/Ansi.h"
#include "shared/Base64.h"
#include "shared/CSHA256.h"
#include "shared/Generales.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Secretos.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;
// Length in bytes of both handshake values: the client value drawn in the constructor and the
// service value that Conecta checks.
constexpr int LongitudValor = 20;
constexpr int PasoEspera = 10;  // ms: how soon a wait sees new bytes, a close or Cancel
// Ejecuta accepts 30 seconds more than this, because CargarDatos may already have added 30 to a
// time-out at the limit.
constexpr qint64 MaxSegundos = 32767;

const QString kPrueba = QStringLiteral("PRUEBA");

// The order number 7327 in both dialects is what PruebaExito looks for in the echoed reply, so the
// two places must change together.
QString TextoPrueba() {
  if (Ajustes().VersionQTL == 2)
    return QStringLiteral("<quilta><task company=\"EMP001\" function=\"test\" action=\"basic\" order=\"7327\" /></quilta>");
  return QStringLiteral(
      "<quilta><tarea funcion=\"empresa\" accion=\"get\" orden=\"7327\"><cabecera empresa=\"\" "
      "descripcion=\"\"></cabecera></tarea></quilta>");
}

// A number of the settings row; anything that is not a whole number reads as 0, which the
// exchange then refuses as out of range.
qint64 NumeroCfg(const char* columna) {
  try {
    bool ok = false;
    const qint64 n = Lee_CFG(QLatin1String(columna)).toString().trimmed().toLongLong(&ok);
    return ok ? n : 0;
  } catch (const RtError& e) {
    GrabaError(QStringLiteral("QuiltaConexion.CargarDatos"), e);
    return 0;
  }
}

// The company's static key: the hex text of claveestatica in the service's company table
// of the newer generations, a setting of the installation secrets for the oldest one.
QByteArray ClaveEstatica() {
  // Blank text, or text that does not parse as hex, ends as an empty array and not as an
  // exception, so building a link never fails here.
  QString hex;
  switch (Ajustes().VersionQTL) {
    case 2:
      hex = BuscaValor(QStringLiteral("qtv2_tblempresas"), QStringLiteral("empresa"), QStringLiteral("EMP001"),
                       QStringLiteral("claveestatica"))
                .toString();
      break;
    case 1:
      hex = BuscaValor(QStringLiteral("qt2tblempresas"), QStringLiteral("refid"), QStringLiteral("EMP001"),
                       QStringLiteral("claveestatica"))
                .toString();
      break;
    default:
      try {
        // This setting is used as the plain bytes of its text; only the two table values are hex
        // and get decoded.
        return AnsiDeTexto(Secreto(QStringLiteral("ClaveEstaticaServicio")));
      } catch (const RtError& e) {
        GrabaError(QStringLiteral("QuiltaConexion_Load"), e);
        return {};
      }
  }
  hex = hex.trimmed();
  if (hex.isEmpty()) return {};
  try {
    CadenaHex c;
    c.TipoHex(hex);
    return c.TabByte();
  } catch (const RtError&) {
    return {};
  }
}

// A function-local static is built on first use, so the generator can be set from other static
// initialisers without depending on their order.
std::function<QByteArray()>& GeneradorValorCliente() {
  static std::function<QByteArray()> generador;
  return generador;
}

// The key repeats over the data: with a 32-byte key, byte 32 meets clave[0] again. Applying it
// twice gives the input back, so sending and receiving share it. The key must not be empty when
// there is data, since the index is taken modulo its size; Conecta guarantees that by insisting on
// 32 bytes.
QByteArray Xor(const QByteArray& datos, const QByteArray& clave) {
  QByteArray r = datos;
  for (qsizetype i = 0; i < r.size(); ++i) r[i] = static_cast<char>(r[i] ^ clave[i % clave.size()]);
  return r;
}

// Compares whole names, case included; it is not a substring search like the contains calls used
// beside it.
bool Contiene(const QString& nombre, std::initializer_list<const char*> nombres) {
  for (const char* n : nombres)
    if (nombre == QLatin1String(n)) return true;
  return false;
}

// Tasks that work on a card. Membership has two effects: the reply is tested for success, and
// Ejecuta may format the card and send the task again.
const char* const kNombresTarjeta[] = {"MAESTRA", "HUESPED", "CONSULTA", "APERTURA", "INSTALACION",
                                       "RESET", "RESET_VIEJA", "INICIALIZADORA", "HORARIA",
                                       "SECUENCIAS_CARD", "TARJETAS_CALIBRAR", "SEGURIDAD_MASTER",
                                       "SEGURIDAD_HUESPED"};

bool EsTareaTarjeta(const QString& nombre) {
  for (const char* n : kNombresTarjeta)
    if (nombre == QLatin1String(n)) return true;
  return false;
}

// Matches literal text, so the two attributes must be adjacent and in this order. The code FC:000
// with any count other than 1 is not a success. Either dialect's count attribute is accepted,
// whatever VersionQTL says.
bool ExitoFC000(const QString& respuesta) {
  return respuesta.contains(QLatin1String("error=\"FC:000\" nrecords=\"1\"")) ||
         respuesta.contains(QLatin1String("error=\"FC:000\" registros=\"1\""));
}

// What a whole reply that is no success says, in words for the error log (never the reply
// itself, which may carry card data or keys).
QString MotivoRespuesta(const QString& respuesta) {
  // The error attribute is tried first because it is the most precise answer; a code for which
  // TextoErrorQuilta has no text is quoted as it came.
  const QString error = ObtenerAtributoXML(respuesta, QStringLiteral("error"));
  if (!error.isEmpty()) {
    const QString nombre = TextoErrorQuilta(error).trimmed();
    if (!nombre.isEmpty()) return QStringLiteral("the service answered ") + nombre;
    return QStringLiteral("the service answered error=\"") + error + QStringLiteral("\" without the one record of a success");
  }
  // A reply XOR-ed with another key than ours reads as noise.
  if (!respuesta.contains(QLatin1String("<quilta")))
    return QStringLiteral("the reply cannot be read: the service derived another connection key "
                          "(does its static key match the company's?)");
  return QStringLiteral("the reply carries no result code");
}

}  // namespace

QByteArray BytesTarea(const QString& texto) { return AnsiDeTexto(texto); }

void FijaGeneradorValorCliente(std::function<QByteArray()> generador) {
  GeneradorValorCliente() = std::move(generador);
}

QuiltaConexion::QuiltaConexion() {
  // The client value protects the connection key: drawn from the cryptographic generator.
  valorCliente_ = GeneradorValorCliente() ? GeneradorValorCliente()() : CadenaAleatoria(LongitudValor).toLatin1();
  // Key and client value are fixed for the life of the object. Each connection still gets its own
  // key, because the service sends its value anew in every handshake.
  claveEstatica_ = ClaveEstatica();
}

QuiltaConexion::~QuiltaConexion() {
  if (socket_) {
    // abort closes at once and drops unsent data, so destruction does not wait for the peer.
    socket_->abort();
    delete socket_;
  }
}

void QuiltaConexion::CargarDatos(const QString& ParmComando, const QString& ParmCadena, const QString& ParmIP,
                                 qint64 ParmPuerto, qint64 ParmTimeOut, bool ParmVisible) {
  nombre_ = ParmComando.isEmpty() ? kPrueba : ParmComando;
  QString texto = ParmCadena;
  // Only the test task has a default text; any other name with an empty text is sent empty.
  if (texto.isEmpty() && nombre_ == kPrueba) texto = TextoPrueba();
  tarea_ = BytesTarea(texto);
  ip_ = ParmIP.isEmpty() ? Lee_CFG(QStringLiteral("quiltaip")).toString().trimmed() : ParmIP;
  puerto_ = ParmPuerto == 0 ? NumeroCfg("quiltapuerto") : ParmPuerto;
  segundos_ = ParmTimeOut == 0 ? NumeroCfg("quiltatimeout") : ParmTimeOut;
  // These two tasks get the extra time on top of an explicit time-out as well: 20 seconds becomes
  // 50.
  if (nombre_ == QLatin1String("CONSULTAR_HORA") || nombre_ == QLatin1String("AUDITORIA")) segundos_ += 30;
  visible_ = ParmVisible;
  if (nombre_ == kPrueba)
    textoProgreso_ = 2197;
  else if (nombre_.contains(QLatin1String("LEE_")) ||
           Contiene(nombre_, {"GRABA_EMPRESA", "CONSULTA", "INTEGRIDAD_CORE", "AUDITORIA", "CONSULTAR_HORA"}))
    textoProgreso_ = 2209;
  else if (nombre_ == QLatin1String("APERTURA"))
    textoProgreso_ = 2210;
  else
    textoProgreso_ = 2101;
}

void QuiltaConexion::Cancela() {
  // Nothing in this class clears the flag again, so a cancelled link refuses every later exchange
  // and a new attempt needs a new object.
  cancelado_ = true;
  // Aborting changes the socket state, which wakes a wait in EsperaMientras without waiting for
  // its next tick.
  if (socket_) socket_->abort();
}

// Returns true once seguir turns false, and false on time-out or cancel. The condition is tested
// before the clock, so one that is already met succeeds even at the limit.
bool QuiltaConexion::EsperaMientras(const std::function<bool()>& seguir) {
  QElapsedTimer reloj;
  reloj.start();
  // The limit holds for one wait, not for the exchange: with 20 seconds, connecting, the handshake
  // reply and the task reply may each take that long.
  const qint64 limite = segundos_ * 1000;
  while (seguir()) {
    if (cancelado_ || reloj.elapsed() >= limite) return false;
    QEventLoop bucle;
    QTimer::singleShot(PasoEspera, &bucle, &QEventLoop::quit);
    // The connections end with the local loop, so repeated passes do not pile up slots on the
    // socket.
    if (socket_) {
      connect(socket_, &QTcpSocket::readyRead, &bucle, &QEventLoop::quit);
      connect(socket_, &QTcpSocket::stateChanged, &bucle, &QEventLoop::quit);
    }
    bucle.exec();
  }
  // The condition may have ended only because Cancela aborted the socket, so the flag has the last
  // word.
  return !cancelado_;
}

void QuiltaConexion::Pausa(int milisegundos) {
  QElapsedTimer reloj;
  reloj.start();
  while (!cancelado_ && reloj.elapsed() < milisegundos) {
    QEventLoop bucle;
    QTimer::singleShot(PasoEspera, &bucle, &QEventLoop::quit);
    bucle.exec();
  }
}

QString QuiltaConexion::Destino() const { return ip_ + u':' + QString::number(puerto_); }

bool QuiltaConexion::Conecta() {
  if (socket_) {
    // Closes in an orderly way first, since each message needs a fresh connection. EsperaMientras
    // runs while the socket is still flushing, and a socket that has not reached the unconnected
    // state stops the exchange.
    socket_->disconnectFromHost();
    if (!EsperaMientras([this] { return socket_->state() == QAbstractSocket::ClosingState; }) ||
        socket_->state() != QAbstractSocket::UnconnectedState) {
      Falla(QStringLiteral("the previous connection to %1 did not close").arg(Destino()));
      return false;
    }
    // Deferred deletion, because events for the old socket may still be queued; the readyRead
    // handler compares its captured socket with socket_ to ignore them.
    socket_->deleteLater();
    socket_ = nullptr;
  }
  socket_ = new QTcpSocket;
  QTcpSocket* socket = socket_;
  connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
    // Bytes of an earlier message's connection are not part of this reply.
    if (socket != socket_) return;
    // A reply may arrive in several pieces. They are joined here and EsperaRespuesta judges the
    // whole by its last byte.
    recibido_ += socket_->readAll();
    // A reply beyond any task's size is a fault of the peer: the exchange ends.
    if (recibido_.size() > MaxRespuesta) {
      respuestaLarga_ = true;
      recibido_.clear();
      socket_->abort();
    }
  });
  // Ejecuta has already limited the port to 1..65535, so the cast loses nothing.
  socket_->connectToHost(ip_, static_cast<quint16>(puerto_));
  // This second passes even when the connection is up sooner, and it comes before the timed wait
  // starts. Every uncancelled Conecta therefore takes at least that long, and three format steps
  // at least three seconds.
  Pausa(1000);
  const bool esperado = EsperaMientras([this] {
    const auto e = socket_->state();
    return e == QAbstractSocket::ConnectingState || e == QAbstractSocket::HostLookupState;
  });
  // Cancel is tested before the other outcomes because it also ends the wait and drops the
  // connection, and would otherwise be reported as a time-out.
  if (cancelado_) {
    Falla(QStringLiteral("cancelled by the operator"));
    return false;
  }
  if (!esperado) {
    Falla(QStringLiteral("no connection to %1 within %2 s").arg(Destino()).arg(segundos_));
    return false;
  }
  // A refused connection or a failed name lookup also ends the wait normally, so the state has to
  // be checked separately from the time limit.
  if (socket_->state() != QAbstractSocket::ConnectedState) {
    Falla(QStringLiteral("no connection to %1: %2").arg(Destino(), socket_->errorString()));
    return false;
  }

  // The handshake: our value out, the service's 20 bytes back.
  const bool saludo = Mensaje(valorCliente_, false);
  valorServidor_ = Respuesta.TabByte();
  // The handshake's reply is not the service's answer to anything.
  Respuesta = CadenaHex();
  if (!saludo) {
    Falla(QStringLiteral("connection handshake: ") + motivo_);
    return false;
  }
  if (valorServidor_.size() != LongitudValor) {
    Falla(QStringLiteral("connection handshake: the service sent %1 bytes instead of %2")
              .arg(valorServidor_.size())
              .arg(LongitudValor));
    return false;
  }
  // The order service value, client value, static key is part of the protocol: both ends must hash
  // the same sequence. With a 16-byte static key that is 20 + 20 + 16 = 56 bytes. The digest comes
  // back as 64 hex digits, which fromHex turns into the 32 key bytes.
  const QString digesto = CSHA256().SHA256(TextoDeAnsi(valorServidor_ + valorCliente_ + claveEstatica_));
  claveConexion_ = QByteArray::fromHex(digesto.toLatin1());
  if (claveConexion_.size() != 32) {
    Falla(QStringLiteral("connection handshake: no connection key could be derived"));
    return false;
  }
  return true;
}

// ETX cannot occur inside Base64, so a last byte of ETX means the reply is whole. The wait also
// ends when the connection is gone and nothing is left to read. Mensaje ignores the result and
// works out the cause from the state left behind.
bool QuiltaConexion::EsperaRespuesta() {
  return EsperaMientras([this] {
    if (!socket_ || (socket_->state() != QAbstractSocket::ConnectedState && socket_->bytesAvailable() == 0))
      return false;
    return recibido_.isEmpty() || recibido_.back() != ETX;
  });
}

// One message on the connection that Conecta opened: the text framed, the reply taken
// out of its frame. False (and an empty reply) when no whole reply came.
bool QuiltaConexion::Mensaje(const QByteArray& texto, bool protegido) {
  // Everything from the previous message is cleared before sending, so a failure below cannot
  // leave an older reply to be taken for this one.
  Respuesta = CadenaHex();
  recibido_.clear();
  respuestaLarga_ = false;
  if (cancelado_) {
    Falla(QStringLiteral("cancelled by the operator"));
    return false;
  }
  if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) {
    Falla(QStringLiteral("the connection to %1 was lost before sending").arg(Destino()));
    return false;
  }
  const QByteArray datos = protegido ? Xor(texto, claveConexion_) : texto;
  socket_->write(STX + Base64EncodeBytes(datos).toLatin1() + ETX);
  EsperaRespuesta();
  if (cancelado_ || recibido_.isEmpty() || recibido_.back() != ETX) {
    // The order of the causes matters: cancelling and an oversized reply both abort the socket,
    // and would look like a close by the service if the socket state were asked first.
    if (cancelado_)
      Falla(QStringLiteral("cancelled by the operator"));
    else if (respuestaLarga_)
      Falla(QStringLiteral("the reply is longer than %1 bytes").arg(MaxRespuesta));
    else if (socket_ && socket_->state() == QAbstractSocket::ConnectedState)
      Falla(QStringLiteral("no whole reply within %1 s").arg(segundos_));
    else
      Falla(QStringLiteral("the service closed the connection before its reply was whole (%1)")
                .arg(socket_ ? socket_->errorString() : QStringLiteral("closed")));
    Respuesta = CadenaHex();
    return false;
  }
  try {
    // Drops STX and ETX. The service's 20 handshake bytes travel as 28 Base64 characters in a
    // 30-byte frame, and mid(1, 28) takes out just those characters.
    QByteArray bytes = Base64Decode(QString::fromLatin1(recibido_.mid(1, recibido_.size() - 2)));
    if (protegido) bytes = Xor(bytes, claveConexion_);
    Respuesta.TabByte(bytes);
  } catch (const RtError& e) {
    Falla(QStringLiteral("the reply is not Base64: ") + e.Descripcion);
    Respuesta = CadenaHex();
    return false;
  }
  return true;
}

bool QuiltaConexion::TienePruebaExito() const {
  // The "_GRAB" substring covers names such as MODIF_GRAB; GRABA_EMPRESA lacks the underscore in
  // front and has to be listed. A name that matches nothing, such as CALIBRAR_CONF, ends with
  // ResultadoEnvio false even when its reply arrived.
  return nombre_ == kPrueba || nombre_.contains(QLatin1String("LEE_")) || nombre_.contains(QLatin1String("_GRAB")) ||
         Contiene(nombre_, {"GRABA_EMPRESA", "INTEGRIDAD_CORE", "AUDITORIA", "CREAFICH_VALIDACION", "CONSULTAR_HORA",
                            "QUILTA_VERSION"}) ||
         EsTareaTarjeta(nombre_);
}

bool QuiltaConexion::PruebaExito(const QString& respuesta) const {
  if (nombre_ == kPrueba)
    return respuesta.contains(QLatin1String("order=\"7327\"")) || respuesta.contains(QLatin1String("orden=\"7327\""));
  // The other names have no success at all: their reply is only read by the caller.
  return TienePruebaExito() && ExitoFC000(respuesta);
}

// Up to three steps, each on its own connection. Steps 1 and 3 send the same request and step 2
// the other one. Success at step 1 ends the sequence at once; otherwise step 2 runs, and step 3
// decides whatever step 2 answered.
bool QuiltaConexion::SecuenciaFormato() {
  const bool ingles = Ajustes().VersionQTL == 2;
  const bool instalacion = Contiene(nombre_, {"RESET", "INSTALACION", "INICIALIZADORA"});
  // The English-tag dialect has format steps for these three tasks only.
  if (ingles && !instalacion) {
    Falla(QStringLiteral("the service's dialect has no format steps for this task"));
    return false;
  }
  const QString grabador = Ajustes().CoreGrabNom;
  auto texto = [&](int paso) -> QString {
    const bool final = paso != 2;
    if (ingles)
      return QStringLiteral("<quilta><task company=\"EMP001\" encoder=\"") + grabador +
             (final ? QStringLiteral("\" mode=\"i\" function=\"mifare\" action=\"format\" order=\"1211\" /></quilta>")
                    : QStringLiteral("\" mode=\"f\" function=\"mifare\" action=\"format\" order=\"1211\" /></quilta>"));
    // The fragment carries the inner quotes, so it fills two attributes: for RESET, step 1 yields
    // funcion="instala" accion="quilta" and step 2 funcion="tarjeta" accion="format". For the
    // other card tasks the two functions swap places.
    const char* funcion = instalacion ? (final ? "instala\" accion=\"quilta" : "tarjeta\" accion=\"format")
                                      : (final ? "tarjeta\" accion=\"quilta" : "instala\" accion=\"format");
    return QStringLiteral("<quilta><tarea funcion=\"") + QLatin1String(funcion) +
           QStringLiteral("\" orden=\"1211\" /><cabecera refid=\"") + grabador + QStringLiteral("\" /></quilta>");
  };
  for (int paso = 1; paso <= 3; ++paso) {
    emit Progreso(-1, paso);
    if (!Conecta()) return false;
    const bool ok = Mensaje(BytesTarea(texto(paso)), true) && ExitoFC000(Respuesta.TipoStr());
    // An empty reply means Mensaje has already stored the more exact reason, which is kept.
    if (!ok && !Respuesta.TipoStr().isEmpty()) Falla(MotivoRespuesta(Respuesta.TipoStr()));
    if (ok && paso != 2) {
      emit Progreso(-1, 4);
      return true;
    }
    if (cancelado_) return false;
  }
  emit Progreso(-1, 4);
  return false;
}

void QuiltaConexion::Ejecuta() {
  // The waits process events, so a second call can arrive while the first is still running; it
  // returns without touching the exchange.
  if (enCurso_) return;
  enCurso_ = true;
  bool resultado = false;
  motivo_.clear();
  // A port or a time-out the link cannot use ends the exchange before it starts.
  const bool valido = puerto_ > 0 && puerto_ <= 65535 && segundos_ > 0 && segundos_ <= MaxSegundos + 30;
  if (!valido) Falla(QStringLiteral("port %1 or time-out %2 s out of range").arg(puerto_).arg(segundos_));
  for (int intento = 1; valido && intento <= 2 && !cancelado_; ++intento) {
    motivo_.clear();
    emit Progreso(intento, 0);
    if (!Conecta()) {
      Respuesta = CadenaHex();
      break;
    }
    // The result is not needed: on failure the reply is empty, which no success test accepts, and
    // motivo_ is already set.
    Mensaje(tarea_, true);
    const QString texto = Respuesta.TipoStr();
    if (PruebaExito(texto)) {
      resultado = true;
      break;
    }
    if (motivo_.isEmpty() && TienePruebaExito()) Falla(MotivoRespuesta(texto));
    if (!EsTareaTarjeta(nombre_)) break;
    // Only these two codes lead to formatting, and not when the program's parameters contain
    // "file:"; every other refusal ends the exchange.
    const bool reformatear = texto.contains(QLatin1String("error=\"FC:075\"")) ||
                             texto.contains(QLatin1String("error=\"FC:006\""));
    if (!reformatear || ParametrosContienen(QStringLiteral("file:"))) break;
    // Kept aside because the format steps write their own reasons into motivo_; the final text
    // joins both.
    const QString respuesta = motivo_;
    motivo_.clear();
    if (!SecuenciaFormato()) {
      Falla(respuesta + QStringLiteral(", and formatting the card failed") +
            (motivo_.isEmpty() ? QString() : QStringLiteral(": ") + motivo_));
      break;
    }
    // Formatted: the task goes once more, unless it has gone twice already.
    Falla(respuesta + QStringLiteral(" twice, the card formatted in between"));
  }
  emit Progreso(3, -1);
  if (cancelado_) {
    Respuesta = CadenaHex();
    Falla(QStringLiteral("cancelled by the operator"));
  }
  if (socket_) socket_->abort();
  // A cancel that arrives after a good reply still makes the exchange a failure, in line with the
  // reply emptied above.
  ResultadoEnvio = resultado && !cancelado_;
  if (ResultadoEnvio) motivo_.clear();
  // One line names what failed; a task without a success test that got its reply has not failed.
  if (!ResultadoEnvio && !motivo_.isEmpty())
    GrabaError(QStringLiteral("QuiltaConexion"), QStringLiteral("Encoder service task %1 to %2 failed: %3")
                                                     .arg(nombre_, Destino(), motivo_));
  enCurso_ = false;
}
