// A platform plugin of the name of Qt's Wayland EGL platform whose library needs another
// that is not there: Qt finds it by its name and cannot load it.

#include <QObject>
#include <QtPlugin>

extern "C" int HabIntegracionAusente();

class PlataformaSinIntegracion final : public QObject {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE "wayland-egl.json")

 public:
  PlataformaSinIntegracion() { HabIntegracionAusente(); }
};

#include "PlataformaSinIntegracion.moc"
