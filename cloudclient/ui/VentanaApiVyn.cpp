/*
 * Two dialogs over a work object they hold by reference, so the object has to outlive its window.
 * In the first, showing the window calls AlFrente, and the object's Progreso and Acabado signals
 * then move the bar and accept the dialog. The second connects no signal of its object: a
 * zero-delay timer runs the batch in one call, and the dialog is accepted when that call returns.
 */
#include "cloudclient/ui/VentanaApiVyn.h"

#include "cloudclient/cm_ApiVyn.h"
#include "cloudclient/cm_ApiVyn2.h"
#include "lockdb/Idiomas.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

VentanaApiVyn::VentanaApiVyn(cm_ApiVyn& trabajo, QWidget* padre)
    : QDialog(padre), trabajo_(trabajo), informacion_(new QLabel(this)), barra_(new QProgressBar(this)) {
  setWindowTitle(TextoIdioma(2347));
  auto* cancelar = new QPushButton(TextoIdioma(1), this);
  auto* caja = new QVBoxLayout(this);
  caja->addWidget(informacion_);
  caja->addWidget(barra_);
  caja->addWidget(cancelar);
  // A range of 0 to 1 at value 0 draws an empty bar; 0 to 0 would switch Qt to its busy indicator.
  barra_->setRange(0, 1);
  barra_->setValue(0);
  connect(cancelar, &QPushButton::clicked, this, [this] {
    trabajo_.Cancelar();
    close();
  });
  connect(&trabajo_, &cm_ApiVyn::Progreso, this, [this](int valor, int maximo) {
    barra_->setRange(0, maximo);
    barra_->setValue(valor);
  });
  connect(&trabajo_, &cm_ApiVyn::Acabado, this, [this] {
    // Acabado may arrive after the window was hidden or closed, and that showing already has its
    // result.
    if (isVisible()) accept();
  });
}

void VentanaApiVyn::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  informacion_->setText(trabajo_.Informacion());
  trabajo_.AlFrente();
  // An invisible command still runs; the window just steps aside (which ends a modal
  // showing) and the outcome is read from the work object when it ends.
  if (!trabajo_.Visible()) QTimer::singleShot(0, this, &QWidget::hide);
}

VentanaApiVyn2::VentanaApiVyn2(cm_ApiVyn2& trabajo, QWidget* padre)
    : QDialog(padre), trabajo_(trabajo), informacion_(new QLabel(this)) {
  setWindowTitle(TextoIdioma(2347));
  auto* barra = new QProgressBar(this);
  barra->setRange(0, 1);
  barra->setValue(0);
  auto* cancelar = new QPushButton(TextoIdioma(1), this);
  auto* caja = new QVBoxLayout(this);
  caja->addWidget(informacion_);
  caja->addWidget(barra);
  caja->addWidget(cancelar);
  connect(cancelar, &QPushButton::clicked, this, &QWidget::close);
}

void VentanaApiVyn2::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  informacion_->setText(trabajo_.Informacion());
  // Sent after the window is on screen, so the wait's events paint it.
  QTimer::singleShot(0, this, [this] {
    // Read once before the batch, so the hide and the accept below follow the same answer.
    const bool visible = trabajo_.Visible();
    if (!visible) hide();
    trabajo_.EnviarComandos();
    if (visible) accept();
  });
}
