#pragma once

#include <QtGlobal>
#include <QByteArray>

#include <functional>

// A PMS on a plain socket, outside the event loop, that reads only when told: its receive
// buffer is small and its segments too (on loopback the sender's buffer grows with the
// segment size, to megabytes), so what a program writes while it does not read soon waits
// in the program. Sends and the first answer block for at most 10 s each.
class PMSQueNoLee final {
 public:
  explicit PMSQueNoLee(quint16 puerto, int bufferRecepcion = 4096);
  ~PMSQueNoLee();
  Q_DISABLE_COPY_MOVE(PMSQueNoLee)

  bool Conectado() const { return conectado_; }
  // Sends every byte; false when the connection fails or stays full.
  bool Envia(const QByteArray& bytes);
  // Sends a request and waits for the first byte of its answer: the program has taken the
  // connection up (until then the system would hold whatever is sent).
  bool Pide(const QByteArray& registro);
  // Reads (handling events meanwhile) until n ETX have come or the time is over; all read
  // so far.
  QByteArray LeeHasta(int n, int milisegundos);
  // Reads (handling events meanwhile) until the program closes the connection; false when
  // the time ran out first. All read so far goes to leido.
  bool LeeHastaElCierre(int milisegundos, QByteArray& leido);
  // Sends the block again and again while sigue() allows; true when the program closed the
  // connection first.
  bool EnviaHastaQueLeCorten(const QByteArray& bloque, const std::function<bool()>& sigue);
  qint64 Enviados() const { return enviados_; }

 private:
  // Takes what has come without waiting; true once the connection has ended.
  bool LeeLoQueHay();

  int fd_ = -1;
  bool conectado_ = false;
  qint64 enviados_ = 0;
  QByteArray leido_;
};
