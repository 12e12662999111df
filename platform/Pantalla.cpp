#include "platform/Pantalla.h"

#include "platform/PantallaWayland.h"
#include "platform/PantallaX.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <cstring>

namespace {

bool PlataformaEnArgumentos(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return true;
  }
  return false;
}

}  // namespace

Pantalla BuscaPantalla(const QProcessEnvironment& entorno) {
  Pantalla p;
  const QByteArray x = entorno.value(QStringLiteral("DISPLAY")).toLocal8Bit();
  const QByteArray wayland = entorno.value(QStringLiteral("WAYLAND_DISPLAY")).toLocal8Bit();
  if (x.isEmpty()) {
    p.motivoX = QStringLiteral("DISPLAY is not set");
  } else if (const QString fallo = FalloPantallaX(x, entorno, kPlazoPantallaSegundos); fallo.isEmpty()) {
    p.x = true;
  } else {
    p.motivoX = QStringLiteral("DISPLAY=") + QString::fromLocal8Bit(x) + QStringLiteral(": ") + fallo;
  }
  if (wayland.isEmpty()) {
    p.motivoWayland = QStringLiteral("WAYLAND_DISPLAY is not set");
  } else if (const QString fallo = FalloPantallaWayland(
                 wayland, QFile::encodeName(entorno.value(QStringLiteral("XDG_RUNTIME_DIR"))), kPlazoPantallaSegundos);
             fallo.isEmpty()) {
    p.wayland = true;
  } else {
    p.motivoWayland =
        QStringLiteral("WAYLAND_DISPLAY=") + QString::fromLocal8Bit(wayland) + QStringLiteral(": ") + fallo;
  }
  if (x.isEmpty() && wayland.isEmpty()) {
    p.motivo = QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY names a display");
  } else if (!p.x && !p.wayland) {
    QStringList motivos;
    if (!x.isEmpty()) motivos << p.motivoX;
    if (!wayland.isEmpty()) motivos << p.motivoWayland;
    p.motivo = motivos.join(QStringLiteral("; "));
  }
  return p;
}

Plataforma EligePlataforma(int argc, char** argv, QString* motivo) {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || PlataformaEnArgumentos(argc, argv)) return Plataforma::Elegida;
  const Pantalla pantalla = BuscaPantalla();
  if (pantalla.x) return Plataforma::Escritorio;
  if (pantalla.wayland) {
    // Only the compositor answers: Qt's X platform must not be tried, and without Qt's
    // Wayland platform the program goes on without windows.
    qputenv("QT_QPA_PLATFORM", "wayland;offscreen");
    return Plataforma::Escritorio;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (motivo != nullptr) *motivo = pantalla.motivo;
  return Plataforma::SinPantalla;
}
