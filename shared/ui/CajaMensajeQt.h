#pragma once

#include "shared/CajaMensaje.h"

// The desktop's message box: a Qt window kept above every other one, with the buttons,
// icon and default button of the box style, answering with the code of the button
// pressed (closing the box answers as its Esc button would).
class CajaMensajeQt final : public SumideroMensajes {
 public:
  int Muestra(const QString& texto, int estilo, const QString& titulo) override;
  bool RespondePersona() const override { return true; }
};

// Installs the desktop box when the program has a display; on the offscreen or minimal
// platform (a server, CI) the headless sink stays.
void InstalaCajaMensajeQt();
