#include "platform/PlataformaQt.h"

#include "platform/Pantalla.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QStringList>

#include <cstring>
#include <optional>

namespace {

// What Qt's platform plugins declare themselves to be.
constexpr auto kInterfazPlataforma = "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3";

// Where Qt looks for platform plugins, in its order.
QStringList CarpetasPlataformas(const QProcessEnvironment& entorno) {
  QStringList carpetas;
  if (const QString propia = entorno.value(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH")); !propia.isEmpty())
    carpetas << propia;
  for (const QString& c : entorno.value(QStringLiteral("QT_PLUGIN_PATH")).split(u':', Qt::SkipEmptyParts))
    carpetas << c + QStringLiteral("/platforms");
  carpetas << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
  return carpetas;
}

// The plugin files that carry the platform's name, as Qt finds them: by the name their
// metadata declares (wayland-egl lies in libqwayland-egl.so, wayland in libqwayland-generic.so),
// read from the file without loading it.
QStringList PluginsDe(const QProcessEnvironment& entorno, const QString& nombre) {
  QStringList ficheros;
  for (const QString& carpeta : CarpetasPlataformas(entorno)) {
    const QDir dir(carpeta);
    for (const QString& f : dir.entryList({QStringLiteral("*.so")}, QDir::Files)) {
      const QString ruta = dir.filePath(f);
      const QJsonObject datos = QPluginLoader(ruta).metaData();
      if (datos.value(QStringLiteral("IID")).toString() != QLatin1String(kInterfazPlataforma)) continue;
      const QJsonArray claves = datos.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
      for (const QJsonValue& clave : claves) {
        if (clave.toString().compare(nombre, Qt::CaseInsensitive) == 0 && !ficheros.contains(ruta)) ficheros << ruta;
      }
    }
  }
  return ficheros;
}

// Why one of the platform's plugins cannot be loaded (a library it needs is missing, a file
// that is no library), "" when all load. A plugin loaded stays loaded: Qt takes it from there.
QString NoCarga(const QStringList& plugins) {
  for (const QString& ruta : plugins) {
    QPluginLoader cargador(ruta);
    if (!cargador.load()) return QStringLiteral("its plugin cannot be loaded: ") + cargador.errorString();
  }
  return {};
}

// How a platform is known to open before Qt starts it.
enum class Apertura { Siempre, X, Wayland };

// The platforms that may be started: those that draw into memory open nothing, the desktop
// ones are asked of their display first. The Wayland plugins come under several names
// (wayland, wayland-egl...).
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
    const bool variante = p.apertura == Apertura::Wayland && nombre.startsWith(suNombre + u'-', Qt::CaseInsensitive);
    if (nombre.compare(suNombre, Qt::CaseInsensitive) == 0 || variante) return p.apertura;
  }
  return std::nullopt;
}

// What Qt is told to start for an entry that can: the offscreen platform follows it, so that
// a platform Qt still fails to create leaves the program headless rather than ended.
QString ConRespaldo(const QString& entrada) {
  if (entrada.section(u':', 0, 0).trimmed().compare(QLatin1String("offscreen"), Qt::CaseInsensitive) == 0) return entrada;
  return entrada + QStringLiteral(";offscreen");
}

}  // namespace

PlataformaElegida PlataformaQueArranca(const QString& nombrada, const QProcessEnvironment& entorno) {
  // The display check (with its deadline) runs once, and only when such a platform is tried.
  std::optional<Pantalla> pantalla;
  const auto busca = [&]() -> const Pantalla& {
    if (!pantalla) pantalla = BuscaPantalla(entorno);
    return *pantalla;
  };
  // Why a platform cannot start here, "" when it can.
  const auto noArranca = [&](const QString& nombre) -> QString {
    const QStringList plugins = nombre.isEmpty() ? QStringList() : PluginsDe(entorno, nombre);
    if (plugins.isEmpty()) return QStringLiteral("no such platform plugin is installed");
    const std::optional<Apertura> apertura = ComoAbre(nombre);
    if (!apertura) return QStringLiteral("whether it opens cannot be checked before it starts");
    if (*apertura == Apertura::X && !busca().x) return busca().motivoX;
    if (*apertura == Apertura::Wayland && !busca().wayland) return busca().motivoWayland;
    return NoCarga(plugins);
  };
  // "name:options", possibly a list of entries to try in turn.
  const QString lista = nombrada.trimmed();
  const QStringList entradas = lista.isEmpty() ? QStringList{QStringLiteral("wayland"), QStringLiteral("xcb")}
                                               : lista.split(u';', Qt::SkipEmptyParts);
  QStringList motivos;
  for (const QString& entrada : entradas) {
    const QString nombre = entrada.section(u':', 0, 0).trimmed();
    const QString porque = noArranca(nombre);
    if (porque.isEmpty()) return {ConRespaldo(entrada.trimmed()), {}};
    motivos << nombre + QStringLiteral(": ") + porque;
  }
  // None named, and no display named or answering: that says it all.
  if (lista.isEmpty() && pantalla && !pantalla->x && !pantalla->wayland) return {{}, pantalla->motivo};
  return {{}, motivos.join(QStringLiteral("; "))};
}

QString PlataformaNombrada(int argc, char** argv) {
  QString nombrada;
  bool enArgumentos = false;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
      nombrada = QString::fromLocal8Bit(argv[++i]);
      enArgumentos = true;
    }
  }
  return enArgumentos ? nombrada : qEnvironmentVariable("QT_QPA_PLATFORM");
}
