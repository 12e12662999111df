#include "tests/support/PantallaAusente.h"

#include "platform/Pantalla.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool PuertoLibre(int puerto) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in direccion {};
  direccion.sin_family = AF_INET;
  direccion.sin_port = htons(static_cast<uint16_t>(puerto));
  direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool conecta = ::connect(fd, reinterpret_cast<const sockaddr*>(&direccion), sizeof direccion) == 0;
  ::close(fd);
  return !conecta;
}

// Where the X client library looks for the local socket of display N (first under this name
// in the abstract namespace, then in the file system).
QByteArray RutaSocketX(int n) { return "/tmp/.X11-unix/X" + QByteArray::number(n); }

// The stand-ins' display numbers lie past those PantallaAusente looks at, so that a display
// it finds free never becomes a stand-in of another test run.
constexpr int kPrimeraFalsa = 1000;
constexpr int kUltimaFalsa = 1999;

enum class Conducta { Cierra, Rechaza, Calla, Acepta };

int EscuchaEn(int fd, const sockaddr* direccion, socklen_t largo) {
  if (fd >= 0 && ::bind(fd, direccion, largo) == 0 && ::listen(fd, 16) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

int EscuchaTcp(int n) {
  sockaddr_in direccion {};
  direccion.sin_family = AF_INET;
  direccion.sin_port = htons(static_cast<uint16_t>(6000 + n));
  direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return EscuchaEn(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), reinterpret_cast<const sockaddr*>(&direccion),
                   sizeof direccion);
}

int EscuchaUnix(const QByteArray& ruta, bool abstracto) {
  sockaddr_un direccion {};
  direccion.sun_family = AF_UNIX;
  const size_t desde = abstracto ? 1 : 0;
  std::memcpy(direccion.sun_path + desde, ruta.constData(), static_cast<size_t>(ruta.size()));
  const auto largo = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + desde + static_cast<size_t>(ruta.size()) +
                                            (abstracto ? 0 : 1));
  return EscuchaEn(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0), reinterpret_cast<const sockaddr*>(&direccion),
                   largo);
}

// The length of a whole connection setup request once its 12-byte head has come, else 0.
qsizetype LargoPeticion(const QByteArray& b) {
  if (b.size() < 12) return 0;
  const auto u16 = [&](int i) {
    const auto alto = static_cast<uchar>(b[b[0] == 'B' ? i : i + 1]), bajo = static_cast<uchar>(b[b[0] == 'B' ? i + 1 : i]);
    return (alto << 8) | bajo;
  };
  const auto relleno = [](int n) { return (n + 3) & ~3; };
  return 12 + relleno(u16(6)) + relleno(u16(8));
}

// Numbers of 16 or 32 bits in the byte order the client chose ('B': most significant first).
class Respuesta {
 public:
  explicit Respuesta(char orden) : primeroAlto_(orden == 'B') {}
  Respuesta& Byte(int v) {
    bytes_.append(static_cast<char>(v));
    return *this;
  }
  Respuesta& N16(quint32 v) { return Numero(v, 2); }
  Respuesta& N32(quint32 v) { return Numero(v, 4); }
  Respuesta& Texto(const QByteArray& texto) {
    bytes_ += texto + QByteArray((4 - texto.size() % 4) % 4, '\0');
    return *this;
  }
  QByteArray bytes() const { return bytes_; }

 private:
  Respuesta& Numero(quint32 v, int n) {
    for (int i = 0; i < n; ++i) Byte(static_cast<int>(v >> (8 * (primeroAlto_ ? n - 1 - i : i))));
    return *this;
  }
  bool primeroAlto_;
  QByteArray bytes_;
};

