#include "platform/PruebaEscritura.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

QString TextoErrno(int numero) { return QString::fromLocal8Bit(std::strerror(numero)); }

}  // namespace

QString FalloEscrituraCarpeta(const QString& carpeta) {
  QByteArray plantilla = QFile::encodeName(carpeta) + "/.habitalis-escritura-XXXXXX";
  const int fd = ::mkstemp(plantilla.data());
  if (fd < 0) return TextoErrno(errno);
  ::close(fd);
  ::unlink(plantilla.constData());
  return QString();
}

QString FalloEscrituraFichero(const QString& fichero) {
  if (::access(QFile::encodeName(fichero).constData(), W_OK) != 0) return TextoErrno(errno);
  return QString();
}
