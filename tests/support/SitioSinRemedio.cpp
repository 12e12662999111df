/*
 * Spoils a site through the file system: one function takes away a file's permissions and, for
 * root, changes how the program is launched; the other builds a plugin tree of links with a gap in
 * it. They share no state. Both return false at the first step that fails and leave the steps
 * already done in place.
 */
#include "tests/support/SitioSinRemedio.h"

#include "tests/support/ProgramaIFC.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>

#include <unistd.h>

bool SinLectura(ProgramaIFC& programa, const QString& ruta) {
  if (!QFile::setPermissions(ruta, QFileDevice::Permissions())) return false;
  // For other users mode 000 is enough, so their launcher stays as it was.
  if (::geteuid() == 0)
    programa.FijaLanzador(QStringLiteral("setpriv"),
                          {QStringLiteral("--bounding-set"), QStringLiteral("-dac_override,-dac_read_search"),
                           QStringLiteral("--")});
  return true;
}

bool SinControladorMySQL(const QString& carpeta) {
  const QDir sistema(QLibraryInfo::path(QLibraryInfo::PluginsPath));
  const QString propia = carpeta + QStringLiteral("/plugins");
  if (!QDir().mkpath(propia + QStringLiteral("/sqldrivers"))) return false;
  for (const QString& clase : sistema.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    // This folder was made above as a real one, because its files are chosen one by one below.
    if (clase == QLatin1String("sqldrivers")) continue;
    if (!QFile::link(sistema.filePath(clase), propia + u'/' + clase)) return false;
  }
  const QDir controladores(sistema.filePath(QStringLiteral("sqldrivers")));
  for (const QString& f : controladores.entryList(QDir::Files))
    if (!f.contains(QLatin1String("mysql")) && !QFile::link(controladores.filePath(f), propia + "/sqldrivers/" + f))
      return false;
  QFile conf(carpeta + QStringLiteral("/qt.conf"));
  if (!conf.open(QIODevice::WriteOnly)) return false;
  // write() gives -1 on failure, hence the comparison with zero.
  return conf.write("[Paths]\nPlugins=" + QFile::encodeName(propia) + '\n') > 0;
}
