/*
 * Holds the test's end of one loopback TCP connection and sorts what arrives into framed records
 * and stray bytes. Incoming data reaches Lee through readyRead, so the waiting methods just watch
 * the record list or the socket state until it changes. The half-built record and its flag are
 * members, which lets a frame split over several reads carry on where it stopped.
 */
#include "tests/support/ClientePMS.h"

#include "platform/Espera.h"
#include "shared/Ansi.h"

#include <QTcpServer>

#include <gtest/gtest.h>

ClientePMS::ClientePMS() {
  reloj_.start();
  QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { Lee(); });
}

// Drops the connection while the buffers that Lee fills still exist: socket_ is declared first, so
// it is destroyed after them.
ClientePMS::~ClientePMS() { socket_.abort(); }

bool ClientePMS::Conecta(quint16 puerto, int milisegundos) {
  socket_.connectToHost(QHostAddress::LocalHost, puerto);
  return EsperaHasta([this] { return socket_.state() == QAbstractSocket::ConnectedState; }, milisegundos);
}

void ClientePMS::EnviaBytes(const QByteArray& bytes) {
  socket_.write(bytes);
  socket_.flush();
}

void ClientePMS::Envia(const QString& cuerpo) { EnviaBytes('\x02' + AnsiDeTexto(cuerpo) + '\x03'); }

void ClientePMS::Cierra() {
  socket_.flush();
  socket_.disconnectFromHost();
}

bool ClientePMS::EsperaRegistros(int n, int milisegundos) {
  return EsperaHasta([this, n] { return static_cast<int>(recibidos_.size()) >= n; }, milisegundos);
}

QStringList ClientePMS::Pide(const QString& cuerpo, int respuestas, int milisegundos) {
  // Counted before sending, so earlier records cannot satisfy the wait: with 2 already in and one
  // answer due, it waits for 3 and returns from index 2.
  const auto antes = static_cast<int>(recibidos_.size());
  Envia(cuerpo);
  if (!EsperaRegistros(antes + respuestas, milisegundos)) ADD_FAILURE() << "no answer to " << cuerpo.toStdString();
  return Cuerpos().mid(antes);
}

bool ClientePMS::EsperaCierre(int milisegundos) {
  return EsperaHasta([this] { return socket_.state() == QAbstractSocket::UnconnectedState; }, milisegundos);
}

bool ClientePMS::Conectado() const { return socket_.state() == QAbstractSocket::ConnectedState; }

QStringList ClientePMS::Cuerpos() const {
  QStringList cuerpos;
  for (const Recibido& r : recibidos_) cuerpos.append(r.cuerpo);
  return cuerpos;
}

void ClientePMS::Lee() {
  for (char c : socket_.readAll()) {
    if (c == '\x02') {
      // A record cut short by the next STX is no record: its bytes count as unframed.
      if (enRegistro_) sinMarco_ += '\x02' + pendiente_;
      enRegistro_ = true;
      pendiente_.clear();
    } else if (c == '\x03' && enRegistro_) {
      // An ETX with no open record fails this test and ends up among the stray bytes.
      recibidos_.push_back({TextoDeAnsi(pendiente_), reloj_.elapsed()});
      enRegistro_ = false;
    } else if (enRegistro_) {
      pendiente_.append(c);
    } else {
      sinMarco_.append(c);
    }
  }
}

quint16 PuertoLibre() {
  QTcpServer servidor;
  // Port 0 lets the system choose; the listener closes on return, which frees the number but does
  // not reserve it. 0 means that listening failed.
  if (!servidor.listen(QHostAddress::LocalHost, 0)) return 0;
  return servidor.serverPort();
}
