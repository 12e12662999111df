#include "proxy/CopiaUnica.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The holder of a whole-file lock on the inode, from the system's table of locks: lines
// "n: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF", major and minor in hex.
qint64 DuenoDelBloqueo(const struct stat& info) {
  QFile locks(QStringLiteral("/proc/locks"));
  if (!locks.open(QIODevice::ReadOnly)) return 0;
  const QString clave = QStringLiteral("%1:%2:%3")
                            .arg(major(info.st_dev), 2, 16, QChar(u'0'))
                            .arg(minor(info.st_dev), 2, 16, QChar(u'0'))
                            .arg(static_cast<qulonglong>(info.st_ino));
  for (const QByteArray& linea : locks.readAll().split('\n')) {
    const QStringList partes = QString::fromLatin1(linea).simplified().split(u' ');
    if (partes.size() < 6 || partes[1] != u"FLOCK" || partes[5] != clave) continue;
    const qint64 pid = partes[4].toLongLong();
    if (pid > 0 && pid != ::getpid()) return pid;
  }
  return 0;
}

}  // namespace

CopiaUnica TomaCopiaUnica(const QString& rutaConfig) {
  CopiaUnica c;
  const QFileInfo fichero(rutaConfig);
  c.ruta = fichero.exists() ? fichero.canonicalFilePath() : fichero.absolutePath();
  const int fd = ::open(QFile::encodeName(c.ruta).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    c.tomada = true;
    return c;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
    // Kept open, so the lock lasts until the process ends.
    c.tomada = true;
    return c;
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0) c.otroPid = DuenoDelBloqueo(info);
  ::close(fd);
  return c;
}
