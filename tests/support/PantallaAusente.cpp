#include "tests/support/PantallaAusente.h"

#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

}  // namespace

QString PantallaAusente() {
  QFile unix(QStringLiteral("/proc/net/unix"));
  const QByteArray sockets = unix.open(QIODevice::ReadOnly) ? unix.readAll() : QByteArray();
  for (int n = 173; n < 1000; ++n) {
    const QByteArray ruta = "/tmp/.X11-unix/X" + QByteArray::number(n);
    if (QFileInfo::exists(QString::fromLatin1(ruta))) continue;
    if (sockets.contains(ruta + '\n') || sockets.contains(ruta + ' ')) continue;
    if (!PuertoLibre(6000 + n)) continue;
    return QStringLiteral(":%1").arg(n);
  }
  return QString();
}
