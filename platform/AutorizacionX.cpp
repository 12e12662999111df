#include "platform/AutorizacionX.h"

#include <QFile>

QString FicheroAutorizacionX(const QProcessEnvironment& entorno) {
  if (entorno.contains(QStringLiteral("XAUTHORITY"))) return entorno.value(QStringLiteral("XAUTHORITY"));
  if (!entorno.contains(QStringLiteral("HOME"))) return {};
  return entorno.value(QStringLiteral("HOME")) + QStringLiteral("/.Xauthority");
}

QByteArray CookieX(const QByteArray& fichero, quint16 familia, const QByteArray& direccion, const QByteArray& numero) {
  // Each entry: the family, then address, display number, cookie name and cookie data, each
  // a length and its bytes; numbers of 16 bits, most significant byte first. A cut entry
  // ends the file.
  qsizetype i = 0;
  const auto numero16 = [&](quint16& valor) {
    if (i + 2 > fichero.size()) return false;
    valor = static_cast<quint16>((static_cast<uchar>(fichero[i]) << 8) | static_cast<uchar>(fichero[i + 1]));
    i += 2;
    return true;
  };
  const auto campo = [&](QByteArray& valor) {
    quint16 largo = 0;
    if (!numero16(largo) || i + largo > fichero.size()) return false;
    valor = fichero.mid(i, largo);
    i += largo;
    return true;
  };
  for (;;) {
    quint16 suFamilia = 0;
    QByteArray suDireccion, suNumero, nombre, datos;
    if (!numero16(suFamilia) || !campo(suDireccion) || !campo(suNumero) || !campo(nombre) || !campo(datos)) return {};
    const bool paraEsta = suFamilia == kFamiliaXCualquiera || (suFamilia == familia && suDireccion == direccion);
    const bool paraEsePantalla = suNumero.isEmpty() || suNumero == numero;
    if (paraEsta && paraEsePantalla && nombre == "MIT-MAGIC-COOKIE-1") return datos;
  }
}
