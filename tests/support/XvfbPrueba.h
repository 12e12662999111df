#pragma once

#include <QtGlobal>
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// One entry of an Xauthority file: who it is for (family, address, display number) and the
// cookie (name and data), each a length of 16 bits, most significant byte first, and its bytes.
QByteArray EntradaXauthority(quint16 familia, const QByteArray& direccion, const QByteArray& numero,
                             const QByteArray& nombre, const QByteArray& datos);
// The families an entry may name: an IPv4 address, the local machine (by its host name) and
// any at all.
constexpr quint16 kFamiliaInternet = 0;
constexpr quint16 kFamiliaLocal = 256;
constexpr quint16 kFamiliaCualquiera = 0xffff;

// A real X server of the test's own (Debian's Xvfb) on the first display number free on the
// machine (Xvfb picks it and says which), on its local socket (and on its TCP port when
// asked), admitting only clients that present its MIT-MAGIC-COOKIE-1. Ended (by its own
// process id) with the object.
class XvfbPrueba final {
 public:
  enum class Escucha { Local, LocalYTcp };
  // An X server starts over each time its last client leaves (some tenths of a second, and
  // it drops whoever connected meanwhile); this one does only when asked to.
  explicit XvfbPrueba(bool empiezaDeNuevo = false, Escucha escucha = Escucha::Local);
  ~XvfbPrueba();
  Q_DISABLE_COPY_MOVE(XvfbPrueba)

  // Why Xvfb cannot be used here; "" when it can.
  static QString MotivoNoDisponible();
  // Whether the run requires it (HAB_REQUIRE_XVFB=1, set by scripts/test).
  static bool Obligatorio();

  // Why the server did not start; "" when it did.
  const QString& Error() const { return error_; }
  int Numero() const { return numero_; }
  QString Display() const { return QStringLiteral(":%1").arg(numero_); }
  const QByteArray& Cookie() const { return cookie_; }
  // The Xauthority file that holds the cookie (for any address and display).
  QString Autorizacion() const { return carpeta_.filePath(QStringLiteral("Xauthority")); }
  // The environment of a client of this display: DISPLAY and XAUTHORITY, no platform
  // chosen, no Wayland compositor.
  QProcessEnvironment Entorno(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;

 private:
  QTemporaryDir carpeta_;
  QProcess xvfb_;
  QByteArray cookie_;
  int numero_ = -1;
  QString error_;
};

// In a test body: skips the test when Xvfb is missing, or fails it when the run requires it.
#define SALTA_SIN_XVFB()                                                                      \
  do {                                                                                        \
    if (const QString motivo = XvfbPrueba::MotivoNoDisponible(); !motivo.isEmpty()) {         \
      if (XvfbPrueba::Obligatorio()) FAIL() << "HAB_REQUIRE_XVFB is set but " << motivo.toStdString(); \
      GTEST_SKIP() << motivo.toStdString();                                                   \
    }                                                                                         \
  } while (0)
