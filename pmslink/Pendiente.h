#pragma once

#include "platform/CarpetaPrograma.h"

#include <QCoreApplication>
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

// The two settings that start-up reads, until the site settings land.
struct AjustesMinimos {
  qint16 EstadoInicio = 0;
  qint32 PuertoSocket = 0;
};
inline AjustesMinimos& Ajustes() {
  static AjustesMinimos ajustes;
  return ajustes;
}

}  // namespace pendiente
