#pragma once

#include <QtGlobal>
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

// The cookie an X client presents when it connects, read from the Xauthority file as the X
// client libraries read it, so that the display check is admitted where a program would be.

// Families of the Xauthority entries: how the client reached the server.
constexpr quint16 kFamiliaXInternet = 0;
constexpr quint16 kFamiliaXInternet6 = 6;
constexpr quint16 kFamiliaXLocal = 256;  // a local socket or the loopback, by this machine's name
constexpr quint16 kFamiliaXCualquiera = 0xffff;

// The Xauthority file of an environment: XAUTHORITY when it is set, else ~/.Xauthority;
// "" when neither can be named.
QString FicheroAutorizacionX(const QProcessEnvironment& entorno);

// The MIT-MAGIC-COOKIE-1 of the first entry of an Xauthority file (its bytes) for that
// family and address (or any) and that display number (or any); empty when there is none.
QByteArray CookieX(const QByteArray& fichero, quint16 familia, const QByteArray& direccion, const QByteArray& numero);
