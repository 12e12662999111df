#include "platform/Pantalla.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The X client library's own connection calls (the one Qt's X platform uses), loaded here
// by name so that no program links an X library for this check.
using XcbConnect = void* (*)(const char*, int*);
using XcbHasError = int (*)(void*);

struct LibreriaXcb {
  XcbConnect conecta = nullptr;
  XcbHasError error = nullptr;
};

// Loaded once, before any attempt, so that the child of an attempt loads nothing.
const LibreriaXcb* Xcb() {
  static const LibreriaXcb* libreria = []() -> const LibreriaXcb* {
    void* so = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (so == nullptr) return nullptr;
    auto* l = new LibreriaXcb;
    l->conecta = reinterpret_cast<XcbConnect>(::dlsym(so, "xcb_connect"));
    l->error = reinterpret_cast<XcbHasError>(::dlsym(so, "xcb_connection_has_error"));
    if (l->conecta == nullptr || l->error == nullptr) return nullptr;
    return l;
  }();
  return libreria;
}

QString TextoErrorXcb(int codigo) {
  switch (codigo) {
    case 1: return QStringLiteral("no X server there takes the connection, or it does not admit this user");
    case 2: return QStringLiteral("the X server lacks an extension the connection needs");
    case 3: return QStringLiteral("out of memory");
    case 5: return QStringLiteral("not a display name");
    case 6: return QStringLiteral("the X server has no such screen");
    default: return QStringLiteral("the connection failed (X client error %1)").arg(codigo);
  }
}

QString Errno(int numero) { return QString::fromLocal8Bit(std::strerror(numero)); }

