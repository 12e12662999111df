#include "shared/EscrituraFicheros.h"

#include <QFile>
#include <QSaveFile>

namespace {
FabricaFicheros& Fabrica() {
  static FabricaFicheros fabrica;
  return fabrica;
}
}  // namespace

std::unique_ptr<QFile> FicheroParaAnadir(const QString& ruta) {
  if (Fabrica().ParaAnadir) return Fabrica().ParaAnadir(ruta);
  return std::make_unique<QFile>(ruta);
}

std::unique_ptr<QSaveFile> FicheroParaGuardar(const QString& ruta) {
  if (Fabrica().ParaGuardar) return Fabrica().ParaGuardar(ruta);
  return std::make_unique<QSaveFile>(ruta);
}

void FijaFabricaFicheros(FabricaFicheros fabrica) { Fabrica() = std::move(fabrica); }

void RestauraFabricaFicheros() { Fabrica() = FabricaFicheros{}; }
