#include "tests/support/HuellasCarpeta.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>

namespace {

// Larger files are the programs a test copies into a site (tens of megabytes): hashing them
// twice per case made the tests that use this slow. No call sets a file's status-change time,
// and every write, truncation, rename or change of mode sets it, so with the inode it shows
// a change of such a file as surely as its bytes would.
constexpr qint64 kMayorSinLeer = 1 << 20;

}  // namespace

QMap<QString, QString> HuellasCarpeta(const QString& raiz, bool carpetas) {
  QMap<QString, QString> huellas;
  const auto anota = [&](const QString& ruta) {
    struct stat st {};
    if (::lstat(QFile::encodeName(ruta).constData(), &st) != 0) {
      huellas.insert(ruta, QStringLiteral("<gone>"));
      return;
    }
    QString huella = QStringLiteral("mode %1, modified %2.%3")
                         .arg(st.st_mode & 07777, 0, 8)
                         .arg(st.st_mtim.tv_sec)
                         .arg(st.st_mtim.tv_nsec, 9, 10, QChar(u'0'));
    if (S_ISDIR(st.st_mode)) {
      if (!carpetas) huella = QStringLiteral("folder");
    } else if (!S_ISREG(st.st_mode)) {
      huella += QStringLiteral(", file type %1").arg(st.st_mode & S_IFMT, 0, 8);
    } else if (st.st_size > kMayorSinLeer) {
      huella += QStringLiteral(", %1 bytes, inode %2, changed %3.%4")
                    .arg(st.st_size)
                    .arg(st.st_ino)
                    .arg(st.st_ctim.tv_sec)
                    .arg(st.st_ctim.tv_nsec, 9, 10, QChar(u'0'));
    } else {
      QFile f(ruta);
      const QByteArray contenido = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
      huella += QStringLiteral(", %1 bytes, sha256 %2")
                    .arg(contenido.size())
                    .arg(QString::fromLatin1(QCryptographicHash::hash(contenido, QCryptographicHash::Sha256).toHex()));
    }
    huellas.insert(ruta, huella);
  };
  anota(raiz);
  QDirIterator it(raiz, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) anota(it.next());
  return huellas;
}
