/*
 * Opens files for appending and replaces whole files, refusing a link at the path itself. Both
 * writers leave through Falla on failure, with the cause in errno, and on success call Escrita,
 * after which AvisaEnlace may report that path again. Reported paths are shared between threads
 * under a mutex, while a hold on file changes belongs to one thread. CambiaFichero runs a change
 * at once or queues it in that thread's innermost hold until Aplica runs the queue.
 */
#include "shared/EscrituraFicheros.h"

#include "shared/CarpetaPrograma.h"
#include "shared/RtError.h"

#include <QFile>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FabricaFicheros& Fabrica() {
  static FabricaFicheros fabrica;
  return fabrica;
}

QString TextoErrno(int numero) { return QString::fromLocal8Bit(std::strerror(numero)); }

mode_t ModoUnix(QFileDevice::Permissions p) {
  mode_t m = 0;
  if (p & (QFileDevice::ReadOwner | QFileDevice::ReadUser)) m |= S_IRUSR;
  if (p & (QFileDevice::WriteOwner | QFileDevice::WriteUser)) m |= S_IWUSR;
  if (p & (QFileDevice::ExeOwner | QFileDevice::ExeUser)) m |= S_IXUSR;
  if (p & QFileDevice::ReadGroup) m |= S_IRGRP;
  if (p & QFileDevice::WriteGroup) m |= S_IWGRP;
  if (p & QFileDevice::ExeGroup) m |= S_IXGRP;
  if (p & QFileDevice::ReadOther) m |= S_IROTH;
  if (p & QFileDevice::WriteOther) m |= S_IWOTH;
  if (p & QFileDevice::ExeOther) m |= S_IXOTH;
  return m;
}

