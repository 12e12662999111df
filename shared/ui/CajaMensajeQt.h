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

// Whether the window platform has no screen a person looks at (offscreen or minimal: a
// server, CI).
bool PlataformaSinPantalla();
// Whether the calling thread can show windows to a person: a GUI application on a platform
// with a screen, called on the application's own thread (widgets live there only).
bool VentanasConPantalla();

// Installs the desktop box when the calling thread can show windows; otherwise the
// headless sink stays.
void InstalaCajaMensajeQt();
