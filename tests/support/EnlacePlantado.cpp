#include "tests/support/EnlacePlantado.h"

#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr mode_t kModoDestino = 0644;
}

EnlacePlantado::EnlacePlantado(const QString& ruta, bool colgante, const QByteArray& contenido)
    : ruta_(ruta), destino_(fuera_.filePath(QStringLiteral("fuera.txt"))), colgante_(colgante) {
  QFile::remove(ruta_);
  if (!colgante_) {
    contenido_ = contenido;
    QFile f(destino_);
    if (!f.open(QIODevice::WriteOnly) || f.write(contenido_) != contenido_.size()) return;
    f.close();
    ::chmod(QFile::encodeName(destino_).constData(), kModoDestino);
  }
  plantado_ = ::symlink(QFile::encodeName(destino_).constData(), QFile::encodeName(ruta_).constData()) == 0;
}

EnlacePlantado::~EnlacePlantado() { QFile::remove(ruta_); }

bool EnlacePlantado::Intacto(QString* motivo) const {
  const auto falla = [motivo](const QString& texto) {
    if (motivo) *motivo = texto;
    return false;
  };
  struct stat st {};
  if (::lstat(QFile::encodeName(ruta_).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
    return falla(ruta_ + QStringLiteral(" is no longer the link"));
  if (colgante_) {
    return QFile::exists(destino_) ? falla(QStringLiteral("the dangling link's target was created")) : true;
  }
  if (::stat(QFile::encodeName(destino_).constData(), &st) != 0) return falla(QStringLiteral("the target is gone"));
  if ((st.st_mode & 07777) != kModoDestino)
    return falla(QStringLiteral("the target's mode became %1").arg(st.st_mode & 07777, 4, 8, QChar(u'0')));
  QFile f(destino_);
  if (!f.open(QIODevice::ReadOnly) || f.readAll() != contenido_) return falla(QStringLiteral("the target was written"));
  return true;
}

CapturaErrores::CapturaErrores() {
  std::fflush(stderr);
  copia_ = ::dup(STDERR_FILENO);
  const int fd = ::open(QFile::encodeName(dir_.filePath(QStringLiteral("stderr"))).constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
}

CapturaErrores::~CapturaErrores() {
  std::fflush(stderr);
  if (copia_ >= 0) {
    ::dup2(copia_, STDERR_FILENO);
    ::close(copia_);
  }
}

QString CapturaErrores::Texto() const {
  std::fflush(stderr);
  QFile f(dir_.filePath(QStringLiteral("stderr")));
  return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}
