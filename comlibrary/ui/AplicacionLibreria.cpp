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

#include <cstdio>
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

// How a platform is known to open before Qt starts it.
enum class Apertura { Siempre, X, Wayland };

// The platforms the library may start: those that draw into memory open nothing, the
// desktop ones are asked of their display first. The Wayland plugins come under several
// names (wayland, wayland-egl...).
constexpr struct {
  const char* nombre;
  Apertura apertura;
} kPlataformasComprobables[] = {
    {"offscreen", Apertura::Siempre},
    {"minimal", Apertura::Siempre},
    {"xcb", Apertura::X},
    {"wayland", Apertura::Wayland},
};

std::optional<Apertura> ComoAbre(const QString& nombre) {
  for (const auto& p : kPlataformasComprobables) {
    const QLatin1String suNombre(p.nombre);
    const bool variante = p.apertura == Apertura::Wayland && nombre.startsWith(suNombre + u'-');
    if (nombre == suNombre || variante) return p.apertura;
  }
  return std::nullopt;
}

}  // namespace

QString PlataformaGrafica(const QProcessEnvironment& entorno, QString* motivo) {
  // The display check (with its deadline) runs once, and only when such a platform is tried.
  std::optional<Pantalla> pantalla;
  const auto busca = [&]() -> const Pantalla& {
    if (!pantalla) pantalla = BuscaPantalla(entorno);
    return *pantalla;
  };
  // Why a platform cannot start here, "" when it can.
  const auto noAbre = [&](const QString& nombre) -> QString {
    if (!HayPlugin(entorno, nombre)) return QStringLiteral("no such platform plugin is installed");
    const std::optional<Apertura> apertura = ComoAbre(nombre);
    if (!apertura) return QStringLiteral("the library cannot check that it opens");
    if (*apertura == Apertura::X) return busca().x ? QString() : busca().motivoX;
    if (*apertura == Apertura::Wayland) return busca().wayland ? QString() : busca().motivoWayland;
    return {};
  };
  const QString elegida = entorno.value(QStringLiteral("QT_QPA_PLATFORM")).trimmed();
  if (elegida.isEmpty()) {
    for (const QString& nombre : {QStringLiteral("wayland"), QStringLiteral("xcb")}) {
      if (noAbre(nombre).isEmpty()) return nombre;
    }
    return {};
  }
  // "name:options", possibly a list of names to try in turn.
  QStringList motivos;
  for (const QString& opcion : elegida.split(u';', Qt::SkipEmptyParts)) {
    const QString nombre = opcion.section(u':', 0, 0).trimmed();
    const QString porque = noAbre(nombre);
    if (porque.isEmpty()) return opcion.trimmed();
    motivos << nombre + QStringLiteral(": ") + porque;
  }
  if (motivo != nullptr)
    *motivo = QStringLiteral("QT_QPA_PLATFORM=%1 names no platform that can start here (%2)")
                  .arg(elegida, motivos.join(QStringLiteral("; ")));
  return {};
}

void CreaAplicacionLibreria() {
  if (QCoreApplication::instance()) return;
  static char nombre[] = "InterZRtmp";
  static char opcion[] = "-platform";
  // The platform found usable is the one started, whatever Qt's own default would be.
  QString motivo;
  static QByteArray plataforma = PlataformaGrafica(QProcessEnvironment::systemEnvironment(), &motivo).toLocal8Bit();
  if (plataforma.isEmpty()) {
    // The host chose a platform and gets none: its operator is told where a service's
    // output goes, since the library has no window to say it in.
    if (!motivo.isEmpty())
      std::fprintf(stderr, "InterZRtmp: %s; it runs without windows\n", motivo.toLocal8Bit().constData());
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
