/*
 * Serves a Unix socket from one thread that polls a wake-up pipe, the listening socket and the
 * connected clients. The constructor prepares the descriptors before starting the thread; if that
 * fails, error_ is set and no thread runs. The destructor wakes the thread through the pipe, joins
 * it and only then closes the shared descriptors. Client descriptors belong to Atiende alone, so
 * no lock is needed.
 */
#include "tests/support/WaylandFalso.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A message of the Wayland wire: object, size and opcode, arguments; words in the
// machine's byte order.
QByteArray Mensaje(quint32 objeto, quint16 codigo, std::initializer_list<quint32> argumentos) {
  // The size includes the 8-byte header: one argument makes 12, so with opcode 0 the second word
  // is 0x000C0000.
  std::vector<quint32> palabras{objeto, (static_cast<quint32>(8 + 4 * argumentos.size()) << 16) | codigo};
  palabras.insert(palabras.end(), argumentos);
  return QByteArray(reinterpret_cast<const char*>(palabras.data()), static_cast<qsizetype>(4 * palabras.size()));
}

}  // namespace

WaylandFalso::WaylandFalso(const QString& carpeta, const QString& nombre, Conducta conducta) : conducta_(conducta) {
  const QByteArray ruta = QFile::encodeName(carpeta + u'/' + nombre);
  sockaddr_un direccion {};
  direccion.sun_family = AF_UNIX;
  // Leaves at least the last byte of the zeroed sun_path untouched, which keeps the path
  // terminated.
  const size_t largo = std::min(static_cast<size_t>(ruta.size()), sizeof direccion.sun_path - 1);
  std::memcpy(direccion.sun_path, ruta.constData(), largo);
  escucha_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (escucha_ < 0 || ::bind(escucha_, reinterpret_cast<const sockaddr*>(&direccion), sizeof direccion) != 0 ||
      ::listen(escucha_, 16) != 0 || ::pipe2(despertar_, O_CLOEXEC) != 0) {
    error_ = QFile::decodeName(ruta) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return;
  }
  hilo_ = std::thread([this] { Atiende(); });
}

WaylandFalso::~WaylandFalso() {
  // Not joinable when the constructor gave up early.
  if (hilo_.joinable()) {
    [[maybe_unused]] const ssize_t n = ::write(despertar_[1], "x", 1);
    hilo_.join();
  }
  for (const int fd : {escucha_, despertar_[0], despertar_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

void WaylandFalso::Atiende() {
  std::vector<int> clientes;
  for (;;) {
    std::vector<pollfd> fds{{despertar_[0], POLLIN, 0}, {escucha_, POLLIN, 0}};
    // Clients start at index 2 in the same order, so fds[2 + i] belongs to clientes[i].
    for (const int c : clientes) fds.push_back({c, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) break;
    // Backwards, so that erasing a client does not shift those still to be visited.
    for (size_t i = clientes.size(); i-- > 0;) {
      if (fds[2 + i].revents == 0) continue;
      // The first request of a client: wl_display.sync (object 1, opcode 0) with the id of
      // its callback. The answer: the callback's done, then the display frees the id.
      quint32 peticion[3] = {};
      const ssize_t n = ::read(clientes[i], peticion, sizeof peticion);
      // The low half of the second word is the opcode. With Calla the bytes are read and dropped,
      // and the connection stays open.
      if (n == sizeof peticion && conducta_ == Conducta::Responde && peticion[0] == 1 && (peticion[1] & 0xffff) == 0) {
        const QByteArray r = Mensaje(peticion[2], 0, {1}) + Mensaje(1, 1, {peticion[2]});
        ::send(clientes[i], r.constData(), static_cast<size_t>(r.size()), MSG_NOSIGNAL);
      }
      // Zero means the client hung up, a negative value that the read failed.
      if (n <= 0) {
        ::close(clientes[i]);
        clientes.erase(clientes.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    // New clients are taken after the loop above because they have no entry in this round's fds.
    if (fds[1].revents != 0) {
      const int fd = ::accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0 && conducta_ == Conducta::Cierra) ::close(fd);
      else if (fd >= 0) clientes.push_back(fd);
    }
  }
  for (const int c : clientes) ::close(c);
}
