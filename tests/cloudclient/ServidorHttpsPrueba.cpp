/*
 * Accepts TLS connections on loopback, gathers one request from each, records it and writes back
 * the scripted answer. AlConectar ties every socket to AlLeer, which buffers bytes until the
 * headers and the declared body are complete. All servers of the process share one self-signed
 * certificate, made on first use. The work happens in slots, so a test must keep the event loop
 * running while it waits.
 */
#include "tests/cloudclient/ServidorHttpsPrueba.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// The temporary directory is a member because its destructor deletes the files, and FicheroCA
// hands out a path inside it.
struct Certificado {
  QTemporaryDir dir;
  QString cert, clave;
  Certificado() {
    cert = dir.filePath("localhost.crt");
    clave = dir.filePath("localhost.key");
    QProcess p;
    // The certificate's name must stay equal to the host in Raiz, or a client that verifies it
    // will refuse the connection.
    p.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", clave, "-out", cert, "-days", "2",
                        "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"});
    // A false wait covers both an openssl that did not start and one that took over 30 seconds.
    // ADD_FAILURE is used because a fatal assertion returns from the function, which a constructor
    // does not allow.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
      ADD_FAILURE() << "openssl could not make the test certificate: " << p.readAllStandardError().toStdString();
  }
};

Certificado& ElCertificado() {
  static Certificado c;
  return c;
}

QByteArray Leer(const QString& f) {
  QFile file(f);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

}  // namespace

ServidorHttpsPrueba::Respuesta Json(const QByteArray& cuerpo) { return {200, "OK", cuerpo, false}; }
ServidorHttpsPrueba::Respuesta Estado(int status, const QByteArray& razon) { return {status, razon, {}, false}; }
ServidorHttpsPrueba::Respuesta Cuelga() { return {0, {}, {}, true}; }

QString ServidorHttpsPrueba::FicheroCA() { return ElCertificado().cert; }

quint16 ServidorHttpsPrueba::PuertoCerrado() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  // Port 0 lets the system choose a free port, which must be read before close, since a closed
  // server reports 0.
  const quint16 p = s.serverPort();
  s.close();
  return p;
}

ServidorHttpsPrueba::ServidorHttpsPrueba() : servidor_(new QSslServer(this)) {
  Certificado& c = ElCertificado();
  QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
  conf.setLocalCertificate(QSslCertificate(Leer(c.cert)));
  // The algorithm must match the key type requested from openssl; otherwise the key loads as null.
  conf.setPrivateKey(QSslKey(Leer(c.clave), QSsl::Ec));
  conf.setPeerVerifyMode(QSslSocket::VerifyNone);
  servidor_->setSslConfiguration(conf);
  // QSslServer queues a socket only after its TLS handshake, so AlConectar receives connections
  // that are already encrypted.
  connect(servidor_, &QTcpServer::pendingConnectionAvailable, this, &ServidorHttpsPrueba::AlConectar);
  if (!servidor_->listen(QHostAddress::LocalHost, 0)) ADD_FAILURE() << "the test HTTPS server did not start";
}

ServidorHttpsPrueba::~ServidorHttpsPrueba() = default;

quint16 ServidorHttpsPrueba::Puerto() const { return servidor_->serverPort(); }
QString ServidorHttpsPrueba::Raiz() const { return QStringLiteral("https://localhost:%1").arg(Puerto()); }

void ServidorHttpsPrueba::Guion(const QByteArray& ruta, const QList<Respuesta>& respuestas) { guion_[ruta] = respuestas; }

void ServidorHttpsPrueba::AlConectar() {
  while (servidor_->hasPendingConnections()) {
    auto* s = qobject_cast<QSslSocket*>(servidor_->nextPendingConnection());
    if (!s) continue;
    s->setParent(this);
    connect(s, &QSslSocket::readyRead, this, [this, s] { AlLeer(s); });
    connect(s, &QSslSocket::disconnected, this, [this, s] {
      buffers_.remove(s);
      s->deleteLater();
    });
    // Bytes that arrived before readyRead was connected raise no further signal, so they are read
    // here.
    if (s->bytesAvailable() > 0) AlLeer(s);
  }
}

void ServidorHttpsPrueba::AlLeer(QSslSocket* s) {
  QByteArray& b = buffers_[s];
  b += s->readAll();
  const qsizetype fin = b.indexOf("\r\n\r\n");
  if (fin < 0) return;
  Recibida r;
  const QList<QByteArray> lineas = b.left(fin).split('\n');
  const QList<QByteArray> primera = lineas.value(0).trimmed().split(' ');
  r.metodo = primera.value(0);
  r.destino = primera.value(1);
  qsizetype largo = 0;
  for (qsizetype i = 1; i < lineas.size(); ++i) {
    const QByteArray l = lineas[i].trimmed();
    const qsizetype dp = l.indexOf(':');
    if (dp < 0) continue;
    r.cabeceras.insert(l.left(dp).trimmed().toLower(), l.mid(dp + 1).trimmed());
  }
  largo = r.cabeceras.value("content-length", "0").toLongLong();
  // With 100 bytes before the blank line and a body of 20, 124 bytes are needed. With fewer, the
  // buffer is kept and parsed again at the next read. A request without a content length counts as
  // having no body.
  if (b.size() < fin + 4 + largo) return;
  r.cuerpo = b.mid(fin + 4, largo);
  b.clear();
  recibidas.append(r);

  Respuesta resp = porDefecto;
  auto it = guion_.find(r.Ruta());
  // Answers are taken from the front until one is left, which then repeats: a script of 500 and
  // 200 gives 500 once and 200 from then on.
  if (it != guion_.end() && !it->isEmpty()) resp = it->size() > 1 ? it->takeFirst() : it->first();
  // The request is already recorded, and the connection stays open without an answer until the
  // client gives up.
  if (resp.cuelga) return;
  QByteArray salida = "HTTP/1.1 " + QByteArray::number(resp.status) + ' ' + resp.razon + "\r\n";
  // A 204 answer may not carry a body, so its length and content are left out.
  if (resp.status != 204) {
    salida += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(resp.cuerpo.size()) + "\r\n";
  }
  salida += "Connection: close\r\n\r\n";
  if (resp.status != 204) salida += resp.cuerpo;
  s->write(salida);
  s->flush();
  // The socket closes once the pending bytes are written, in line with the Connection header just
  // sent.
  s->disconnectFromHost();
}
