/*
 * Plays the server side of a two-frame exchange on each accepted socket. A frame is a Base64
 * payload between STX and ETX; Lee cuts frames out of the incoming bytes and hands them to Trama,
 * which acts on the connection's phase. The first frame brings the client value and is answered
 * with the server value, from which the XOR key is derived. The second brings the task, which is
 * decrypted, recorded, signalled and then answered by Responde as the first matching rule says.
 * Rules and records are shared by all connections, so a test can script and inspect them from
 * outside.
 */
#include "tools/servicioquilta/ServicioQuiltaPrueba.h"

#include "shared/Ansi.h"
#include "shared/Base64.h"
#include "shared/CSHA256.h"
#include "shared/Generales.h"
#include "shared/RtError.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

namespace {
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
// A peer that never ends its frame must not grow the buffer without end.
constexpr int MaxTrama = 1 << 20;
}  // namespace

struct ServicioQuiltaPrueba::Conexion {
  QPointer<QTcpSocket> socket;
  int numero = 0;
  int fase = 0;  // 0 client value, 1 task, 2 done
  QByteArray pendiente;
  // An index, not a pointer: registros_ grows with every new connection and may move its elements.
  size_t registro = 0;
};

ServicioQuiltaPrueba::ServicioQuiltaPrueba(QByteArray claveEstatica, QObject* padre)
    : QObject(padre), claveEstatica_(std::move(claveEstatica)) {
  connect(&servidor_, &QTcpServer::newConnection, this, &ServicioQuiltaPrueba::NuevaConexion);
  // Task times count from construction, not from the call to Escucha.
  reloj_.start();
}

ServicioQuiltaPrueba::~ServicioQuiltaPrueba() = default;

bool ServicioQuiltaPrueba::Escucha(quint16 puerto, const QHostAddress& direccion) {
  return servidor_.listen(direccion, puerto);
}

QStringList ServicioQuiltaPrueba::Tareas() const {
  QStringList tareas;
  for (const Registro& r : registros_)
    if (r.tareaRecibida) tareas << r.tarea;
  return tareas;
}

QString ServicioQuiltaPrueba::RespuestaPorDefecto(const QString& tarea) {
  static const QRegularExpression orden(QStringLiteral("\\b(order|orden)=\"([^\"]*)\""));
  const QRegularExpressionMatch m = orden.match(tarea);
  // Either sign is enough for the English dialect: a "<task" element or an attribute spelled
  // "order". Without an attribute the reply carries an empty order.
  const bool ingles = tarea.contains(QLatin1String("<task")) || (m.hasMatch() && m.captured(1) == u"order");
  const QString valor = m.hasMatch() ? m.captured(2) : QString();
  if (ingles)
    return QStringLiteral("<quilta><task order=\"%1\" error=\"FC:000\" nrecords=\"1\" /></quilta>").arg(valor);
  return QStringLiteral("<quilta><tarea orden=\"%1\" error=\"FC:000\" registros=\"1\" /></quilta>").arg(valor);
}

QByteArray ServicioQuiltaPrueba::ClaveConexion(const QByteArray& servidor, const QByteArray& cliente,
                                               const QByteArray& estatica) {
  // The service hashes the bytes as text of the ANSI code page, one character a byte.
  const QString digesto = CSHA256().SHA256(TextoDeAnsi(servidor + cliente + estatica));
  return QByteArray::fromHex(digesto.toLatin1());
}

QByteArray ServicioQuiltaPrueba::Xor(const QByteArray& datos, const QByteArray& clave) {
  QByteArray r = datos;
  // An empty key leaves the data as it is and avoids a remainder by zero below. XOR undoes itself,
  // so this one function both decrypts tasks and encrypts replies.
  if (clave.isEmpty()) return r;
  for (qsizetype i = 0; i < r.size(); ++i) r[i] = static_cast<char>(r[i] ^ clave[i % clave.size()]);
  return r;
}

// A null task means a handshake look-up. The result points into reglas_, so it holds just until
// the rules change.
const ServicioQuiltaPrueba::Accion* ServicioQuiltaPrueba::Busca(int conexion, const QString* tarea) {
  for (Regla& r : reglas_) {
    if (r.veces == 0) continue;
    if (r.conexion != -1 && r.conexion != conexion) continue;
    if (!r.contiene.isEmpty() && (!tarea || !tarea->contains(r.contiene))) continue;
    if (!tarea && !r.contiene.isEmpty()) continue;
    // Handshake look-ups do not use a rule up; the reply does.
    if (tarea && r.veces > 0) --r.veces;
    return &r.accion;
  }
  return nullptr;
}

