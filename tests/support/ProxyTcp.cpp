/*
 * Relays TCP connections on a separate thread and breaks them on request. Each accepted client is
 * paired with a new socket to the destination, and signal handlers carry bytes, and the end of a
 * connection, from one to the other. The public methods run their work on the relay's thread and
 * block until it is done, so the relay's state needs no lock; calling them from that same thread
 * would deadlock. The statement faults are only armed by their calls and strike later, inside the
 * data handlers.
 */
#include "tests/support/ProxyTcp.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <sys/socket.h>

// Owns the listener and all sockets as child objects, so deleting it closes whatever is still
// open, frozen connections included.
class ProxyTcp::Reenviador final : public QObject {
 public:
  Reenviador(QString host, quint16 puerto) : host_(std::move(host)), puerto_(puerto) {}

  quint16 Escucha(quint16 puerto = 0) {
    // The server is created here and not in the constructor, which runs on the caller's thread, so
    // that it belongs to the thread that uses it. Port 0 lets the system choose. A return of 0
    // means that listening failed, as it does when the server is already listening.
    if (!servidor_) {
      servidor_ = new QTcpServer(this);
      QObject::connect(servidor_, &QTcpServer::newConnection, this, [this] { Acepta(); });
    }
    if (!servidor_->listen(QHostAddress::LocalHost, puerto)) return 0;
    return servidor_->serverPort();
  }

  // Frozen server sockets are no longer in sockets_, so they survive this and Detiene.
  void Corta() {
    for (const QPointer<QTcpSocket>& s : sockets_) {
      if (s) s->abort();
    }
    sockets_.clear();
    parejas_.clear();
  }

  void Detiene() {
    if (servidor_) servidor_->close();
    Corta();
  }

  void Congela() {
    for (const auto& [cliente, destino] : parejas_) {
      if (!cliente || !destino) continue;
      // Unhooked first, or the client's abort would pass its end on to the server's side, which
      // has to stay open.
      QObject::disconnect(cliente, nullptr, destino, nullptr);
      QObject::disconnect(destino, nullptr, cliente, nullptr);
      // A reset, not an orderly end: the client's next read or write fails at once.
      const linger ahora{1, 0};
      ::setsockopt(static_cast<int>(cliente->socketDescriptor()), SOL_SOCKET, SO_LINGER, &ahora, sizeof ahora);
      cliente->abort();
      // Out of sockets_, so that a later Corta does not close it.
      sockets_.removeAll(destino);
      congeladas_ << destino;
    }
    parejas_.clear();
  }

