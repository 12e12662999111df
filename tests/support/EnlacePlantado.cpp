/*
 * Plants a link or a foreign file where a program is about to write, and later checks that neither
 * it nor its target changed. The constructor records success in plantado_, which a test needs to
 * look at before it relies on Intacto. A second class sends file descriptor 2 to a temporary file,
 * so output written below the Qt level is caught as well.
 */
#include "tests/support/EnlacePlantado.h"

#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr mode_t kModoDestino = 0644;
// The owner of another user's file: nobody.
constexpr uid_t kOtroUsuario = 65534;
}

EnlacePlantado::EnlacePlantado(const QString& ruta, bool colgante, const QByteArray& contenido)
    : EnlacePlantado(ruta, colgante ? Clase::Colgante : Clase::Simbolico, contenido) {}

EnlacePlantado::EnlacePlantado(const QString& ruta, Clase clase, const QByteArray& contenido)
    : ruta_(ruta), destino_(fuera_.filePath(QStringLiteral("fuera.txt"))), clase_(clase),
      colgante_(clase == Clase::Colgante) {
  // symlink and link both fail when the name exists, so whatever is there goes first.
  QFile::remove(ruta_);
  // No link in this case: the file at the path is itself the target.
  if (clase_ == Clase::Ajeno) destino_ = ruta_;
  if (!colgante_) {
    contenido_ = contenido;
    // The mode is set with chmod afterwards because the umask can narrow what creation gives. A
    // failed write returns with plantado_ still false.
    QFile f(destino_);
    if (!f.open(QIODevice::WriteOnly) || f.write(contenido_) != contenido_.size()) return;
    f.close();
    ::chmod(QFile::encodeName(destino_).constData(), kModoDestino);
  }
  const QByteArray destino = QFile::encodeName(destino_);
  const QByteArray ruta8 = QFile::encodeName(ruta_);
  switch (clase_) {
    case Clase::Simbolico:
    case Clase::Colgante: plantado_ = ::symlink(destino.constData(), ruta8.constData()) == 0; break;
    // A hard link cannot cross file systems, so this fails when the path and the temporary folder
    // are on different ones.
    case Clase::Duro: plantado_ = ::link(destino.constData(), ruta8.constData()) == 0; break;
    case Clase::Ajeno: plantado_ = ::chown(ruta8.constData(), kOtroUsuario, static_cast<gid_t>(-1)) == 0; break;
  }
}

// Removes the link alone; a target outside the path goes with the temporary folder.
EnlacePlantado::~EnlacePlantado() { QFile::remove(ruta_); }

bool EnlacePlantado::Intacto(QString* motivo) const {
  const auto falla = [motivo](const QString& texto) {
    if (motivo) *motivo = texto;
    return false;
  };
  struct stat st {};
  // lstat describes the link itself, where stat would follow it to the target.
  if (::lstat(QFile::encodeName(ruta_).constData(), &st) != 0)
    return falla(ruta_ + QStringLiteral(" is no longer the link"));
  if (clase_ == Clase::Simbolico || clase_ == Clase::Colgante) {
    if (!S_ISLNK(st.st_mode)) return falla(ruta_ + QStringLiteral(" is no longer the link"));
  } else {
    struct stat destino {};
    // Equal inode and device mean the same file, so a program that wrote a new file and renamed it
    // over the path is noticed. For Ajeno both names are one path, and the owner check below does
    // that work.
    if (!S_ISREG(st.st_mode) || ::stat(QFile::encodeName(destino_).constData(), &destino) != 0 ||
        destino.st_ino != st.st_ino || destino.st_dev != st.st_dev)
      return falla(ruta_ + QStringLiteral(" is no longer the planted file"));
    if (clase_ == Clase::Ajeno && st.st_uid != kOtroUsuario)
      return falla(QStringLiteral("the file's owner became %1").arg(st.st_uid));
  }
  if (colgante_) {
    return QFile::exists(destino_) ? falla(QStringLiteral("the dangling link's target was created")) : true;
  }
  if (::stat(QFile::encodeName(destino_).constData(), &st) != 0) return falla(QStringLiteral("the target is gone"));
  // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
  if ((st.st_mode & 07777) != kModoDestino)
    return falla(QStringLiteral("the target's mode became %1").arg(st.st_mode & 07777, 4, 8, QChar(u'0')));
  QFile f(destino_);
  if (!f.open(QIODevice::ReadOnly) || f.readAll() != contenido_) return falla(QStringLiteral("the target was written"));
  return true;
}

CapturaErrores::CapturaErrores() {
  // Text still buffered belongs to the old destination, so it is pushed out before the switch.
  std::fflush(stderr);
  copia_ = ::dup(STDERR_FILENO);
  const int fd = ::open(QFile::encodeName(dir_.filePath(QStringLiteral("stderr"))).constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // If the file cannot be opened, standard error stays where it was.
  if (fd >= 0) {
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
}

CapturaErrores::~CapturaErrores() {
  // Flushed before the descriptor is restored, or captured text would come out on the real
  // standard error.
  std::fflush(stderr);
  if (copia_ >= 0) {
    ::dup2(copia_, STDERR_FILENO);
    ::close(copia_);
  }
}

QString CapturaErrores::Texto() const {
  // The file is read through its own descriptor from the start, so repeated calls return the whole
  // text so far and do not disturb the writer.
  std::fflush(stderr);
  QFile f(dir_.filePath(QStringLiteral("stderr")));
  return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}
