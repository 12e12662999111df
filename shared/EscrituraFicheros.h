#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class QFile;

// Every file the programs and the library write (logs, settings, secrets, registrations)
// is opened here, and never through a symbolic link at its own path: the programs run as
// a service account, often with more rights than whoever may write in the site or log
// folder, who could otherwise point them at any file they can write. A link found there
// is refused and nothing is written through it; the folders on the way may be links. A
// file appended to is refused the same way when it has another name (a hard link) or
// belongs to another user.
enum class Escritura { Hecha, Enlace, Fallo };

// Opens `fichero` (made by FicheroParaAnadir) to append to its path, creating the file
// with `permisos` when missing; with `ajusta` an existing file gets them too. `motivo`
// gets the reason of a failure (for Enlace, the text of the refusal).
Escritura AbreParaAnadir(QFile& fichero, QIODevice::OpenMode modo, QFileDevice::Permissions permisos, bool ajusta,
                         QString* motivo = nullptr);

// Writes `contenido` as the whole file: into a new file beside it, renamed over it once
// written whole, so a failure (a full disk) leaves the old file as it was. A new file gets
// `permisos`; an existing one keeps its mode, unless `ajusta`.
Escritura GuardaFichero(const QString& ruta, const QByteArray& contenido, QFileDevice::Permissions permisos,
                        bool ajusta, QString* motivo = nullptr);

// The refusal of a link said on standard error, naming the program and the path: once for
// a path, and again after a write to that path has worked. True when it was said now; the
// caller then notes it in its own log where it keeps one. `texto` is the refusal's own
// (a hard link, another user's file), else that of a symbolic link.
bool AvisaEnlace(const QString& ruta, const QString& texto = QString());
// The texts of those refusals, for the logs.
QString TextoEnlace(const QString& ruta);
QString TextoOtroNombre(const QString& ruta, quint64 nombres);
QString TextoOtroDueno(const QString& ruta, quint32 uid);

// At start: a warning on standard error when others may write in the folder and its
// sticky bit is off (they could put a link where the program writes, or replace its files).
void AvisaCarpetaAbierta(const QString& carpeta);
// At start: a warning on standard error when the group or others may read or write a file
// that holds secrets (cfg.xml, secrets.xml, Kestrel.xml: passwords, card keys, scrambled
// settings), with the chmod that keeps it to its owner. A file not there yet says nothing:
// the programs make theirs for their owner only.
void AvisaSecretoAbierto(const QString& fichero);

// The file objects through which the logs append and the settings files are saved, made
// unopened, so that a test can hand out one that fails part-way (a full disk, a share
// that went away) and see what the writer leaves behind. A saved file's object is opened
// on the new file beside its path.
std::unique_ptr<QFile> FicheroParaAnadir(const QString& ruta);
std::unique_ptr<QFile> FicheroParaGuardar(const QString& ruta);

// Test seam: the makers answer until RestauraFabricaFicheros(); an empty one keeps the
// real file.
struct FabricaFicheros {
  std::function<std::unique_ptr<QFile>(const QString& ruta)> ParaAnadir;
  std::function<std::unique_ptr<QFile>(const QString& ruta)> ParaGuardar;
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
