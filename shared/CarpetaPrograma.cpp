/*
 * Finds the folder and name of the running program or library from the file that holds this code.
 * Values set by the caller are looked at first on each call; otherwise the detected value is
 * worked out once and kept for the life of the process.
 */
#include "shared/CarpetaPrograma.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace {

QString& CarpetaFijada() {
  static QString carpeta;
  return carpeta;
}

QString& NombreFijado() {
  static QString nombre;
  return nombre;
}

// The file this code was loaded from: the executable, or the library when a host
// loaded us with dlopen.
QFileInfo FicheroPropio() {
  Dl_info info{};
  // For an executable the loader may report the name it was started with, which can be relative;
  // such a name falls through to /proc/self/exe.
  if (dladdr(reinterpret_cast<void*>(&FicheroPropio), &info) != 0 && info.dli_fname != nullptr) {
    QFileInfo fichero(QString::fromLocal8Bit(info.dli_fname));
    if (fichero.isAbsolute() && fichero.exists()) return QFileInfo(fichero.canonicalFilePath());
  }
  return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
}

}  // namespace

QString CarpetaPrograma() {
  if (!CarpetaFijada().isEmpty()) return CarpetaFijada();
  static const QString carpeta = FicheroPropio().absolutePath();
  return carpeta;
}

QString NombrePrograma() {
  if (!NombreFijado().isEmpty()) return NombreFijado();
  static const QString nombre = [] {
    QString base = FicheroPropio().fileName();
    if (base.startsWith(QStringLiteral("lib")) && base.contains(QStringLiteral(".so"))) base = base.mid(3);
    const qsizetype punto = base.indexOf(u'.');
    // The cut is at the first dot: "libabc.so.1" loses "lib" above and ends as "abc". A name that
    // starts with a dot stays whole.
    return punto > 0 ? base.left(punto) : base;
  }();
  return nombre;
}

QString RutaPrograma(const QString& nombre) { return CarpetaPrograma() + u'/' + nombre; }

void FijaCarpetaPrograma(const QString& carpeta) {
  // "/site//" becomes "/site", while "/" alone is kept.
  QString limpia = carpeta;
  while (limpia.size() > 1 && limpia.endsWith(u'/')) limpia.chop(1);
  CarpetaFijada() = limpia;
}

void FijaNombrePrograma(const QString& nombre) { NombreFijado() = nombre; }
