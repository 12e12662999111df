#include "comlibrary/ui/AplicacionLibreria.h"

#include "encoders/ui/ProgresoGrabadorVentana.h"
#include "encoderservice/ui/QuiltaConexionQt.h"
#include "issuing/ui/DialogosEmisionQt.h"
#include "shared/ui/CajaMensajeQt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>
#include <QTcpSocket>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int kEsperaDisplayMs = 1000;

QStringList CarpetasPlataformas(const QProcessEnvironment& entorno) {
  QStringList carpetas;
  for (const QString& c : entorno.value(QStringLiteral("QT_PLUGIN_PATH")).split(u':', Qt::SkipEmptyParts))
    carpetas << c + QStringLiteral("/platforms");
  carpetas << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
  return carpetas;
}

// A platform plugin file whose name starts with libq<nombre> (wayland comes as
// libqwayland-generic.so and the like).
bool HayPlugin(const QProcessEnvironment& entorno, const QString& nombre) {
  if (nombre.isEmpty()) return false;
  for (const QString& carpeta : CarpetasPlataformas(entorno)) {
    const QStringList filtro{QStringLiteral("libq") + nombre + QStringLiteral("*.so")};
    if (!QDir(carpeta).entryList(filtro, QDir::Files).isEmpty()) return true;
  }
  return false;
}

bool SocketLocalResponde(const QString& ruta) {
  const QByteArray r = QFile::encodeName(ruta);
  sockaddr_un direccion{};
  if (r.isEmpty() || static_cast<std::size_t>(r.size()) >= sizeof(direccion.sun_path)) return false;
  direccion.sun_family = AF_UNIX;
  std::memcpy(direccion.sun_path, r.constData(), static_cast<std::size_t>(r.size()));
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&direccion), sizeof(direccion)) == 0;
  ::close(s);
  return ok;
}

// An X display ":N", "unix:N" (local socket) or "host:N" (TCP port 6000 + N).
bool DisplayX11Responde(const QString& display) {
  const qsizetype dosPuntos = display.lastIndexOf(u':');
  if (dosPuntos < 0) return false;
  const QString host = display.left(dosPuntos);
  bool ok = false;
  const int numero = display.mid(dosPuntos + 1).section(u'.', 0, 0).toInt(&ok);
  if (!ok || numero < 0) return false;
  if (host.isEmpty() || host == QLatin1String("unix"))
    return SocketLocalResponde(QStringLiteral("/tmp/.X11-unix/X%1").arg(numero));
  QTcpSocket tcp;
  tcp.connectToHost(host, static_cast<quint16>(6000 + numero));
  return tcp.waitForConnected(kEsperaDisplayMs);
}

}  // namespace

QString PlataformaGrafica(const QProcessEnvironment& entorno) {
  const QString elegida = entorno.value(QStringLiteral("QT_QPA_PLATFORM")).trimmed();
  if (!elegida.isEmpty()) {
    // "name:options", possibly a list of names to try in turn.
    for (const QString& opcion : elegida.split(u';', Qt::SkipEmptyParts)) {
      if (HayPlugin(entorno, opcion.section(u':', 0, 0).trimmed())) return opcion.trimmed();
    }
    return {};
  }
  const QString wayland = entorno.value(QStringLiteral("WAYLAND_DISPLAY"));
  if (!wayland.isEmpty() && HayPlugin(entorno, QStringLiteral("wayland"))) {
    const QString ruta = QFileInfo(wayland).isAbsolute()
                             ? wayland
                             : entorno.value(QStringLiteral("XDG_RUNTIME_DIR")) + u'/' + wayland;
    if (SocketLocalResponde(ruta)) return QStringLiteral("wayland");
  }
  const QString x11 = entorno.value(QStringLiteral("DISPLAY"));
  if (!x11.isEmpty() && HayPlugin(entorno, QStringLiteral("xcb")) && DisplayX11Responde(x11))
    return QStringLiteral("xcb");
  return {};
}

void CreaAplicacionLibreria() {
  if (QCoreApplication::instance()) return;
  static char nombre[] = "InterZRtmp";
  static char opcion[] = "-platform";
  // The platform found usable is the one started, whatever Qt's own default would be.
  static QByteArray plataforma = PlataformaGrafica(QProcessEnvironment::systemEnvironment()).toLocal8Bit();
  if (plataforma.isEmpty()) {
    static int argc = 1;
    static char* argv[] = {nombre, nullptr};
    new QCoreApplication(argc, argv);
  } else {
    static int argc = 3;
    static char* argv[] = {nombre, opcion, plataforma.data(), nullptr};
    new QApplication(argc, argv);
  }
}

void InstalaVentanasLibreria() {
  if (!VentanasConPantalla()) return;
  InstalaCajaMensajeQt();
  InstalaDialogosEmision();
  InstalaProgresoGrabador();
  InstalaVentanaQuilta();
}
