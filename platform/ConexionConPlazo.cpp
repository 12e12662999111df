/*
 * Runs socket steps against one absolute deadline, so calls given the same plazo share a single
 * time budget instead of each starting a new one. The sockets made here are non-blocking:
 * connecting, sending and receiving wait in Espera, which polls for at most the time left, and
 * report through Paso. A name lookup cannot be interrupted, so it runs on a detached thread while
 * the caller waits on a condition variable.
 */
#include "platform/ConexionConPlazo.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <cerrno>
#include <netdb.h>
#include <poll.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Time left in whole milliseconds, held to 0..60000: it fits poll's int and is never negative,
// which poll would take as no limit. With 0.4 ms left it gives 0, which callers treat as expired.
int RestoMs(PlazoConexion plazo) {
  const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(plazo - std::chrono::steady_clock::now());
  return resto.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(resto.count(), 60000));
}

// Waits until fd is ready for `eventos`; FueraDePlazo at the deadline.
Paso Espera(int fd, short eventos, PlazoConexion plazo) {
  // poll can return early on a signal (EINTR) or at the 60000 ms cap; either way the time left is
  // worked out again.
  for (;;) {
    const int resto = RestoMs(plazo);
    if (resto == 0) return {Paso::FueraDePlazo};
    pollfd espera{fd, eventos, 0};
    const int listo = ::poll(&espera, 1, resto);
    if (listo > 0) return {};
    if (listo < 0 && errno != EINTR) return {Paso::Fallo, errno};
  }
}

Paso Conecta(int familia, const sockaddr* direccion, socklen_t largo, PlazoConexion plazo, Descriptor& socket) {
  Descriptor fd(::socket(familia, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.Valido()) return {Paso::Fallo, errno};
  for (;;) {
    if (::connect(fd.fd(), direccion, largo) == 0) break;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      // A local socket whose queue of waiting connections is full: no way to wait for room
      // but trying again.
      if (RestoMs(plazo) == 0) return {Paso::FueraDePlazo};
      ::usleep(20000);
      continue;
    }
    if (errno != EINPROGRESS) return {Paso::Fallo, errno};
    if (const Paso p = Espera(fd.fd(), POLLOUT, plazo); p.resultado != Paso::Hecho) return p;
    // Writable means the attempt has ended, not that it succeeded; SO_ERROR holds its outcome, 0
    // when connected.
    int error = 0;
    socklen_t largoError = sizeof error;
    if (::getsockopt(fd.fd(), SOL_SOCKET, SO_ERROR, &error, &largoError) != 0) return {Paso::Fallo, errno};
    if (error != 0) return {Paso::Fallo, error};
    break;
  }
  // Handed over only on success; on the earlier returns fd closes itself and the caller's socket
  // stays as it was.
  socket = std::move(fd);
  return {};
}

}  // namespace

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

Descriptor& Descriptor::operator=(Descriptor&& otro) noexcept {
  if (this != &otro) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = otro.fd_;
    otro.fd_ = -1;
  }
  return *this;
}

Paso ConectaLocal(const QByteArray& ruta, bool abstracto, PlazoConexion plazo, Descriptor& socket) {
  sockaddr_un direccion {};
  direccion.sun_family = AF_UNIX;
  const size_t desde = abstracto ? 1 : 0;
  // A path needs room for its final zero and an abstract name for its leading one, both already
  // there from the zeroed struct. With the 108 bytes of Linux, a path may have 107 and an abstract
  // name 106.
  if (static_cast<size_t>(ruta.size()) + desde >= sizeof direccion.sun_path) return {Paso::Fallo, ENAMETOOLONG};
  std::memcpy(direccion.sun_path + desde, ruta.constData(), static_cast<size_t>(ruta.size()));
  // An abstract name is exactly its bytes, with no terminating zero.
  const auto largo = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + desde + static_cast<size_t>(ruta.size()) +
                                            (abstracto ? 0 : 1));
  return Conecta(AF_UNIX, reinterpret_cast<const sockaddr*>(&direccion), largo, plazo, socket);
}

