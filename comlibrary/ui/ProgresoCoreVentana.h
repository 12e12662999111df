#pragma once

#include "comlibrary/ProgresoCore.h"

#include <QDialog>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress window of the core-table creation: a message, a bar and a button that
// cancels. Shown with mode 1 it blocks input to the host's other windows but does not wait
// for an answer, so the creation goes on; the creation reads the button's press after the
// script has run. Closing the window counts as pressing the button.
class ProgresoCoreVentana final : public QDialog, public ProgresoCore {
  Q_OBJECT

 public:
  ProgresoCoreVentana();

  void CargaValoresFormulario(const QString& titulo, const QString& mensaje, const QString& boton) override;
  void CargaValoresBarra(int primero, int ultimo) override;
  bool Visible() const override { return isVisible(); }
  void Show(int modo) override;
  void BarraVal(int paso) override;
  bool Cancelado() const override { return cancelado_; }

  QPushButton* Boton() const { return boton_; }
  QLabel* Texto() const { return mensaje_; }
  QProgressBar* Barra() const { return barra_; }

 public slots:
  void reject() override;

 private:
  QLabel* mensaje_;
  QProgressBar* barra_;
  QPushButton* boton_;
  bool cancelado_ = false;
};

// The progress of one creation: this window on the GUI thread of a host that shows windows,
// the windowless one elsewhere (no widget application, another thread, the offscreen
// platform).
std::unique_ptr<ProgresoCore> CreaProgresoCore();
