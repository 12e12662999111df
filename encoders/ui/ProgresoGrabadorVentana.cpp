/*
 * Drives a small bar window from inside a blocking write: Muestra sets the range and paints once,
 * Sector moves the bar, Oculta hides it for the next run. InstalaProgresoGrabador registers the
 * factory that makes one where windows can be shown.
 */
#include "encoders/ui/ProgresoGrabadorVentana.h"

#include "shared/ui/CajaMensajeQt.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProgressBar>
#include <QVBoxLayout>

ProgresoGrabadorVentana::ProgresoGrabadorVentana() : barra_(new QProgressBar(this)) {
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(QGuiApplication::applicationDisplayName());
  barra_->setFormat(QStringLiteral("%v"));
  barra_->setMinimumWidth(320);
  auto* capas = new QVBoxLayout(this);
  capas->addWidget(barra_);
}

void ProgresoGrabadorVentana::Muestra(int primero, int ultimo) {
  // The range goes first, because QProgressBar ignores a value outside its current range.
  barra_->setRange(primero, ultimo);
  barra_->setValue(primero);
  show();
  raise();
  // Painted now: the writes that follow run without pumping events.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ProgresoGrabadorVentana::Sector(int sector) {
  barra_->setValue(sector);
  // repaint() draws at once; update() would wait for the event loop.
  barra_->repaint();
}

void ProgresoGrabadorVentana::Oculta() { hide(); }

void InstalaProgresoGrabador() {
  FijaFabricaProgresoGrabador([]() -> std::unique_ptr<ProgresoGrabador> {
    if (!VentanasConPantalla()) return nullptr;
    return std::make_unique<ProgresoGrabadorVentana>();
  });
}
