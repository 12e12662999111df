/*
 * Points the program's global folder, name, clock and state at one temporary folder, and offers
 * file helpers on it and a scripted message sink. Destructors set empty or default values, not the
 * earlier ones, so these objects must not be nested.
 */
#include "tests/support/SitioPrueba.h"

#include "shared/CarpetaPrograma.h"
#include "shared/EstadoPrograma.h"
#include "shared/Reloj.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

SitioPrueba::SitioPrueba(const QString& nombrePrograma) {
  FijaCarpetaPrograma(dir_.path());
  FijaNombrePrograma(nombrePrograma);
  RestauraReloj();
  ReiniciaEstadoPrograma();
}

SitioPrueba::~SitioPrueba() {
  FijaCarpetaPrograma(QString());
  FijaNombrePrograma(QString());
  RestauraReloj();
  ReiniciaEstadoPrograma();
}

QString SitioPrueba::Carpeta() const { return dir_.path(); }

QString SitioPrueba::Ruta(const QString& nombre) const { return dir_.filePath(nombre); }

void SitioPrueba::PonMarca(const QString& nombre) { Escribe(nombre, QByteArray()); }

void SitioPrueba::QuitaMarca(const QString& nombre) { QFile::remove(Ruta(nombre)); }

QByteArray SitioPrueba::Lee(const QString& nombre) const {
  QFile f(Ruta(nombre));
  // A missing file and an empty one look the same to the caller.
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

void SitioPrueba::Escribe(const QString& nombre, const QByteArray& contenido) const {
  QFile f(Ruta(nombre));
  // A file that cannot be opened is skipped in silence.
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(contenido);
}

bool SitioPrueba::EditaSinHuella(const QString& nombre, const QByteArray& antes, const QByteArray& despues) const {
  const QByteArray ruta = QFile::encodeName(Ruta(nombre));
  // The times are noted before Lee, since reading can move the access time.
  struct stat previo {};
  if (antes.size() != despues.size() || ::stat(ruta.constData(), &previo) != 0) return false;
  QByteArray contenido = Lee(nombre);
  // Only the first occurrence is replaced.
  const qsizetype donde = contenido.indexOf(antes);
  if (donde < 0) return false;
  contenido.replace(donde, antes.size(), despues);
  QFile f(Ruta(nombre));
  // Not truncated: the same inode, the same size all along.
  if (!f.open(QIODevice::ReadWrite) || f.write(contenido) != contenido.size()) return false;
  // Closed before the times are put back, because flushing buffered bytes later would move the
  // modification time again.
  f.close();
  // Access time first, then modification time, as utimensat expects, with their nanoseconds kept.
  const timespec tiempos[2] = {previo.st_atim, previo.st_mtim};
  return ::utimensat(AT_FDCWD, ruta.constData(), tiempos, 0) == 0;
}

// The sink is a plain pointer to this object, so the destructor must take it out.
CajasGuionizadas::CajasGuionizadas() { FijaSumideroMensajes(this); }

CajasGuionizadas::~CajasGuionizadas() { FijaSumideroMensajes(nullptr); }

int CajasGuionizadas::Muestra(const QString& texto, int estilo, const QString& titulo) {
  // Recorded before the answer is chosen, so boxes answered by default are listed too.
  mostradas.push_back({texto, estilo, titulo});
  if (respuestas.empty()) return RespuestaPorDefecto(estilo);
  const int r = respuestas.front();
  respuestas.pop_front();
  return r;
}

QString VariableEntorno(const char* nombre, const QString& porDefecto) {
  const QByteArray valor = qgetenv(nombre);
  // A variable set to nothing counts as unset.
  return valor.isEmpty() ? porDefecto : QString::fromLocal8Bit(valor);
}
