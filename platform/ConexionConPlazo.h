#pragma once

#include <QtGlobal>
#include <QByteArray>
#include <QString>

#include <chrono>
#include <vector>

#include <sys/socket.h>

// Socket steps that end by a deadline whatever the peer does, for checks that run inside
// someone else's process (a host of the card library) and must neither hold it nor run
// anything in a child of it: connecting, resolving a host name, writing and reading.

using PlazoConexion = std::chrono::steady_clock::time_point;

// A descriptor closed with the object.
class Descriptor final {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor();
  Descriptor(Descriptor&& otro) noexcept : fd_(otro.fd_) { otro.fd_ = -1; }
  Descriptor& operator=(Descriptor&& otro) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int fd() const { return fd_; }
  bool Valido() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// How a step ended; with Fallo, `numero` is the errno.
struct Paso {
  enum Resultado { Hecho, Cerrado, FueraDePlazo, Fallo } resultado = Hecho;
  int numero = 0;
};

// Connects to a local socket: its path, in the file system or in the abstract namespace.
Paso ConectaLocal(const QByteArray& ruta, bool abstracto, PlazoConexion plazo, Descriptor& socket);

struct Direccion {
  sockaddr_storage bytes {};
  socklen_t largo = 0;
};
Paso ConectaDireccion(const Direccion& direccion, PlazoConexion plazo, Descriptor& socket);

struct Resolucion {
  std::vector<Direccion> direcciones;
  QString error;              // with no address: the resolver's reason
  bool fueraDePlazo = false;  // with no address: the resolver did not answer in time
};
// The stream addresses of a host and port (`familia` AF_UNSPEC, AF_INET or AF_INET6). A
// numeric address is read at once; a name is asked of the resolver on a thread of its own,
// which is left to end by itself when the deadline comes first.
Resolucion Resuelve(const QByteArray& host, quint16 puerto, int familia, bool soloNumerica, PlazoConexion plazo);

// All the bytes written, or why not (Cerrado: the peer is gone).
Paso EnviaTodo(int fd, const QByteArray& bytes, PlazoConexion plazo);
// Exactly n bytes read into `destino`, or why not (Cerrado: the peer closed first).
Paso LeeExacto(int fd, char* destino, size_t n, PlazoConexion plazo);
