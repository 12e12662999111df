/*
 * Finds out by trying: a shell in new namespaces mounts a small tmpfs, which vanishes with it.
 */
#include "tests/support/SistemaPropio.h"

#include <QProcess>
#include <QStringList>

QString SinSistemaPropio() {
  QProcess p;
  p.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                                       QStringLiteral("mount -t tmpfs -o size=64k tmpfs /mnt")});
  // A missing unshare, ten seconds without finishing, a crash or a non-zero exit all count as
  // cannot.
  if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return QStringLiteral("cannot mount a file system of the test's own (unshare -rm): ") +
           QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
  return QString();
}