bool EsEnlace(const QByteArray& ruta) {
  struct stat info {};
  return ::lstat(ruta.constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The paths whose link was already reported, so that a log written line by line says it
// once. Logs are written from several threads (the proxy).
struct Avisados {
  std::mutex mutex;
  QSet<QString> rutas;
  // Follows whether rutas has entries and changes under the mutex; reading it without the lock
  // spares Escrita the mutex when nothing was reported.
  std::atomic<bool> alguno{false};
};
Avisados& Avisos() {
  static Avisados a;
  return a;
}

void Escrita(const QString& ruta) {
  Avisados& a = Avisos();
  if (!a.alguno.load(std::memory_order_relaxed)) return;
  std::lock_guard g(a.mutex);
  a.rutas.remove(ruta);
  a.alguno = !a.rutas.isEmpty();
}

// The failure, with errno left at its cause for callers that report it themselves.
Escritura Falla(Escritura e, QString* motivo, const QString& texto, int numero) {
  if (motivo) *motivo = texto;
  // Set last, because assigning the text may itself change errno.
  errno = numero;
  return e;
}

// The innermost hold of this thread, null when changes are made at once; outer holds are reached
// through anterior_.
thread_local RetencionCambiosFicheros* t_retencion = nullptr;

}  // namespace

Escritura AbreParaAnadir(QFile& fichero, QIODevice::OpenMode modo, QFileDevice::Permissions permisos, bool ajusta,
                         QString* motivo) {
  const QString ruta = fichero.fileName();
  const QByteArray nativa = QFile::encodeName(ruta);
  // O_NOFOLLOW makes the open itself refuse a link in the last part of the path, which leaves no
  // gap between a check and the open.
  const int fd = ::open(nativa.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, ModoUnix(permisos));
  if (fd < 0) {
    const int numero = errno;
    // ELOOP also comes from a loop of links among the folders, so it counts as a refusal only when
    // the path itself is a link.
    if (numero == ELOOP && EsEnlace(nativa)) return Falla(Escritura::Enlace, motivo, TextoEnlace(ruta), ELOOP);
    return Falla(Escritura::Fallo, motivo, TextoErrno(numero), numero);
  }
  // A file that also lies under another name, or that another user made, may be anybody's
  // file planted there (a hard link to it needs no right to write it): refused like a link,
  // and left as it is.
  struct stat info {};
  // Asked of the open descriptor, so the answer is about the very file that would be written. A
  // file just created has one name and passes.
  if (::fstat(fd, &info) == 0 && (info.st_nlink > 1 || info.st_uid != ::geteuid())) {
    ::close(fd);
    const QString texto = info.st_nlink > 1 ? TextoOtroNombre(ruta, info.st_nlink) : TextoOtroDueno(ruta, info.st_uid);
    return Falla(Escritura::Enlace, motivo, texto, EPERM);
  }
  if (ajusta) ::fchmod(fd, ModoUnix(permisos));
  if (!fichero.open(fd, modo | QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
    // Kept before close, which may overwrite errno; a failed open has not taken over the
    // descriptor, so it is closed here.
    const int numero = errno;
    ::close(fd);
    return Falla(Escritura::Fallo, motivo, fichero.errorString(), numero);
  }
  Escrita(ruta);
  return Escritura::Hecha;
}

Escritura GuardaFichero(const QString& ruta, const QByteArray& contenido, QFileDevice::Permissions permisos,
                        bool ajusta, QString* motivo) {
  const QByteArray nativa = QFile::encodeName(ruta);
  struct stat info {};
  const bool existe = ::lstat(nativa.constData(), &info) == 0;
  if (existe && S_ISLNK(info.st_mode)) return Falla(Escritura::Enlace, motivo, TextoEnlace(ruta), ELOOP);
  // The mask drops the file type bits: an existing file of mode 0640 keeps 0640 without ajusta,
  // and a missing one gets permisos.
  const mode_t modo = existe && !ajusta ? (info.st_mode & 07777) : ModoUnix(permisos);

  // The new file is made exclusively under a name of its own: nothing planted can be
  // followed, and the rename replaces whatever lies at the path (a link put there since
  // included) instead of writing through it.
  QByteArray temporal = nativa + ".XXXXXX";
  // Made in the target's own folder, since rename cannot cross file systems. mkostemp writes the
  // chosen name into temporal, which rename and unlink then use.
  const int fd = ::mkostemp(temporal.data(), O_CLOEXEC);
  if (fd < 0) return Falla(Escritura::Fallo, motivo, TextoErrno(errno), errno);
  ::fchmod(fd, modo);
  const std::unique_ptr<QFile> fichero = FicheroParaGuardar(ruta);
  bool escrito = fichero->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
  if (!escrito) ::close(fd);
  // Cleared so that a failed write that sets no errno shows as 0, which becomes EIO below.
  errno = 0;
  if (escrito) escrito = fichero->write(contenido) == contenido.size() && fichero->flush();
  int numero = errno;
  // Synced before the rename, so that the path does not come to name a file whose contents have
  // yet to reach the disk.
  if (escrito && ::fsync(fd) != 0) {
    escrito = false;
    numero = errno;
  }
  // Read before close, which can reset the object's error.
  QString error = fichero->errorString();
  if (fichero->isOpen()) fichero->close();
  if (escrito && ::rename(temporal.constData(), nativa.constData()) != 0) {
    escrito = false;
    numero = errno;
    error = TextoErrno(numero);
  }
  if (!escrito) {
    ::unlink(temporal.constData());
    return Falla(Escritura::Fallo, motivo, error, numero != 0 ? numero : EIO);
  }
  Escrita(ruta);
  return Escritura::Hecha;
}

QString TextoEnlace(const QString& ruta) {
  return ruta + QStringLiteral(" is a symbolic link: nothing is written through it");
}

QString TextoOtroNombre(const QString& ruta, quint64 nombres) {
  return ruta + QStringLiteral(" has %1 names (a hard link): nothing is written through it").arg(nombres);
}

QString TextoOtroDueno(const QString& ruta, quint32 uid) {
  return ruta + QStringLiteral(" belongs to another user (uid %1): nothing is written through it").arg(uid);
}

// Keyed by path alone: a second refusal for another reason also stays quiet until Escrita forgets
// the path. Inserting under the lock lets one of two threads print.
bool AvisaEnlace(const QString& ruta, const QString& texto) {
  Avisados& a = Avisos();
  {
    std::lock_guard g(a.mutex);
    if (a.rutas.contains(ruta)) return false;
    a.rutas.insert(ruta);
    a.alguno = true;
  }
  std::fprintf(stderr, "%s: %s\n", qPrintable(NombrePrograma()),
               qPrintable(texto.isEmpty() ? TextoEnlace(ruta) : texto));
  std::fflush(stderr);
  return true;
}

void AvisaCarpetaAbierta(const QString& carpeta) {
  struct stat info {};
  if (carpeta.isEmpty() || ::stat(QFile::encodeName(carpeta).constData(), &info) != 0) return;
  // Mode 0775 goes on to the warning, 1777 does not, since the sticky bit stops users from
  // removing or renaming each other's files.
  if (!S_ISDIR(info.st_mode) || !(info.st_mode & (S_IWOTH | S_IWGRP)) || (info.st_mode & S_ISVTX)) return;
  QString quien = QStringLiteral("anyone");
  if (!(info.st_mode & S_IWOTH)) {
    const struct group* grupo = ::getgrgid(info.st_gid);
    quien = QStringLiteral("the group %1").arg(grupo != nullptr ? QString::fromLocal8Bit(grupo->gr_name)
                                                                   : QString::number(info.st_gid));
  }
  // The cure, in the command that gives it: take the write away, or keep each user to their
  // own files with the sticky bit.
  const QString quienes = QString::fromLatin1(info.st_mode & S_IWGRP ? "g" : "") + (info.st_mode & S_IWOTH ? "o" : "");
  // Quoted for the shell: a quote inside closes the string, adds an escaped quote and opens it
  // again, so it's becomes 'it'\''s'.
  const QString cita = u'\'' + QString(carpeta).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
  std::fprintf(stderr,
               "%s: warning: %s may write in %s (mode %04o, no sticky bit): another user could put a link "
               "where the program writes or replace its files; chmod %s-w %s takes that write away, or "
               "chmod +t %s keeps each user to their own files\n",
               qPrintable(NombrePrograma()), qPrintable(quien), qPrintable(carpeta),
               static_cast<unsigned>(info.st_mode & 07777), qPrintable(quienes), qPrintable(cita), qPrintable(cita));
  std::fflush(stderr);
}

void AvisaSecretoAbierto(const QString& fichero) {
  struct stat info {};
  if (fichero.isEmpty() || ::stat(QFile::encodeName(fichero).constData(), &info) != 0) return;
  // Group and others as read (4) and write (2) bits; running it is no concern.
  const unsigned grupo = (info.st_mode >> 3) & 06;
  const unsigned otros = info.st_mode & 06;
  if (grupo == 0 && otros == 0) return;
  const auto puede = [](unsigned bits) {
    return QLatin1String(bits == 06 ? "read and write" : bits == 04 ? "read" : "write");
  };
  const struct group* g = ::getgrgid(info.st_gid);
  const QString elGrupo = QStringLiteral("the group %1 may %2")
                              .arg(g != nullptr ? QString::fromLocal8Bit(g->gr_name) : QString::number(info.st_gid),
                                   puede(grupo));
  // Anyone covers the group too, unless the group may do more.
  QString quien;
  // With 0640 the group alone is named; with 0644 both have 4, so anyone covers it; with 0664 the
  // group's extra 2 makes the text name both.
  if (otros == 0)
    quien = elGrupo;
  else if ((grupo & ~otros) == 0)
    quien = QStringLiteral("anyone may ") + puede(otros);
  else
    quien = elGrupo + QStringLiteral(", and anyone may ") + puede(otros);
  const QString cita = u'\'' + QString(fichero).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
  std::fprintf(stderr,
               "%s: warning: %s %s (mode %04o): it holds passwords or keys, which only its owner should read or "
               "change; chmod 600 %s keeps it to its owner\n",
               qPrintable(NombrePrograma()), qPrintable(quien), qPrintable(fichero),
               static_cast<unsigned>(info.st_mode & 07777), qPrintable(cita));
  std::fflush(stderr);
}

std::unique_ptr<QFile> FicheroParaAnadir(const QString& ruta) {
  if (Fabrica().ParaAnadir) return Fabrica().ParaAnadir(ruta);
  return std::make_unique<QFile>(ruta);
}

std::unique_ptr<QFile> FicheroParaGuardar(const QString& ruta) {
  if (Fabrica().ParaGuardar) return Fabrica().ParaGuardar(ruta);
  return std::make_unique<QFile>(ruta);
}

void FijaFabricaFicheros(FabricaFicheros fabrica) { Fabrica() = std::move(fabrica); }

void RestauraFabricaFicheros() { Fabrica() = FabricaFicheros{}; }

RetencionCambiosFicheros::RetencionCambiosFicheros() : anterior_(t_retencion) { t_retencion = this; }

RetencionCambiosFicheros::~RetencionCambiosFicheros() {
  // After Aplica this hold is no longer current and nothing is restored. Nested holds must end in
  // reverse order to keep the chain right.
  if (t_retencion == this) t_retencion = anterior_;
}

QString RetencionCambiosFicheros::Aplica() {
  // Ended before the changes run, so a change that itself calls CambiaFichero acts at once or
  // joins the outer hold.
  if (t_retencion == this) t_retencion = anterior_;
  std::vector<Cambio> cambios;
  cambios.swap(cambios_);
  QStringList fallos;
  for (Cambio& c : cambios) {
    try {
      c.hacer();
    } catch (...) {
      fallos << CapturaError().Descripcion;
    }
  }
  return fallos.join(u'\n');
}

bool CambiosFicherosRetenidos() { return t_retencion != nullptr; }

void CambiaFichero(const QStringList& rutas, ClaseCambio clase, std::function<void()> cambio) {
  RetencionCambiosFicheros* r = t_retencion;
  if (r == nullptr) {
    cambio();
    return;
  }
  auto& cambios = r->cambios_;
  if (clase == ClaseCambio::Guardado) {
    // Walks back from the newest change. With a save, a rename, a save and a permission change of
    // one file held, a new save drops the last two and stops at the rename, which still needs the
    // first save. The new save is matched by its first path.
    for (auto it = cambios.end(); it != cambios.begin();) {
      --it;
      if (!it->rutas.contains(rutas.value(0))) continue;
      if (it->clase == ClaseCambio::Otro) break;
      it = cambios.erase(it);
    }
  }
  cambios.push_back({rutas, clase, std::move(cambio)});
}
