#include "tests/support/EstadosPantalla.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>

namespace {

// One of the X stand-ins, by what it does.
QString DisplayDe(const PantallasQueNoAbren& x, const char* que) {
  // Matches part of a row's name, so the phrases that Entorno passes must stay in step with those
  // names. No match gives an empty display, which leaves DISPLAY unset.
  for (const PantallaQueNoAbre& f : x.Filas()) {
    if (f.nombre.find(que) != std::string::npos) return f.display;
  }
  return {};
}

// The enumerator's value is the column in a row's arranca table, so their orders must agree.
size_t Indice(EstadoPantalla estado) { return static_cast<size_t>(estado); }

}  // namespace

EstadosPantalla::EstadosPantalla() {
  // One message is kept: a later failure replaces an earlier one.
  error_ = x_.Error();
  if (XvfbPrueba::MotivoNoDisponible().isEmpty()) {
    xvfb_ = std::make_unique<XvfbPrueba>();
    if (!xvfb_->Error().isEmpty()) error_ = xvfb_->Error();
  } else {
    // With no Xvfb the pointer stays null, and the working state then sets no DISPLAY.
    error_ = XvfbPrueba::MotivoNoDisponible();
  }
  using C = WaylandFalso::Conducta;
  // The sockets are made in the folder that Entorno exports as XDG_RUNTIME_DIR, under the same
  // names it puts in WAYLAND_DISPLAY.
  cierra_ = std::make_unique<WaylandFalso>(ejecucion_.path(), QStringLiteral("wayland-cierra"), C::Cierra);
  calla_ = std::make_unique<WaylandFalso>(ejecucion_.path(), QStringLiteral("wayland-calla"), C::Calla);
  // The stand-in answers only the first round trip: where Qt's own Wayland platform is
  // installed, it would wait on it for ever, so the working state then names no compositor.
  const bool waylandDeQt = !QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"))
                                .entryList({QStringLiteral("libqwayland*.so")}, QDir::Files)
                                .isEmpty();
  if (!waylandDeQt)
    responde_ = std::make_unique<WaylandFalso>(ejecucion_.path(), QStringLiteral("wayland-responde"), C::Responde);
  // responde_ is null when Qt's own Wayland plugin was found, hence the test for null.
  for (const auto* w : {cierra_.get(), calla_.get(), responde_.get()}) {
    if (w != nullptr && !w->Error().isEmpty()) error_ = w->Error();
  }
  const QString carpeta = plugins_.filePath(QStringLiteral("platforms"));
  // Qt looks for platform plugins in a platforms folder below each QT_PLUGIN_PATH entry, so the
  // copies have to sit at this level.
  if (!QDir().mkpath(carpeta) ||
      !QFile::copy(QStringLiteral(HAB_PLATAFORMA_SIN_INTEGRACION), carpeta + QStringLiteral("/libqwayland-egl.so")) ||
      !QFile::copy(QStringLiteral(HAB_PLATAFORMA_VACIA), carpeta + QStringLiteral("/libqwayland-vacia.so")))
    error_ = QStringLiteral("cannot put the test's platform plugins in ") + carpeta;
}

EstadosPantalla::~EstadosPantalla() = default;

QProcessEnvironment EstadosPantalla::Entorno(EstadoPantalla estado, const QString& plataforma,
                                             QProcessEnvironment base) const {
  // Cleared first, or the session running the tests would lend its own display to a state meant to
  // have none.
  for (const char* v : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM_PLUGIN_PATH"})
    base.remove(QString::fromLatin1(v));
  // An empty name leaves the variable unset, and Qt picks the platform itself.
  if (!plataforma.isEmpty()) base.insert(QStringLiteral("QT_QPA_PLATFORM"), plataforma);
  base.insert(QStringLiteral("QT_PLUGIN_PATH"), plugins_.path());
  base.insert(QStringLiteral("XDG_RUNTIME_DIR"), ejecucion_.path());
  QString display, wayland;
  switch (estado) {
    case EstadoPantalla::Ninguna: break;
    case EstadoPantalla::Muerta:
      display = DisplayDe(x_, "naming no X server");
      // The constructor creates no socket of this name, so connecting finds nothing.
      wayland = QStringLiteral("wayland-ausente");
      break;
    case EstadoPantalla::Rechaza:
      display = DisplayDe(x_, "local socket that refuses");
      wayland = QStringLiteral("wayland-cierra");
      break;
    case EstadoPantalla::Calla:
      display = DisplayDe(x_, "local socket that takes it and never answers");
      wayland = QStringLiteral("wayland-calla");
      break;
    case EstadoPantalla::Funciona:
      if (xvfb_) {
        display = xvfb_->Display();
        // The X server's authority file goes with this state alone; in the others the variable
        // stays removed.
        base.insert(QStringLiteral("XAUTHORITY"), xvfb_->Autorizacion());
      }
      if (responde_) wayland = QStringLiteral("wayland-responde");
      break;
  }
  // Empty names are left out instead of being exported as empty variables, so Ninguna ends with
  // neither set.
  if (!display.isEmpty()) base.insert(QStringLiteral("DISPLAY"), display);
  if (!wayland.isEmpty()) base.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
  return base;
}

QString EstadosPantalla::Motivo(const FilaPlataforma& fila, EstadoPantalla estado) const {
  // No reason is due when the platform starts in this state or when the row names no platform.
  if (fila.arranca[Indice(estado)] || *fila.plataforma == '\0') return {};
  // The special reason applies only while the answering compositor exists; without it the working
  // state offers X alone and the general reason holds.
  if (estado == EstadoPantalla::Funciona && fila.motivoFunciona != nullptr && responde_)
    return QString::fromLatin1(fila.motivoFunciona);
  return QString::fromLatin1(fila.motivo);
}

QString EstadosPantalla::Linea(const FilaPlataforma& fila, EstadoPantalla estado) const {
  const QString motivo = Motivo(fila, estado);
  if (motivo.isEmpty()) return {};
  // Both values are filled in by one call, so a percent sign inside the platform name is not taken
  // for a placeholder.
  return QStringLiteral("QT_QPA_PLATFORM=%1 names no platform that can start here (%2")
      .arg(QLatin1String(fila.plataforma), motivo);
}
