#include "shared/AvisoLogs.h"

#include "shared/CarpetaPrograma.h"
#include "shared/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Fallo {
  bool dicho = false;
  qint64 perdidas = 0;
};

struct Fallos {
  std::mutex mutex;
  QHash<QString, Fallo> porRuta;  // the logs whose lines are being lost now
};

Fallos& Estado_() {
  static Fallos f;
  return f;
}

QString Cual(const QString& ruta) {
  return ruta.endsWith(QLatin1String("_datos.log")) ? QStringLiteral("traffic log") : QStringLiteral("error log");
}

void Dice(const QString& texto) {
  std::fprintf(stderr, "%s: %s\n", qPrintable(NombrePrograma()), qPrintable(texto));
  std::fflush(stderr);
}

QString TextoErrno(int numero) { return QString::fromLocal8Bit(std::strerror(numero)); }

// Why a line could not be appended to the log now; empty when it could, or when what lies
// there is a link or a file not the program's own, which the writer refuses and says itself.
QString MotivoNoEscribible(const QString& ruta) {
  const QByteArray nativa = QFile::encodeName(ruta);
  struct stat info {};
  if (::lstat(nativa.constData(), &info) != 0) {
    if (errno != ENOENT) return TextoErrno(errno);
    const QString carpeta = QFileInfo(ruta).path();
    if (::access(QFile::encodeName(carpeta).constData(), W_OK | X_OK) != 0)
      return QStringLiteral("it cannot be made in %1: %2").arg(carpeta, TextoErrno(errno));
    return QString();
  }
  if (S_ISLNK(info.st_mode)) return QString();
  if (S_ISDIR(info.st_mode)) return QStringLiteral("a folder lies at its path");
  const int fd = ::open(nativa.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return TextoErrno(errno);
  ::close(fd);
  return QString();
}

// The failure of a log, said unless said already since its last line went in; `perdidas`
// lines more are lost.
void Anota(const QString& ruta, const QString& motivo, qint64 perdidas) {
  Fallos& f = Estado_();
  std::lock_guard g(f.mutex);
  Fallo& fallo = f.porRuta[ruta];
  fallo.perdidas += perdidas;
  if (fallo.dicho) return;
  fallo.dicho = true;
  Dice(QStringLiteral("the %1 %2 cannot be written: %3; its lines are lost until it can be")
           .arg(Cual(ruta), ruta, motivo));
}

}  // namespace

void AnotaFalloLog(const QString& ruta, const QString& motivo) { Anota(ruta, motivo, 1); }

void AnotaLogEscrito(const QString& ruta) {
  Fallos& f = Estado_();
  std::lock_guard g(f.mutex);
  const auto it = f.porRuta.constFind(ruta);
  if (it == f.porRuta.cend()) return;
  Dice(QStringLiteral("the %1 %2 is written again; %3 lines were lost").arg(Cual(ruta), ruta).arg(it->perdidas));
  f.porRuta.erase(it);
}

void AvisaLogsAlArrancar() {
  if (!LogActivo()) return;
  for (const QString& ruta : {FicheroLog(), FicheroLogDatos()}) {
    const QString motivo = MotivoNoEscribible(ruta);
    if (!motivo.isEmpty()) Anota(ruta, motivo, 0);
  }
}