Paso ConectaDireccion(const Direccion& direccion, PlazoConexion plazo, Descriptor& socket) {
  return Conecta(direccion.bytes.ss_family, reinterpret_cast<const sockaddr*>(&direccion.bytes), direccion.largo, plazo,
                 socket);
}

Resolucion Resuelve(const QByteArray& host, quint16 puerto, int familia, bool soloNumerica, PlazoConexion plazo) {
  // Shared with the resolver's thread, which may outlive this call.
  struct Estado {
    std::mutex m;
    std::condition_variable listo;
    bool hecho = false;
    Resolucion r;
  };
  auto estado = std::make_shared<Estado>();
  const auto resuelve = [estado, host, puerto, familia](bool numerica) {
    addrinfo pista {};
    pista.ai_family = familia;
    pista.ai_socktype = SOCK_STREAM;
    pista.ai_flags = AI_ADDRCONFIG | (numerica ? AI_NUMERICHOST : 0);
    addrinfo* lista = nullptr;
    const int error = ::getaddrinfo(host.constData(), QByteArray::number(puerto).constData(), &pista, &lista);
    Resolucion r;
    if (error != 0) r.error = QString::fromLocal8Bit(::gai_strerror(error));
    for (const addrinfo* a = lista; a != nullptr; a = a->ai_next) {
      if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
      Direccion d;
      std::memcpy(&d.bytes, a->ai_addr, a->ai_addrlen);
      d.largo = a->ai_addrlen;
      r.direcciones.push_back(d);
    }
    if (lista != nullptr) ::freeaddrinfo(lista);
    // The lock covers only the publishing of the result, not the lookup, so the caller can wake at
    // its deadline while getaddrinfo is still running.
    const std::lock_guard<std::mutex> cierre(estado->m);
    estado->r = std::move(r);
    estado->hecho = true;
    estado->listo.notify_all();
  };
  if (soloNumerica) {
    // Runs on this thread, so estado->r can be read without the lock afterwards; AI_NUMERICHOST
    // keeps it from asking a name server.
    resuelve(true);
    return estado->r;
  }
  try {
    std::thread(resuelve, false).detach();
  } catch (const std::system_error& e) {
    return {{}, QStringLiteral("no thread to resolve the name (%1)").arg(QString::fromLocal8Bit(e.what())), false};
  }
  std::unique_lock<std::mutex> cierre(estado->m);
  // The predicate covers a result that came before the wait began, and spurious wake-ups. After a
  // timeout the thread's own reference keeps estado alive.
  if (!estado->listo.wait_until(cierre, plazo, [&] { return estado->hecho; })) return {{}, {}, true};
  return estado->r;
}

Paso EnviaTodo(int fd, const QByteArray& bytes, PlazoConexion plazo) {
  for (qsizetype hecho = 0; hecho < bytes.size();) {
    if (const Paso p = Espera(fd, POLLOUT, plazo); p.resultado != Paso::Hecho) return p;
    // A partial write advances hecho and the rest goes on the next turn. MSG_NOSIGNAL turns a gone
    // peer into EPIPE instead of a SIGPIPE, which by default ends the process.
    const ssize_t n = ::send(fd, bytes.constData() + hecho, static_cast<size_t>(bytes.size() - hecho), MSG_NOSIGNAL);
    if (n > 0) hecho += n;
    else if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) return {Paso::Cerrado};
    else if (n < 0 && errno != EINTR && errno != EAGAIN) return {Paso::Fallo, errno};
  }
  return {};
}

Paso LeeExacto(int fd, char* destino, size_t n, PlazoConexion plazo) {
  for (size_t leido = 0; leido < n;) {
    if (const Paso p = Espera(fd, POLLIN, plazo); p.resultado != Paso::Hecho) return p;
    const ssize_t r = ::recv(fd, destino + leido, n - leido, 0);
    // A short read loops for the remainder; r == 0 is the peer's orderly close, even when part of
    // destino is already filled.
    if (r > 0) leido += static_cast<size_t>(r);
    else if (r == 0 || errno == ECONNRESET) return {Paso::Cerrado};
    else if (errno != EINTR && errno != EAGAIN) return {Paso::Fallo, errno};
  }
  return {};
}
