#pragma once

#include "issuing/ServicioEncoder.h"

#include <QString>
#include <QtGlobal>

class QuiltaConexion;

// How the link window is shown: the Qt window with progress and Cancel in the programs,
// nothing on screen without one (tests, headless). Showing it runs the exchange.
class VentanaQuilta {
 public:
  virtual ~VentanaQuilta() = default;
  virtual void Muestra(QuiltaConexion& conexion) = 0;
};
void FijaVentanaQuilta(VentanaQuilta* ventana);
// Shows the link through the installed window (runs the exchange unseen without one).
void MuestraQuilta(QuiltaConexion& conexion);

// The task name, text and visibility of the operation in slot 8; an unknown code has no
// task (empty name).
struct TareaServicio {
  QString nombre;
  QString texto;
  bool visible = true;
  bool esperaTarjeta = false;
};
TareaServicio NombraTareaServicio();

// Sends the built task to the service for card n: waits for the card when the task needs
// one, shows the link window, keeps the reply in RespuestaQuilta and its error text in the
// operation's result text, and logs the operation when the service accepted it.
bool TareaEncoderServicio_(qint16 numeroTarjeta);

// The result file the service left for the operation (CoreOutPath, "G" + room + ".quilta"
// or ".ruk2"), as plain hex XOR-ed with the card key variant, and deleted. A room that
// would name a file outside CoreOutPath, or a missing file, raises file not found (53).
QString LeeFicheroResultado_();

// The encoder-service channel the programs install into the card-issuing core, and the
// start of the program that serves the Tapwell link (the encoder start-up step of type 14).
void InstalaServicioEncoder();