  int CongeladasAbiertas() const {
    int n = 0;
    for (const QPointer<QTcpSocket>& s : congeladas_)
      if (s && s->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
  }

  // Shares pierde_ with PierdeRespuesta, so whichever is called last before a statement decides
  // what happens to it.
  void TragaSentencia() { pierde_ = Pierde::Traga; }

  void PierdeRespuesta(bool detiene) {
    pierde_ = Pierde::Sentencia;
    detiene_ = detiene;
  }

 private:
  void Acepta() {
    // One newConnection signal may stand for several waiting clients, so the queue is emptied.
    while (QTcpSocket* cliente = servidor_->nextPendingConnection()) {
      auto* destino = new QTcpSocket(this);
      cliente->setParent(this);
      sockets_ << cliente << destino;
      parejas_.append(std::make_pair(QPointer<QTcpSocket>(cliente), QPointer<QTcpSocket>(destino)));
      // The peer is the context object of each handler, which lets Congela and Calla remove the
      // handlers by naming the two sockets.
      QObject::connect(cliente, &QTcpSocket::readyRead, destino, [this, cliente, destino] {
        const QByteArray datos = cliente->readAll();
        if (pierde_ == Pierde::Traga) {
          const qsizetype antes = OrdenSentencia(datos);
          if (antes >= 0) {
            pierde_ = Pierde::Nada;
            // Only the commands before the statement go on: with packets at 0 and 9 and the
            // statement second, the first 9 bytes. The flush has to precede Calla, whose abort
            // drops unsent bytes.
            destino->write(datos.left(Paquetes(datos)[antes]));
            destino->flush();
            Calla(cliente, destino);
            return;
          }
        }
        // The statement itself is passed on below; what is kept is the number of replies due
        // before its own.
        if (pierde_ == Pierde::Sentencia) {
          const qsizetype antes = OrdenSentencia(datos);
          if (antes >= 0) {
            pierde_ = Pierde::Respuesta;
            respuestasAntes_ = antes;
          }
        }
        destino->write(datos);
      });
      QObject::connect(destino, &QTcpSocket::readyRead, cliente, [this, cliente, destino] {
        QByteArray datos = destino->readAll();
        if (pierde_ == Pierde::Respuesta) {
          // The replies to the commands sent before the statement (one packet each) go
          // through; the statement's own is lost with the connections.
          const QList<qsizetype> paquetes = Paquetes(datos);
          if (paquetes.size() > respuestasAntes_) {
            cliente->write(datos.left(paquetes[respuestasAntes_]));
            pierde_ = Pierde::Nada;
            if (detiene_) servidor_->close();
            Corta();
            return;
          }
          // Counts down over several reads: with 2 replies due first, a read of one packet leaves
          // 1, and in a next read of two packets the statement's reply is the one at index 1.
          respuestasAntes_ -= paquetes.size();
        }
        cliente->write(datos);
      });
      // An end on either side is handed to the other, and disconnectFromHost sends pending data
      // before it closes.
      QObject::connect(cliente, &QTcpSocket::disconnected, destino, [destino] { destino->disconnectFromHost(); });
      QObject::connect(destino, &QTcpSocket::disconnected, cliente, [cliente] { cliente->disconnectFromHost(); });
      QObject::connect(destino, &QTcpSocket::connected, cliente, [cliente, destino] {
        // Sends on what the client socket already holds when the destination opens.
        if (cliente->bytesAvailable() > 0) destino->write(cliente->readAll());
      });
      destino->connectToHost(host_, puerto_);
    }
  }

  // Where each packet of the MySQL protocol starts in a stretch of a stream (a 3-byte
  // length, a sequence byte, then the payload).
  static QList<qsizetype> Paquetes(const QByteArray& datos) {
    // The stretch must begin at a packet header. Length bytes 5, 0, 0 put the next packet at 4 + 5
    // = 9; fewer than four bytes left end the list.
    QList<qsizetype> inicios;
    for (qsizetype i = 0; i + 4 <= datos.size();) {
      inicios << i;
      const auto byte = [&](qsizetype n) { return static_cast<quint8>(datos[i + n]); };
      i += 4 + (byte(0) | byte(1) << 8 | byte(2) << 16);
    }
    return inicios;
  }

  // How many commands a client's packets send before a statement to run (a query,
  // COM_QUERY, or the run of a prepared one, COM_STMT_EXECUTE), or -1 for none.
  static qsizetype OrdenSentencia(const QByteArray& datos) {
    const QList<qsizetype> paquetes = Paquetes(datos);
    for (qsizetype n = 0; n < paquetes.size(); ++n) {
      // Skips the four header bytes to reach the command byte. If the second packet is the first
      // with a statement, the result is 1.
      const qsizetype i = paquetes[n] + 4;
      if (i < datos.size() && (datos[i] == 0x03 || datos[i] == 0x17)) return n;
    }
    return -1;
  }

  // The pair stops relaying: the server's side closes, the client's stays open and silent
  // (what it sends is read and dropped).
  void Calla(QTcpSocket* cliente, QTcpSocket* destino) {
    // Both directions are unhooked before the abort, or the server side's end would close the
    // client too. The client stays in sockets_, so Corta can still close it.
    QObject::disconnect(cliente, nullptr, destino, nullptr);
    QObject::disconnect(destino, nullptr, cliente, nullptr);
    QObject::disconnect(cliente, &QTcpSocket::readyRead, nullptr, nullptr);
    QObject::connect(cliente, &QTcpSocket::readyRead, cliente, [cliente] { cliente->readAll(); });
    destino->abort();
    for (auto it = parejas_.begin(); it != parejas_.end(); ++it) {
      if (it->first == cliente) {
        parejas_.erase(it);
        break;
      }
    }
  }

  enum class Pierde { Nada, Sentencia, Respuesta, Traga };
  // One state for the whole relay, not one per pair: the first statement on whichever connection
  // triggers it. It goes back to Nada after striking, so each arming works once.
  Pierde pierde_ = Pierde::Nada;
  qsizetype respuestasAntes_ = 0;
  bool detiene_ = false;
  QString host_;
  quint16 puerto_;
  QTcpServer* servidor_ = nullptr;
  QList<QPointer<QTcpSocket>> sockets_;
  QList<std::pair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> parejas_;
  // The server's side of frozen connections, kept open until the server ends them.
  QList<QPointer<QTcpSocket>> congeladas_;
};

// The relay has no parent, which moveToThread requires. The blocking call makes Puerto() valid on
// return; it is 0 if listening failed.
ProxyTcp::ProxyTcp(const QString& hostDestino, quint16 puertoDestino) : hilo_(std::make_unique<QThread>()) {
  reenviador_ = new Reenviador(hostDestino, puertoDestino);
  reenviador_->moveToThread(hilo_.get());
  hilo_->start();
  QMetaObject::invokeMethod(reenviador_, [this] { puerto_ = reenviador_->Escucha(); }, Qt::BlockingQueuedConnection);
}

ProxyTcp::~ProxyTcp() {
  QMetaObject::invokeMethod(reenviador_, [this] {
    reenviador_->Detiene();
    // Deleted on its own thread, where its sockets live, and while that thread's event loop still
    // runs.
    delete reenviador_;
  }, Qt::BlockingQueuedConnection);
  hilo_->quit();
  hilo_->wait();
}

void ProxyTcp::CortaConexiones() {
  QMetaObject::invokeMethod(reenviador_, [this] { reenviador_->Corta(); }, Qt::BlockingQueuedConnection);
}

void ProxyTcp::Detiene() {
  QMetaObject::invokeMethod(reenviador_, [this] { reenviador_->Detiene(); }, Qt::BlockingQueuedConnection);
}

void ProxyTcp::Congela() {
  QMetaObject::invokeMethod(reenviador_, [this] { reenviador_->Congela(); }, Qt::BlockingQueuedConnection);
}

int ProxyTcp::CongeladasAbiertas() {
  int n = 0;
  QMetaObject::invokeMethod(reenviador_, [this, &n] { n = reenviador_->CongeladasAbiertas(); },
                            Qt::BlockingQueuedConnection);
  return n;
}

void ProxyTcp::TragaSentencia() {
  QMetaObject::invokeMethod(reenviador_, [this] { reenviador_->TragaSentencia(); }, Qt::BlockingQueuedConnection);
}

void ProxyTcp::PierdeRespuesta(bool detiene) {
  QMetaObject::invokeMethod(reenviador_, [this, detiene] { reenviador_->PierdeRespuesta(detiene); },
                            Qt::BlockingQueuedConnection);
}

bool ProxyTcp::Reanuda() {
  quint16 puerto = 0;
  QMetaObject::invokeMethod(reenviador_, [this, &puerto] { puerto = reenviador_->Escucha(puerto_); },
                            Qt::BlockingQueuedConnection);
  // A failed listen gives 0, which differs from the port held before.
  return puerto == puerto_;
}
