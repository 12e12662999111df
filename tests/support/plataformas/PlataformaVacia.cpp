// A platform plugin that loads and then creates no platform, as one whose start fails inside
// Qt after every check passed.

#include <QObject>
#include <QtPlugin>

class PlataformaVacia final : public QObject {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE "wayland-vacia.json")
};

#include "PlataformaVacia.moc"
