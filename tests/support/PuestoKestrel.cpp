#include "tests/support/PuestoKestrel.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace {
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
  if (cuerpo.startsWith("KR|")) return "\x02KA|ASOK|CT" + n + "|WS" + n + "|\x03";
  if (cuerpo.startsWith("LA|")) return "\x02LA|DA000000|TI000000|\x03";
  if (cuerpo.startsWith("ZR")) return "\x02ZRRE|0|" + n + "|\x03";
  return {};
}

void PuestoKestrel::Nueva() {
  while (QTcpSocket* s = servidor_.nextPendingConnection()) {
    auto c = std::make_shared<Conexion>();
    c->abiertaMs = Reloj().elapsed();
    conexiones_.push_back(c);
    s->setParent(this);
    connect(s, &QTcpSocket::disconnected, s, [c, s] {
      c->cerradaPorProxy = true;
      s->deleteLater();
    });
    connect(s, &QTcpSocket::readyRead, s, [this, c, s] {
      const QByteArray datos = s->readAll();
      c->recibido += datos;
      if (modo_ != Modo::Responde) return;
      // One answer per complete record that arrived.
      qsizetype desde = 0;
      while (true) {
        const qsizetype inicio = datos.indexOf('\x02', desde);
        const qsizetype fin = inicio < 0 ? -1 : datos.indexOf('\x03', inicio);
        if (fin < 0) break;
        const QByteArray respuesta = RespuestaA(datos.mid(inicio + 1, fin - inicio - 1));
        desde = fin + 1;
        if (respuesta.isEmpty()) continue;
        QPointer<QTcpSocket> p(s);
        QTimer::singleShot(retardoMs_, s, [p, respuesta] {
          if (p) {
            p->write(respuesta);
            p->flush();
          }
        });
      }
    });
  }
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
    primero.close();
    otros.clear();
    if (todos && comodin.listen(QHostAddress::AnyIPv4, puerto)) return puerto;
  }
  return 0;
}
