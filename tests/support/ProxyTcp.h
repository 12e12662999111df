#pragma once

#include <QtGlobal>
#include <QString>

#include <memory>

class QThread;

// A TCP relay on loopback, run on a thread of its own so that a blocking client (a
// database driver) can talk through it: everything that arrives on its port goes to the
// destination and back. Tests cut the connections under a client, stop the relay, or lose
// a server's reply, to see how the client behaves when its server goes away.
class ProxyTcp final {
 public:
  ProxyTcp(const QString& hostDestino, quint16 puertoDestino);
  ~ProxyTcp();
  Q_DISABLE_COPY_MOVE(ProxyTcp)

  quint16 Puerto() const { return puerto_; }
  // Closes every relayed connection; new ones are still accepted.
  void CortaConexiones();
  // Closes every connection and stops listening: new connections are refused.
  void Detiene();
  // The server's reply to the next statement a client sends is lost: the relay passes the
  // statement on and cuts every connection when the reply arrives (with detiene, it stops
  // listening as well), so the server has done what it was asked and the client never hears
  // it, as when the line breaks between them.
  void PierdeRespuesta(bool detiene);
  // The next statement a client sends is swallowed: it never reaches the server, whose side
  // of that connection is closed (the server undoes what the session held), while the
  // client's side stays open and hears nothing more, as from a server machine that hangs or
  // lost its power without a reset. New connections are relayed as before.
  void TragaSentencia();
  // Listens again on the same port (the server is back); false when the port was taken.
  bool Reanuda();
  // Freezes every relayed connection as a client that lost its power or its network
  // leaves it: the client's side is reset, the server's side stays open and hears nothing
  // more (no end, no data). New connections are still relayed.
  void Congela();
  // How many frozen connections the server has not ended yet.
  int CongeladasAbiertas();

  class Reenviador;

 private:
  std::unique_ptr<QThread> hilo_;
  Reenviador* reenviador_ = nullptr;
  quint16 puerto_ = 0;
};