// The server's answer to the setup request: "Failed" with the reason, or "Success" with a
// server of one screen (no formats, no depths), all a client needs to count as connected.
QByteArray Responde(char orden, bool acepta) {
  if (!acepta) {
    const QByteArray motivo = "No protocol specified\n";
    return Respuesta(orden).Byte(0).Byte(static_cast<int>(motivo.size())).N16(11).N16(0)
        .N16(static_cast<quint32>((motivo.size() + 3) / 4)).Texto(motivo).bytes();
  }
  return Respuesta(orden)
      .Byte(1).Byte(0).N16(11).N16(0).N16(8 + 10)
      // release, resource ids (base, mask), motion buffer, vendor length, longest request
      .N32(1).N32(0x00200000).N32(0x001fffff).N32(0).N16(0).N16(0xffff)
      // one screen, no formats, byte and bit orders, scanline unit and pad, keycodes
      .Byte(1).Byte(0).Byte(0).Byte(0).Byte(32).Byte(32).Byte(8).Byte(255).N32(0)
      // the screen: root, colormap, white, black, input masks, size in pixels and mm,
      // installed maps, root visual, backing stores, save unders, root depth, no depths
      .N32(0x100).N32(0x20).N32(0xffffff).N32(0).N32(0).N16(1024).N16(768).N16(270).N16(200).N16(1).N16(1)
      .N32(0x21).Byte(0).Byte(0).Byte(24).Byte(0)
      .bytes();
}

}  // namespace

QString PantallaAusente() {
  QFile unix(QStringLiteral("/proc/net/unix"));
  const QByteArray sockets = unix.open(QIODevice::ReadOnly) ? unix.readAll() : QByteArray();
  for (int n = 173; n < kPrimeraFalsa; ++n) {
    const QByteArray ruta = RutaSocketX(n);
    if (QFileInfo::exists(QString::fromLatin1(ruta))) continue;
    if (sockets.contains(ruta + '\n') || sockets.contains(ruta + ' ')) continue;
    if (!PuertoLibre(6000 + n)) continue;
    return QStringLiteral(":%1").arg(n);
  }
  return QString();
}

QProcessEnvironment PantallaQueNoAbre::Entorno(QProcessEnvironment base) const {
  for (const char* v : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) base.remove(QString::fromLatin1(v));
  if (!display.isEmpty()) base.insert(QStringLiteral("DISPLAY"), display);
  return base;
}

// The listening sockets of the stand-ins and the thread that serves them all.
class PantallasQueNoAbren::Servidores final {
 public:
  Servidores() {
    if (::pipe2(despertar_, O_CLOEXEC) != 0) despertar_[0] = despertar_[1] = -1;
  }
  ~Servidores() {
    if (hilo_.joinable()) {
      [[maybe_unused]] const ssize_t n = ::write(despertar_[1], "x", 1);
      hilo_.join();
    }
    for (const auto& e : escuchas_) ::close(e.fd);
    for (const QByteArray& f : ficheros_) ::unlink(f.constData());
    for (const int fd : despertar_) {
      if (fd >= 0) ::close(fd);
    }
  }
  Q_DISABLE_COPY_MOVE(Servidores)

  // A stand-in on the loopback; its display, "" when no number is free.
  QString PorTcp(Conducta conducta) {
    for (int n = kPrimeraFalsa; n <= kUltimaFalsa; ++n) {
      const int fd = EscuchaTcp(n);
      if (fd < 0) continue;
      escuchas_.push_back({fd, conducta});
      return QStringLiteral("127.0.0.1:%1").arg(n);
    }
    return {};
  }

  // A stand-in on the local X socket of a display number nobody uses: the abstract name
  // (where the X client library looks first) is held, and the file too where the folder
  // of the X sockets can be written.
  QString PorSocketLocal(Conducta conducta) {
    const QFileInfo carpeta(QStringLiteral("/tmp/.X11-unix"));
    const bool fichero = carpeta.isDir() && carpeta.isWritable();
    for (int n = kPrimeraFalsa; n <= kUltimaFalsa; ++n) {
      const QByteArray ruta = RutaSocketX(n);
      if (QFileInfo::exists(QString::fromLatin1(ruta))) continue;
      const int abstracto = EscuchaUnix(ruta, true);
      if (abstracto < 0) continue;
      if (fichero) {
        const int enCarpeta = EscuchaUnix(ruta, false);
        if (enCarpeta < 0) {
          ::close(abstracto);
          continue;
        }
        escuchas_.push_back({enCarpeta, conducta});
        ficheros_ << ruta;
      }
      escuchas_.push_back({abstracto, conducta});
      return QStringLiteral(":%1").arg(n);
    }
    return {};
  }

  bool Empieza() {
    if (despertar_[0] < 0) return false;
    hilo_ = std::thread([this] { Atiende(); });
    return true;
  }

