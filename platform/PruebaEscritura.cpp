#include "platform/PruebaEscritura.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString TextoErrno(int numero) { return QString::fromLocal8Bit(std::strerror(numero)); }

}  // namespace

QString FalloEscrituraCarpeta(const QString& carpeta) {
  // Making a file needs the right to write in the folder and to pass through it.
  if (::faccessat(AT_FDCWD, QFile::encodeName(carpeta).constData(), W_OK | X_OK, AT_EACCESS) != 0)
    return TextoErrno(errno);
  return QString();
}

QString FalloEscrituraFichero(const QString& fichero) {
  if (::faccessat(AT_FDCWD, QFile::encodeName(fichero).constData(), W_OK, AT_EACCESS) != 0) return TextoErrno(errno);
  return QString();
}
