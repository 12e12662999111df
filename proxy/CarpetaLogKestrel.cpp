/*
 * Checks the configured log folder, making it when it is missing, and reports the outcome in one
 * result. The path is resolved first, then stat picks the branch: a directory is tested for
 * writing, a missing one is created, the rest is refused. The first failed check ends the work
 * with its reason.
 */
#include "proxy/CarpetaLogKestrel.h"

#include "platform/PruebaEscritura.h"
#include "proxy/ConfigKestrel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

QString TextoErrno(int numero) { return QString::fromLocal8Bit(std::strerror(numero)); }

}  // namespace

CarpetaLogKestrel PreparaCarpetaLog(const ConfigKestrel& c) {
  CarpetaLogKestrel r;
  // No folder: no daily file, as the settings ask.
  if (c.carpetaLog.isEmpty()) return r;
  r.ruta = QDir::cleanPath(RutaDesdePrograma(c.carpetaLog));
  const QString ajuste = QStringLiteral("has DbgPath path=\"%1\": ").arg(c.carpetaLog);
  auto Rechaza = [&](const QString& porque) {
    r.ok = false;
    r.motivo = ajuste + porque;
    return r;
  };
  const QByteArray nativa = QFile::encodeName(r.ruta);
  struct stat info {};
  if (::stat(nativa.constData(), &info) == 0) {
    if (!S_ISDIR(info.st_mode))
      return Rechaza(r.ruta + QLatin1String(S_ISREG(info.st_mode) ? " is a file, not a folder" : " is not a folder"));
    const QString fallo = FalloEscrituraCarpeta(r.ruta);
    if (!fallo.isEmpty()) return Rechaza(QStringLiteral("the folder %1 cannot be written: %2").arg(r.ruta, fallo));
    return r;
  }
  if (const int e = errno; e != ENOENT)
    return Rechaza(QStringLiteral("the folder %1 cannot be reached: %2").arg(r.ruta, TextoErrno(e)));
  const QString padre = QFileInfo(r.ruta).path();
  // Only a missing parent gets its own message; after another failure here mkdir decides. It makes
  // one level only, so /a/b/c needs /a/b to exist.
  if (::stat(QFile::encodeName(padre).constData(), &info) != 0 && errno == ENOENT)
    return Rechaza(QStringLiteral("the folder %1 does not exist, nor does %2").arg(r.ruta, padre));
  if (::mkdir(nativa.constData(), 0700) != 0) {
    // Saved at once: building the message may change errno.
    const int e = errno;
    return Rechaza(QStringLiteral("the folder %1 does not exist and cannot be made: %2").arg(r.ruta, TextoErrno(e)));
  }
  r.creada = true;
  return r;
}