 private:
  struct Escucha {
    int fd;
    Conducta conducta;
  };
  struct Cliente {
    int fd;
    Conducta conducta;
    QByteArray leido;
    bool respondido = false;
  };

  void Atiende() {
    std::vector<Cliente> clientes;
    for (;;) {
      std::vector<pollfd> fds{{despertar_[0], POLLIN, 0}};
      for (const auto& e : escuchas_) fds.push_back({e.fd, POLLIN, 0});
      for (const auto& c : clientes) fds.push_back({c.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[0].revents != 0) break;
      for (size_t i = clientes.size(); i-- > 0;) {
        if (fds[1 + escuchas_.size() + i].revents == 0) continue;
        Cliente& c = clientes[i];
        char bloque[4096];
        const ssize_t n = ::read(c.fd, bloque, sizeof bloque);
        bool cierra = n <= 0;
        // The silent one reads what comes and never says a word; the one that accepts
        // answers the setup and then takes whatever comes until the client leaves.
        if (!cierra && (c.conducta == Conducta::Rechaza || (c.conducta == Conducta::Acepta && !c.respondido))) {
          c.leido.append(bloque, n);
          const qsizetype largo = LargoPeticion(c.leido);
          if (largo > 0 && c.leido.size() >= largo) {
            const QByteArray r = Responde(c.leido[0], c.conducta == Conducta::Acepta);
            ::send(c.fd, r.constData(), static_cast<size_t>(r.size()), MSG_NOSIGNAL);
            c.respondido = true;
            cierra = c.conducta == Conducta::Rechaza;
          }
        }
        if (cierra) {
          ::close(c.fd);
          clientes.erase(clientes.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
      for (size_t i = 0; i < escuchas_.size(); ++i) {
        if (fds[1 + i].revents == 0) continue;
        const int fd = ::accept4(escuchas_[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        if (escuchas_[i].conducta == Conducta::Cierra)
          ::close(fd);
        else
          clientes.push_back({fd, escuchas_[i].conducta, {}, false});
      }
    }
    for (const auto& c : clientes) ::close(c.fd);
  }

  std::vector<Escucha> escuchas_;
  QByteArrayList ficheros_;
  int despertar_[2];
  std::thread hilo_;
};

PantallasQueNoAbren::PantallasQueNoAbren() : servidores_(std::make_unique<Servidores>()) {
  filas_.push_back({"no DISPLAY", {}, QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY names a display")});
  if (const QString ausente = PantallaAusente(); !ausente.isEmpty()) {
    const int n = ausente.mid(1).toInt();
    filas_.push_back({"DISPLAY naming no X server", ausente,
                      QStringLiteral("DISPLAY=%1: no X server takes the connection at %2 nor at localhost:%3")
                          .arg(ausente, QString::fromLatin1(RutaSocketX(n)))
                          .arg(6000 + n)});
  } else {
    error_ = QStringLiteral("every display number is in use");
  }
  const struct {
    Conducta conducta;
    const char* que;
    QString motivo;
  } conductas[] = {
      {Conducta::Cierra, "that closes the connection",
       QStringLiteral("the X server closed the connection without a reply")},
      {Conducta::Rechaza, "that refuses it with an X reply",
       QStringLiteral("the X server refused the connection: No protocol specified")},
      {Conducta::Calla, "that takes it and never answers",
       QStringLiteral("the X server did not answer within %1 seconds").arg(kPlazoPantallaSegundos)},
  };
  for (const bool tcp : {true, false}) {
    for (const auto& c : conductas) {
      const QString display = tcp ? servidores_->PorTcp(c.conducta) : servidores_->PorSocketLocal(c.conducta);
      if (display.isEmpty()) {
        error_ = QStringLiteral("no display number free for an X server stand-in");
        continue;
      }
      filas_.push_back({std::string(tcp ? "an X server over TCP " : "an X server on a local socket ") + c.que, display,
                        QStringLiteral("DISPLAY=%1: %2").arg(display, c.motivo)});
    }
  }
  abre_ = servidores_->PorSocketLocal(Conducta::Acepta);
  if (abre_.isEmpty()) error_ = QStringLiteral("no display number free for an X server stand-in");
  if (!servidores_->Empieza()) error_ = QStringLiteral("no pipe to stop the X server stand-ins");
}

PantallasQueNoAbren::~PantallasQueNoAbren() = default;
