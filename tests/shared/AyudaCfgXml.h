#pragma once

#include "shared/CfgXml.h"

#include <QFile>
#include <QStringList>

#include <sys/stat.h>

// The keys of a settings document in file order.
inline QStringList ClavesCfg(DocumentoXml& doc) {
  QStringList claves;
  QString nombre, valor;
  for (int i = 0; i < CfgXml_Cuenta(doc); ++i) {
    CfgXml_Elemento(doc, i, nombre, valor);
    claves << nombre;
  }
  return claves;
}

// The permission bits of a file, -1 when it is missing.
inline int ModoFichero(const QString& ruta) {
  struct stat st {};
  if (stat(QFile::encodeName(ruta).constData(), &st) != 0) return -1;
  return st.st_mode & 0777;
}
