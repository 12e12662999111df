#include "comlibrary/ui/AplicacionLibreria.h"

#include "encoders/ui/ProgresoGrabadorVentana.h"
#include "encoderservice/ui/QuiltaConexionQt.h"
#include "issuing/ui/DialogosEmisionQt.h"
#include "platform/Pantalla.h"
#include "shared/ui/CajaMensajeQt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>

#include <optional>

namespace {

QStringList CarpetasPlataformas(const QProcessEnvironment& entorno) {
  QStringList carpetas;
  for (const QString& c : entorno.value(QStringLiteral("QT_PLUGIN_PATH")).split(u':', Qt::SkipEmptyParts))
    carpetas << c + QStringLiteral("/platforms");
  carpetas << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
  return carpetas;
}

// A platform plugin file whose name starts with libq<nombre> (wayland comes as
// libqwayland-generic.so and the like).
bool HayPlugin(const QProcessEnvironment& entorno, const QString& nombre) {
  if (nombre.isEmpty()) return false;
  for (const QString& carpeta : CarpetasPlataformas(entorno)) {
    const QStringList filtro{QStringLiteral("libq") + nombre + QStringLiteral("*.so")};
    if (!QDir(carpeta).entryList(filtro, QDir::Files).isEmpty()) return true;
  }
  return false;
}

}  // namespace

QString PlataformaGrafica(const QProcessEnvironment& entorno) {
  // A platform that opens a display is taken only where the programs' display check (with
  // its deadline) finds that display open: Qt ends the process when it cannot open it, and
  // the process is the host's. The check runs once, and only when such a platform is tried.
  std::optional<Pantalla> pantalla;
  const auto abre = [&](const QString& nombre) {
    const bool x = nombre == QLatin1String("xcb");
    if (!x && !nombre.startsWith(QLatin1String("wayland"))) return true;
    if (!pantalla) pantalla = BuscaPantalla(entorno);
    return x ? pantalla->x : pantalla->wayland;
  };
  const QString elegida = entorno.value(QStringLiteral("QT_QPA_PLATFORM")).trimmed();
  if (!elegida.isEmpty()) {
    // "name:options", possibly a list of names to try in turn.
    for (const QString& opcion : elegida.split(u';', Qt::SkipEmptyParts)) {
      const QString nombre = opcion.section(u':', 0, 0).trimmed();
      if (HayPlugin(entorno, nombre) && abre(nombre)) return opcion.trimmed();
    }
    return {};
  }
  for (const QString& nombre : {QStringLiteral("wayland"), QStringLiteral("xcb")}) {
    if (HayPlugin(entorno, nombre) && abre(nombre)) return nombre;
  }
  return {};
}

void CreaAplicacionLibreria() {
  if (QCoreApplication::instance()) return;
  static char nombre[] = "InterZRtmp";
  static char opcion[] = "-platform";
  // The platform found usable is the one started, whatever Qt's own default would be.
  static QByteArray plataforma = PlataformaGrafica(QProcessEnvironment::systemEnvironment()).toLocal8Bit();
  if (plataforma.isEmpty()) {
    static int argc = 1;
    static char* argv[] = {nombre, nullptr};
    new QCoreApplication(argc, argv);
  } else {
    static int argc = 3;
    static char* argv[] = {nombre, opcion, plataforma.data(), nullptr};
    new QApplication(argc, argv);
  }
}

void InstalaVentanasLibreria() {
  if (!VentanasConPantalla()) return;
  InstalaCajaMensajeQt();
  InstalaDialogosEmision();
  InstalaProgresoGrabador();
  InstalaVentanaQuilta();
}