void ServicioQuiltaPrueba::NuevaConexion() {
  while (QTcpSocket* s = servidor_.nextPendingConnection()) {
    auto* c = new Conexion;
    c->socket = s;
    c->numero = conexiones_++;
    Registro r;
    r.conexion = c->numero;
    registros_.push_back(r);
    c->registro = registros_.size() - 1;
    connect(s, &QTcpSocket::readyRead, this, [this, c] { Lee(c); });
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    // The Conexion lives exactly as long as its socket, so the readyRead handler can use the bare
    // pointer.
    connect(s, &QObject::destroyed, this, [c] { delete c; });
  }
}

void ServicioQuiltaPrueba::Lee(Conexion* c) {
  if (!c->socket) return;
  c->pendiente += c->socket->readAll();
  if (c->pendiente.size() > MaxTrama) {
    c->socket->abort();
    return;
  }
  for (;;) {
    const qsizetype fin = c->pendiente.indexOf(ETX);
    // After the task, further frames stay unread in the buffer, where they still count towards
    // MaxTrama.
    if (fin < 0 || c->fase == 2) return;
    const qsizetype inicio = c->pendiente.indexOf(STX);
    // Bytes before STX are dropped: for x STX QUI= ETX, inicio is 1 and fin is 6, so four bytes
    // are taken from position 2. An ETX with no STX before it gives an empty payload.
    const QByteArray carga = inicio >= 0 && inicio < fin ? c->pendiente.mid(inicio + 1, fin - inicio - 1) : QByteArray();
    c->pendiente.remove(0, fin + 1);
    Trama(c, carga);
    if (!c->socket) return;
  }
}

void ServicioQuiltaPrueba::Trama(Conexion* c, const QByteArray& carga) {
  Registro& r = registros_[c->registro];
  QByteArray datos;
  try {
    datos = Base64Decode(QString::fromLatin1(carga));
  } catch (const RtError&) {
    c->socket->abort();
    return;
  }
  if (c->fase == 0) {
    r.valorCliente = datos;
    const Accion* a = Busca(c->numero, nullptr);
    // A closing rule hangs up here if it has neither a reply text nor silencio; with a reply text
    // the close waits for the task.
    if (a && a->cierraAntes && a->respuesta.isEmpty() && !a->silencio) {
      c->socket->disconnectFromHost();
      return;
    }
    // The phase stays 0, so another frame would again be taken as a client value.
    if (a && a->silencioSaludo) return;
    r.valorServidor = a && a->valorServidor ? *a->valorServidor : CadenaAleatoria(20).toLatin1();
    r.clave = ClaveConexion(r.valorServidor, r.valorCliente, claveEstatica_);
    c->socket->write(STX + Base64EncodeBytes(r.valorServidor).toLatin1() + ETX);
    c->fase = 1;
    return;
  }
  r.tarea = TextoDeAnsi(Xor(datos, r.clave));
  r.tareaRecibida = true;
  r.milisegundos = reloj_.elapsed();
  c->fase = 2;
  // Signalled before the rule look-up, so a directly connected slot can still add the rule that
  // answers this very task.
  emit TareaRecibida(r);
  const Accion* a = Busca(c->numero, &r.tarea);
  Responde(c, a ? *a : porDefecto_);
}

void ServicioQuiltaPrueba::Responde(Conexion* c, const Accion& accion) {
  if (accion.silencio) return;
  if (accion.cierraAntes) {
    c->socket->disconnectFromHost();
    return;
  }
  const Registro& r = registros_[c->registro];
  const QString texto = accion.respuesta.isEmpty() ? RespuestaPorDefecto(r.tarea) : accion.respuesta;
  QByteArray trama = STX + (accion.noBase64 ? QByteArray("not*base64!") : Base64EncodeBytes(Xor(AnsiDeTexto(texto), r.clave)).toLatin1());
  if (!accion.sinETX) trama += ETX;
  QPointer<QTcpSocket> s = c->socket;
  const int trozo = accion.trozo > 0 ? accion.trozo : static_cast<int>(trama.size());
  int retraso = accion.retrasoMs;
  // With retrasoMs 50 and trozo 4, a 10-byte frame goes out as 4, 4 and 2 bytes at 50, 100 and 150
  // ms, and cierraTras closes at 200 ms, after the last piece.
  for (qsizetype i = 0; i < trama.size(); i += trozo) {
    const QByteArray pieza = trama.mid(i, trozo);
    if (retraso == 0) {
      s->write(pieza);
      s->flush();
    } else {
      // The socket may be gone when the timer fires, hence the guarded pointer.
      QTimer::singleShot(retraso, this, [s, pieza] {
        if (s) {
          s->write(pieza);
          s->flush();
        }
      });
    }
    if (accion.retrasoMs > 0) retraso += accion.retrasoMs;
  }
  if (!accion.cierraTras) return;
  if (retraso == 0) {
    s->disconnectFromHost();
  } else {
    QTimer::singleShot(retraso, this, [s] {
      if (s) s->disconnectFromHost();
    });
  }
}
