/*
 * Shows the progress of a job that runs on the same thread and records a wish to cancel without
 * stopping anything itself. The caller sets the texts and the range, shows the window, moves the
 * bar and asks Cancelado when it suits it; CreaProgresoCore chooses between this window and the
 * windowless kind.
 */
#include "comlibrary/ui/ProgresoCoreVentana.h"

#include "shared/ui/CajaMensajeQt.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ProgresoCoreVentana::ProgresoCoreVentana()
    : mensaje_(new QLabel(this)), barra_(new QProgressBar(this)), boton_(new QPushButton(this)) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  auto* capas = new QVBoxLayout(this);
  mensaje_->setWordWrap(true);
  capas->addWidget(mensaje_);
  capas->addWidget(barra_);
  capas->addWidget(boton_, 0, Qt::AlignHCenter);
  connect(boton_, &QPushButton::clicked, this, &ProgresoCoreVentana::reject);
}

void ProgresoCoreVentana::CargaValoresFormulario(const QString& titulo, const QString& mensaje, const QString& boton) {
  setWindowTitle(titulo);
  mensaje_->setText(mensaje);
  boton_->setText(boton);
}

void ProgresoCoreVentana::CargaValoresBarra(int primero, int ultimo) {
  barra_->setRange(primero, ultimo);
  barra_->setValue(primero);
}

// User input is left in the queue during the first paint, so a click cannot reach reject from
// here.
void ProgresoCoreVentana::Show(int modo) {
  setWindowModality(modo == 1 ? Qt::ApplicationModal : Qt::NonModal);
  show();
  // Painted now: the script that follows runs without pumping events.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ProgresoCoreVentana::BarraVal(int paso) { barra_->setValue(paso); }

// The base reject is not called, so the window stays open; the disabled button shows that the
// press was taken.
void ProgresoCoreVentana::reject() {
  cancelado_ = true;
  boton_->setEnabled(false);
}

std::unique_ptr<ProgresoCore> CreaProgresoCore() {
  // Any other host thread, or a host without a screen, goes without a window.
  if (VentanasConPantalla()) return std::make_unique<ProgresoCoreVentana>();
  return std::make_unique<ProgresoCoreSinVentana>();
}
