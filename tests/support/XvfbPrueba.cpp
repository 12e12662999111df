/*
 * Runs Xvfb as a child process and waits until it names its display. The cookie goes into the
 * Xauthority file before the server starts with that file, and Entorno later hands the same file
 * to clients. A failed step sets error_ and leaves numero_ at -1.
 */
#include "tests/support/XvfbPrueba.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>

#include <cstdlib>
#include <cstring>

namespace {

// Empty when there is no such program, which is what MotivoNoDisponible tests.
QString ProgramaXvfb() { return QStandardPaths::findExecutable(QStringLiteral("Xvfb")); }

QByteArray ConLargo(const QByteArray& bytes) {
  // The length must fit in 16 bits. "MIT-MAGIC-COOKIE-1" has 18 bytes and gets the prefix 00 12.
  const auto n = static_cast<quint16>(bytes.size());
  return QByteArray(1, static_cast<char>(n >> 8)) + QByteArray(1, static_cast<char>(n & 0xff)) + bytes;
}

}  // namespace

QByteArray EntradaXauthority(quint16 familia, const QByteArray& direccion, const QByteArray& numero,
                             const QByteArray& nombre, const QByteArray& datos) {
  return QByteArray(1, static_cast<char>(familia >> 8)) + QByteArray(1, static_cast<char>(familia & 0xff)) +
         ConLargo(direccion) + ConLargo(numero) + ConLargo(nombre) + ConLargo(datos);
}

QString XvfbPrueba::MotivoNoDisponible() {
  return ProgramaXvfb().isEmpty() ? QStringLiteral("no Xvfb on PATH (package xvfb)") : QString();
}

bool XvfbPrueba::Obligatorio() {
  // Only the exact value "1" counts; unset, empty or anything else means not required.
  const char* v = std::getenv("HAB_REQUIRE_XVFB");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

XvfbPrueba::XvfbPrueba(bool empiezaDeNuevo, Escucha escucha) {
  // Sixteen raw random bytes; a zero among them does no harm, as the entry stores lengths.
  cookie_.resize(16);
  for (char& c : cookie_) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
  QFile autorizacion(Autorizacion());
  if (!carpeta_.isValid() || !autorizacion.open(QIODevice::WriteOnly) ||
      autorizacion.write(EntradaXauthority(kFamiliaCualquiera, {}, {}, "MIT-MAGIC-COOKIE-1", cookie_)) < 0) {
    error_ = QStringLiteral("no Xauthority file for Xvfb in ") + carpeta_.path();
    return;
  }
  // Closing flushes the buffered entry to disk before Xvfb needs it.
  autorizacion.close();
  // Xvfb writes the display number it took on standard output once clients can connect.
  xvfb_.setProcessChannelMode(QProcess::SeparateChannels);
  QStringList argumentos{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-auth"), Autorizacion(),
                         QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")};
  argumentos << (escucha == Escucha::LocalYTcp ? QStringLiteral("-listen") : QStringLiteral("-nolisten"))
             << QStringLiteral("tcp");
  if (!empiezaDeNuevo) argumentos << QStringLiteral("-noreset");
  xvfb_.start(ProgramaXvfb(), argumentos);
  if (!xvfb_.waitForStarted(10000)) {
    error_ = QStringLiteral("Xvfb did not start: ") + xvfb_.errorString();
    return;
  }
  QByteArray dicho;
  // One deadline for the whole wait: each pass gets only the time that remains, so output in
  // pieces cannot prolong it.
  const QDeadlineTimer plazo(20000);
  // Waits for the newline because a number such as 12 could arrive as "1" and then "2". The loop
  // also ends if the server exits.
  while (!dicho.contains('\n') && !plazo.hasExpired() && xvfb_.state() == QProcess::Running) {
    if (xvfb_.waitForReadyRead(static_cast<int>(plazo.remainingTime()))) dicho += xvfb_.readAllStandardOutput();
  }
  bool numero = false;
  numero_ = dicho.trimmed().toInt(&numero);
  if (!numero) {
    // A failed toInt() has left 0 here, which would pass for display :0. Empty output after a
    // timeout or an early exit ends up here too.
    numero_ = -1;
    error_ = QStringLiteral("Xvfb named no display within 20 seconds: ") +
             QString::fromLocal8Bit(xvfb_.readAllStandardError()).simplified();
  }
}

XvfbPrueba::~XvfbPrueba() {
  if (xvfb_.state() == QProcess::NotRunning) return;
  // A polite end lets the server remove its socket and lock file; kill() is for one that does not
  // go within 10 seconds.
  xvfb_.terminate();
  if (!xvfb_.waitForFinished(10000)) {
    xvfb_.kill();
    xvfb_.waitForFinished(5000);
  }
}

QProcessEnvironment XvfbPrueba::Entorno(QProcessEnvironment base) const {
  // The caller's own display settings go first, so that a client cannot pick another platform or
  // reach the desktop session.
  for (const char* v : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY"})
    base.remove(QString::fromLatin1(v));
  base.insert(QStringLiteral("DISPLAY"), Display());
  base.insert(QStringLiteral("XAUTHORITY"), Autorizacion());
  return base;
}
