/*
 * Tries the immutable attribute first and the permission bits second, and trusts neither until
 * access() confirms that writes are refused. modo_ records which one took hold, so the destructor
 * undoes that one alone; when neither did, motivo_ tells the caller why.
 */
#include "tests/support/SoloLectura.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets or clears the immutable attribute; 0, or the errno of the failure.
int Inmutable(const QByteArray& ruta, bool activo) {
  // A read-only descriptor is enough for these ioctls and also opens folders; O_NONBLOCK keeps a
  // FIFO from blocking the open.
  const int fd = ::open(ruta.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  // The kernel reads and writes these flags as an int, whatever the ioctl's declared type.
  int atributos = 0;
  int error = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &atributos) != 0) {
    error = errno;
  } else {
    // Setting replaces the whole set of flags, so the ones just read are passed back with a single
    // bit changed.
    atributos = activo ? (atributos | FS_IMMUTABLE_FL) : (atributos & ~FS_IMMUTABLE_FL);
    if (::ioctl(fd, FS_IOC_SETFLAGS, &atributos) != 0) error = errno;
  }
  ::close(fd);
  return error;
}

// Asks the kernel instead of reading the mode, so root's privileges and the attribute both count
// in the answer.
bool Escribible(const QByteArray& ruta) { return ::access(ruta.constData(), W_OK) == 0; }

}  // namespace

SoloLectura::SoloLectura(const QString& ruta) : ruta_(ruta) {
  const QByteArray nativa = QFile::encodeName(ruta);
  const int error = Inmutable(nativa, true);
  if (error == 0) {
    modo_ = Modo::Inmutable;
    if (!Escribible(nativa)) return;
    Inmutable(nativa, false);
    modo_ = Modo::Ninguno;
    motivo_ = QStringLiteral("the immutable attribute does not stop writes to ") + ruta;
    return;
  }
  motivo_ = QStringLiteral("cannot set the immutable attribute on ") + ruta + QStringLiteral(": ") +
            QString::fromLocal8Bit(std::strerror(error));
  struct stat info {};
  if (::stat(nativa.constData(), &info) != 0) return;
  // Keeps the setuid, setgid and sticky bits too, so the destructor restores the full mode.
  permisos_ = info.st_mode & 07777;
  // Clears the three write bits: 0640 becomes 0440.
  if (::chmod(nativa.constData(), permisos_ & ~0222u) != 0) return;
  if (!Escribible(nativa)) {
    modo_ = Modo::Permisos;
    return;
  }
  // Root writes whatever the bits say.
  ::chmod(nativa.constData(), permisos_);
  motivo_ += QStringLiteral("; the permission bits do not stop this user");
}

SoloLectura::~SoloLectura() {
  const QByteArray nativa = QFile::encodeName(ruta_);
  if (modo_ == Modo::Inmutable) Inmutable(nativa, false);
  if (modo_ == Modo::Permisos) ::chmod(nativa.constData(), permisos_);
}
