#pragma once

#include "platform/CarpetaPrograma.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

// Helpers of neighbouring subsystems that the PMS link calls and that are not in the tree
// yet. Each goes as soon as its owner's version lands; until then they do the least that
// keeps the link honest.
namespace pendiente {

inline QString VersionAplicacion() {
  const QString v = QCoreApplication::applicationVersion();
  return v.isEmpty() ? QStringLiteral("1.0.0") : v;
}

inline QString TextoIdioma(int numero) { return QStringLiteral("NO TEXT!!"); }

inline QString Areas_Habitacion(const QString& habitacion) { return QString(); }

inline bool ExisteFichero(const QString& nombre) { return QFileInfo::exists(RutaPrograma(nombre)); }

}  // namespace pendiente
