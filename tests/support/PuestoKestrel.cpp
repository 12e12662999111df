/*
 * A TCP peer driven by Qt's event loop: each connection gathers its bytes in a shared Conexion,
 * complete records between STX and ETX are cut out of them, and each becomes a list of timed
 * pieces that single-shot timers write back. While retenido_ is set the answers queue up, and
 * Libera runs them in order of arrival. The Conexion objects outlive their sockets, so a test can
 * still read them after a disconnect.
 */
#include "tests/support/PuestoKestrel.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace {
// Starts at its first use, the first accepted connection, and is shared by the peers of the
// process, so their abiertaMs values compare.
QElapsedTimer& Reloj() {
  static QElapsedTimer r = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return r;
}
}  // namespace

PuestoKestrel::PuestoKestrel(const QString& nombre, const QHostAddress& direccion, Modo modo)
    : nombre_(nombre), direccion_(direccion), modo_(modo) {
  connect(&servidor_, &QTcpServer::newConnection, this, &PuestoKestrel::Nueva);
}

PuestoKestrel::~PuestoKestrel() { servidor_.close(); }

bool PuestoKestrel::Escucha(quint16 puerto) { return servidor_.listen(direccion_, puerto); }

QByteArray PuestoKestrel::RespuestaA(const QByteArray& cuerpo) const {
  const QByteArray n = nombre_.toLatin1();
  if (cuerpo.startsWith("KR|")) {
    const qsizetype kc = cuerpo.indexOf("|KC");
    // In KR|KC12|RN1| the mark is at 2, the value starts at 5 and the next bar is at 7, so 7 - 2 -
    // 3 = 2 bytes: 12.
    const QByteArray valor = kc < 0 ? QByteArray() : cuerpo.mid(kc + 3, cuerpo.indexOf('|', kc + 3) - kc - 3);
    return "\x02KA|ASOK|CT" + n + "|KC" + valor + "|WS" + n + "|\x03";
  }
  if (cuerpo.startsWith("LA|")) return "\x02LA|DA000000|TI000000|\x03";
  if (cuerpo.startsWith("ZR")) return "\x02ZRRE|0|" + n + "|\x03";
  return {};
}

PuestoKestrel::Guion PuestoKestrel::GuionPara(const QByteArray& cuerpo) const {
  // LA goes past the script and keeps its usual answer; an empty Guion from the script means no
  // answer.
  if (guion_ && !cuerpo.startsWith("LA|")) return guion_(cuerpo);
  Guion g;
  const QByteArray respuesta = RespuestaA(cuerpo);
  if (!respuesta.isEmpty()) g.trozos.push_back({respuesta, retardoMs_});
  return g;
}

void PuestoKestrel::Nueva() {
  while (QTcpSocket* s = servidor_.nextPendingConnection()) {
    auto c = std::make_shared<Conexion>();
    c->abiertaMs = Reloj().elapsed();
    conexiones_.push_back(c);
    s->setParent(this);
    connect(s, &QTcpSocket::disconnected, s, [c, s] {
      // Set whichever side closes, a script's own close included.
      c->cerradaPorProxy = true;
      s->deleteLater();
    });
    // Offset of the first byte not yet answered; recibido itself is never trimmed. A record
    // without its ETX leaves it alone, so the next read looks again from the same place.
    auto analizado = std::make_shared<qsizetype>(0);
    connect(s, &QTcpSocket::readyRead, s, [this, c, s, analizado] {
      c->recibido += s->readAll();
      if (modo_ != Modo::Responde) return;
      // One answer per complete record, however the reads cut them.
      while (true) {
        const qsizetype inicio = c->recibido.indexOf('\x02', *analizado);
        const qsizetype fin = inicio < 0 ? -1 : c->recibido.indexOf('\x03', inicio);
        if (fin < 0) break;
        // Worked out on arrival, so a later FijaGuion or FijaRetardo does not change an answer
        // already held.
        const Guion guion = GuionPara(c->recibido.mid(inicio + 1, fin - inicio - 1));
        *analizado = fin + 1;
        // A held answer can run after the socket is deleted; the pointer is then null.
        QPointer<QTcpSocket> p(s);
        auto responde = [p, guion] {
          if (!p) return;
          int cuando = 0;
          for (const Trozo& t : guion.trozos) {
            // Delays add up: pieces of 10 and 20 ms go out at 10 and 30.
            cuando += t.retardoMs;
            QTimer::singleShot(cuando, p.data(), [p, bytes = t.bytes] {
              if (p && p->state() == QAbstractSocket::ConnectedState) {
                p->write(bytes);
                p->flush();
              }
            });
          }
          if (guion.cierra)
            QTimer::singleShot(cuando + 1, p.data(), [p] {
              if (p) p->disconnectFromHost();
            });
        };
        if (retenido_)
          retenidas_.push_back(std::move(responde));
        else
          responde();
      }
    });
  }
}

void PuestoKestrel::Libera() {
  retenido_ = false;
  std::vector<std::function<void()>> pendientes = std::move(retenidas_);
  retenidas_.clear();
  for (const auto& responde : pendientes) responde();
}

quint16 PuertoLibreEn(const QList<QHostAddress>& direcciones) {
  for (int intento = 0; intento < 50; ++intento) {
    QTcpServer primero;
    if (!primero.listen(direcciones.value(0), 0)) continue;
    const quint16 puerto = primero.serverPort();
    bool todos = true;
    std::vector<std::unique_ptr<QTcpServer>> otros;
    for (qsizetype i = 1; i < direcciones.size() && todos; ++i) {
      otros.push_back(std::make_unique<QTcpServer>());
      todos = otros.back()->listen(direcciones[i], puerto);
    }
    // Also free on the wildcard address, where a program listening on every address sits.
    QTcpServer comodin;
    // The listeners on single addresses must go first, or they would clash with the wildcard on
    // the same port.
    primero.close();
    otros.clear();
    if (todos && comodin.listen(QHostAddress::AnyIPv4, puerto)) return puerto;
  }
  // Zero means that 50 tries found no common port.
  return 0;
}