// What is waiting in a pipe, without waiting for more.
QByteArray LeePendiente(int fd) {
  QByteArray leido;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  char bloque[512];
  for (ssize_t n; leido.size() < 4096 && (n = ::read(fd, bloque, sizeof bloque)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    leido.append(bloque, n);
  }
  return leido;
}

// Why the X display cannot be opened, "" when it can. The attempt runs in a child process,
// so that the deadline holds whatever the server does and a silent server leaves nothing
// behind in this one (the card library's host lives on), and what the X library writes of
// a refusal ("No protocol specified") comes back as part of the reason instead of landing
// on the program's standard error.
QString FalloX(const QByteArray& nombre) {
  const LibreriaXcb* xcb = Xcb();
  if (xcb == nullptr) return QStringLiteral("the X client library libxcb.so.1 cannot be loaded");
  int resultado[2], dicho[2];
  if (::pipe2(resultado, O_CLOEXEC) != 0) return QStringLiteral("no pipe for the attempt (%1)").arg(Errno(errno));
  if (::pipe2(dicho, O_CLOEXEC) != 0) {
    const int numero = errno;
    ::close(resultado[0]);
    ::close(resultado[1]);
    return QStringLiteral("no pipe for the attempt (%1)").arg(Errno(numero));
  }
  const pid_t hijo = ::fork();
  if (hijo == 0) {
    ::dup2(dicho[1], STDERR_FILENO);
    void* conexion = xcb->conecta(nombre.constData(), nullptr);
    const auto error = static_cast<unsigned char>(conexion != nullptr ? xcb->error(conexion) : 1);
    [[maybe_unused]] const ssize_t escrito = ::write(resultado[1], &error, 1);
    ::_exit(0);
  }
  const int numero = errno;
  ::close(resultado[1]);
  ::close(dicho[1]);
  if (hijo < 0) {
    ::close(resultado[0]);
    ::close(dicho[0]);
    return QStringLiteral("no process for the attempt (%1)").arg(Errno(numero));
  }
  std::optional<int> error;
  bool acabado = false;  // the child ended without a word
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(kPlazoPantallaXSegundos);
  pollfd espera{resultado[0], POLLIN, 0};
  while (!error && !acabado) {
    const auto resto =
        std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now()).count();
    if (resto <= 0) break;
    const int listo = ::poll(&espera, 1, static_cast<int>(resto));
    if (listo < 0 && errno != EINTR) break;
    if (listo <= 0) continue;
    unsigned char codigo = 0;
    const ssize_t n = ::read(resultado[0], &codigo, 1);
    if (n == 1) error = codigo;
    if (n == 0) acabado = true;
  }
  if (!error && !acabado) ::kill(hijo, SIGKILL);
  const QString rechazo = QString::fromLocal8Bit(error ? LeePendiente(dicho[0]) : QByteArray()).simplified();
  ::close(resultado[0]);
  ::close(dicho[0]);
  while (::waitpid(hijo, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (!error && !acabado)
    return QStringLiteral("the X server did not answer within %1 seconds").arg(kPlazoPantallaXSegundos);
  if (!error) return QStringLiteral("the attempt ended without an answer");
  if (*error == 0) return {};
  if (*error == 1 && !rechazo.isEmpty()) return QStringLiteral("the X server refused the connection: ") + rechazo.left(200);
  return TextoErrorXcb(*error);
}

// Why the Wayland compositor's socket takes no connection, "" when it does.
QString FalloWayland(const QByteArray& nombre, const QByteArray& carpeta) {
  QByteArray ruta = nombre;
  if (!ruta.startsWith('/')) {
    if (carpeta.isEmpty()) return QStringLiteral("XDG_RUNTIME_DIR, where its socket lies, is not set");
    ruta = carpeta + '/' + ruta;
  }
  sockaddr_un direccion {};
  direccion.sun_family = AF_UNIX;
  if (static_cast<size_t>(ruta.size()) >= sizeof direccion.sun_path)
    return QFile::decodeName(ruta) + QStringLiteral(": the path is too long for a socket");
  std::memcpy(direccion.sun_path, ruta.constData(), static_cast<size_t>(ruta.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
  const bool conectado = ::connect(fd, reinterpret_cast<const sockaddr*>(&direccion), sizeof direccion) == 0;
  const int numero = errno;
  ::close(fd);
  return conectado ? QString() : QFile::decodeName(ruta) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(numero));
}

bool PlataformaEnArgumentos(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return true;
  }
  return false;
}

}  // namespace

Pantalla BuscaPantalla(const QProcessEnvironment& entorno) {
  Pantalla p;
  const QByteArray x = entorno.value(QStringLiteral("DISPLAY")).toLocal8Bit();
  const QByteArray wayland = entorno.value(QStringLiteral("WAYLAND_DISPLAY")).toLocal8Bit();
  if (x.isEmpty() && wayland.isEmpty()) {
    p.motivo = QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY names a display");
    return p;
  }
  QStringList motivos;
  if (!x.isEmpty()) {
    const QString fallo = FalloX(x);
    p.x = fallo.isEmpty();
    if (!p.x) motivos << QStringLiteral("DISPLAY=") + QString::fromLocal8Bit(x) + QStringLiteral(": ") + fallo;
  }
  if (!wayland.isEmpty()) {
    const QString fallo = FalloWayland(wayland, QFile::encodeName(entorno.value(QStringLiteral("XDG_RUNTIME_DIR"))));
    p.wayland = fallo.isEmpty();
    if (!p.wayland)
      motivos << QStringLiteral("WAYLAND_DISPLAY=") + QString::fromLocal8Bit(wayland) + QStringLiteral(": ") + fallo;
  }
  if (!p.x && !p.wayland) p.motivo = motivos.join(QStringLiteral("; "));
  return p;
}

Plataforma EligePlataforma(int argc, char** argv, QString* motivo) {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || PlataformaEnArgumentos(argc, argv)) return Plataforma::Elegida;
  const Pantalla pantalla = BuscaPantalla();
  if (pantalla.x) return Plataforma::Escritorio;
  if (pantalla.wayland) {
    // Only the compositor answers: Qt's X platform must not be tried, and without Qt's
    // Wayland platform the program goes on without windows.
    qputenv("QT_QPA_PLATFORM", "wayland;offscreen");
    return Plataforma::Escritorio;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (motivo != nullptr) *motivo = pantalla.motivo;
  return Plataforma::SinPantalla;
}
