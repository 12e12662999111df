#pragma once

#include <QByteArray>
#include <QString>

// Whether the Wayland compositor of a display takes this program, asked in this process and
// within a deadline: its socket must take the connection and the compositor must answer a
// round trip (a sync of the display), as Qt's Wayland platform waits for one before anything.

// Why the compositor of socket `nombre` (a path, or a name in the folder `carpeta`, the
// XDG_RUNTIME_DIR) does not answer within plazoSegundos, "" when it does.
QString FalloPantallaWayland(const QByteArray& nombre, const QByteArray& carpeta, int plazoSegundos);
