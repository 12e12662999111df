#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// What tells one state of a file from another without reading it: device and inode (a
// file replaced under the same name is another file), size and modification time (one
// changed in place). Caches of what a file holds compare it before they trust themselves.
struct HuellaFichero {
  quint64 dispositivo = 0;
  quint64 nodo = 0;
  qint64 tamano = -1;
  qint64 modificadoNs = 0;

  bool operator==(const HuellaFichero&) const = default;
};

// The file's present state, or none when it cannot be examined (missing, no access).
std::optional<HuellaFichero> HuellaDe(const QString& ruta);
