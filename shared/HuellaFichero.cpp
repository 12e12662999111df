/*
 * Builds a file's fingerprint from a single stat call, which follows symbolic links, so a link
 * yields the fingerprint of its target.
 */
#include "shared/HuellaFichero.h"

#include <QFile>

#include <sys/stat.h>

std::optional<HuellaFichero> HuellaDe(const QString& ruta) {
  struct stat st {};
  if (::stat(QFile::encodeName(ruta).constData(), &st) != 0) return std::nullopt;
  HuellaFichero h;
  h.dispositivo = static_cast<quint64>(st.st_dev);
  h.nodo = static_cast<quint64>(st.st_ino);
  h.tamano = static_cast<qint64>(st.st_size);
  // Joins seconds and nanoseconds, so changes within the same second can differ.
  h.modificadoNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return h;
}
