#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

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

// A start that fails changes no file of the site. While a RetencionCambiosFicheros lives on
// a thread, the changes that this thread makes through CambiaFichero (the settings files
// saved with their missing keys, a new secrets file, the translations file renamed, cfg.txt
// imported) are held, in order, instead of being made; Aplica makes them once the start has
// succeeded, and the end of the hold drops those still waiting.
enum class ClaseCambio {
  Otro,      // a rename, a removal: kept as it comes
  Guardado,  // the whole file written anew
  Permisos,  // the file's permissions set
};

class RetencionCambiosFicheros final {
 public:
  RetencionCambiosFicheros();
  ~RetencionCambiosFicheros();
  Q_DISABLE_COPY_MOVE(RetencionCambiosFicheros)

  // Makes the held changes in order and ends the hold; "" when all were made, else what
  // failed, one line each.
  QString Aplica();

 private:
  friend void CambiaFichero(const QStringList& rutas, ClaseCambio clase, std::function<void()> cambio);
  struct Cambio {
    QStringList rutas;
    ClaseCambio clase;
    std::function<void()> hacer;
  };
  std::vector<Cambio> cambios_;
  RetencionCambiosFicheros* anterior_;
};

// Whether the changes of this thread's files are held now.
bool CambiosFicherosRetenidos();

// Makes a change of the files at the paths now (a failure is thrown to the caller), or holds
// it while this thread holds its changes. A file saved again while held is written once: a
// new save drops the saves and permission changes of that file held since its last rename
// or removal.
void CambiaFichero(const QStringList& rutas, ClaseCambio clase, std::function<void()> cambio);
