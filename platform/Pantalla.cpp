#include "platform/Pantalla.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A server that takes the connection and then says nothing would hold the program for
// good: past this, the display counts as one that cannot be opened.
constexpr auto kPlazoX = std::chrono::seconds(3);

// The X client library's own connection calls (the one Qt's X platform uses), loaded here
// by name so that no program links an X library for this check.
using XcbConnect = void* (*)(const char*, int*);
using XcbHasError = int (*)(void*);
using XcbDisconnect = void (*)(void*);

struct LibreriaXcb {
  XcbConnect conecta = nullptr;
  XcbHasError error = nullptr;
  XcbDisconnect desconecta = nullptr;
};

// Loaded once and never unloaded: an attempt past its deadline may still be inside it.
const LibreriaXcb* Xcb() {
  static const LibreriaXcb* libreria = []() -> const LibreriaXcb* {
    void* so = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (so == nullptr) return nullptr;
    auto* l = new LibreriaXcb;
    l->conecta = reinterpret_cast<XcbConnect>(::dlsym(so, "xcb_connect"));
    l->error = reinterpret_cast<XcbHasError>(::dlsym(so, "xcb_connection_has_error"));
    l->desconecta = reinterpret_cast<XcbDisconnect>(::dlsym(so, "xcb_disconnect"));
    if (l->conecta == nullptr || l->error == nullptr || l->desconecta == nullptr) return nullptr;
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

// Why the X display cannot be opened, "" when it can. The attempt runs on a thread of its
// own, so that a deadline holds whatever the server does.
QString FalloX(const QByteArray& nombre) {
  const LibreriaXcb* xcb = Xcb();
  if (xcb == nullptr) return QStringLiteral("the X client library libxcb.so.1 cannot be loaded");
  struct Intento {
    std::mutex mutex;
    std::condition_variable hecho;
    std::optional<int> error;
  };
  auto intento = std::make_shared<Intento>();
  try {
    std::thread([intento, xcb, nombre] {
      void* conexion = xcb->conecta(nombre.constData(), nullptr);
      const int error = conexion != nullptr ? xcb->error(conexion) : 1;
      if (conexion != nullptr) xcb->desconecta(conexion);
      std::lock_guard bloqueo(intento->mutex);
      intento->error = error;
      intento->hecho.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    return QStringLiteral("no thread for the attempt (%1)").arg(QString::fromLocal8Bit(e.what()));
  }
  std::unique_lock bloqueo(intento->mutex);
  if (!intento->hecho.wait_for(bloqueo, kPlazoX, [&] { return intento->error.has_value(); }))
    return QStringLiteral("the X server did not answer within %1 seconds").arg(kPlazoX.count());
  return *intento->error == 0 ? QString() : TextoErrorXcb(*intento->error);
}

// Why the Wayland compositor's socket takes no connection, "" when it does.
QString FalloWayland(const QByteArray& nombre) {
  QByteArray ruta = nombre;
  if (!ruta.startsWith('/')) {
    const QByteArray carpeta = qgetenv("XDG_RUNTIME_DIR");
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

Pantalla BuscaPantalla() {
  Pantalla p;
  const QByteArray x = qgetenv("DISPLAY");
  const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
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
    const QString fallo = FalloWayland(wayland);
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
