/*
 * Acts as a loopback client that leaves data unread until told, so that the other side's writes
 * back up. The constructor connects, and Conectado tells whether that worked. Whatever any method
 * receives is appended to one buffer that is never cleared, so counts and returned bytes cover the
 * whole connection.
 */
#include "tests/support/PMSQueNoLee.h"

#include "platform/Espera.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

PMSQueNoLee::PMSQueNoLee(quint16 puerto, int bufferRecepcion) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bufferRecepcion, sizeof bufferRecepcion);
  // Set before connect, because the segment size is announced in the handshake.
  const int segmento = 536;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_MAXSEG, &segmento, sizeof segmento);
  const timeval plazo{10, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &plazo, sizeof plazo);
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &plazo, sizeof plazo);
  sockaddr_in destino{};
  destino.sin_family = AF_INET;
  destino.sin_port = htons(puerto);
  destino.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  conectado_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&destino), sizeof destino) == 0;
}

PMSQueNoLee::~PMSQueNoLee() { ::close(fd_); }

bool PMSQueNoLee::Envia(const QByteArray& bytes) {
  qsizetype hecho = 0;
  while (conectado_ && hecho < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.constData() + hecho, static_cast<size_t>(bytes.size() - hecho), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A send that times out lands here too, with the bytes accepted so far still counted in
    // enviados_.
    if (n <= 0) return false;
    hecho += n;
    enviados_ += n;
  }
  return conectado_;
}

bool PMSQueNoLee::Pide(const QByteArray& registro) {
  if (!Envia(registro)) return false;
  char c;
  if (::recv(fd_, &c, 1, 0) != 1) return false;
  // Kept so that later reads return the answer whole.
  leido_.append(c);
  return true;
}

bool PMSQueNoLee::LeeLoQueHay() {
  char b[65536];
  while (true) {
    const ssize_t r = ::recv(fd_, b, sizeof b, MSG_DONTWAIT);
    if (r > 0) {
      leido_.append(b, r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    // Zero is an orderly close. EAGAIN only means nothing is waiting, so the connection is still
    // open; other errors, such as a reset, count as its end.
    return r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
  }
}

QByteArray PMSQueNoLee::LeeHasta(int n, int milisegundos) {
  // The ETX count includes earlier reads: after two have come, waiting for one more takes n = 3.
  EsperaHasta(
      [&] {
        LeeLoQueHay();
        return leido_.count('\x03') >= n;
      },
      milisegundos);
  return leido_;
}

bool PMSQueNoLee::LeeHastaElCierre(int milisegundos, QByteArray& leido) {
  const bool cerrado = EsperaHasta([&] { return LeeLoQueHay(); }, milisegundos);
  // Filled in on a timeout as well.
  leido = leido_;
  return cerrado;
}

bool PMSQueNoLee::EnviaHastaQueLeCorten(const QByteArray& bloque, const std::function<bool()>& sigue) {
  while (sigue()) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a signal that would
    // end the test process. A timeout gives false.
    if (::send(fd_, bloque.constData(), static_cast<size_t>(bloque.size()), MSG_NOSIGNAL) < 0)
      return errno == EPIPE || errno == ECONNRESET;
    enviados_ += bloque.size();
  }
  return false;
}
