/*
 * Tries the X display and then the Wayland compositor, independently of each other, and returns
 * for each either success or a reason. An empty variable counts as unset and costs no connection.
 * Each attempt is given its own time limit, so with both displays silent the call can block for
 * about twice kPlazoPantallaSegundos, 6 seconds.
 */
#include "platform/Pantalla.h"

#include "platform/PantallaWayland.h"
#include "platform/PantallaX.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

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
    // Only displays that were named are told: with DISPLAY alone set and failing, motivo equals
    // motivoX, without a word on WAYLAND_DISPLAY.
    QStringList motivos;
    if (!x.isEmpty()) motivos << p.motivoX;
    if (!wayland.isEmpty()) motivos << p.motivoWayland;
    p.motivo = motivos.join(QStringLiteral("; "));
  }
  return p;
}
