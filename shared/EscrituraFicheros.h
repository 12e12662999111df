#pragma once

#include <QString>

#include <functional>
#include <memory>

class QFile;
class QSaveFile;

// The files that the logs append to and that the settings files are saved to are made
// here, unopened, so that a test can hand out one that fails part-way (a full disk, a
// share that went away) and see what the writer leaves behind.
std::unique_ptr<QFile> FicheroParaAnadir(const QString& ruta);
std::unique_ptr<QSaveFile> FicheroParaGuardar(const QString& ruta);

// Test seam: the makers answer until RestauraFabricaFicheros(); an empty one keeps the
// real file.
struct FabricaFicheros {
  std::function<std::unique_ptr<QFile>(const QString& ruta)> ParaAnadir;
  std::function<std::unique_ptr<QSaveFile>(const QString& ruta)> ParaGuardar;
};
void FijaFabricaFicheros(FabricaFicheros fabrica);
void RestauraFabricaFicheros();
