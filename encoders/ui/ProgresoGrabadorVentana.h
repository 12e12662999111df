#pragma once

#include "encoders/ProgresoGrabador.h"

#include <QWidget>

class QProgressBar;

// The progress window of an encoder's long writes: a bar whose value is the sector just
// written, kept above the other windows while the write goes on. It has no button: a card
// write is not stopped half-way.
class ProgresoGrabadorVentana final : public QWidget, public ProgresoGrabador {
 public:
  ProgresoGrabadorVentana();

  void Muestra(int primero, int ultimo) override;
  void Sector(int sector) override;
  void Oculta() override;

  QProgressBar* Barra() const { return barra_; }

 private:
  QProgressBar* barra_;
};

// Installs the window as the encoders' progress indicator for the calling thread: each long
// write gets one while the thread can show windows to a person, and nothing otherwise (no
// screen, another thread).
void InstalaProgresoGrabador();
