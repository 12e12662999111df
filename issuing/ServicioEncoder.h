#pragma once

#include "issuing/clsGrabacion.h"

#include <QString>
#include <QtGlobal>

// The encoder-service channel (task builder, task sender, result files) lives above the
// card-issuing core; the programs install it at start. Without one, an operation that
// needs it fails with a clear run-time error instead of writing a card that the service
// never saw.
class ServicioEncoder {
 public:
  virtual ~ServicioEncoder() = default;
  // Builds the task of the operation in the card-field array (slot 8).
  virtual void GeneraTareaQuilta() = 0;
  // Sends the built task for card n; true when the service reported success.
  virtual bool TareaEncoderServicio(qint16 numeroTarjeta) = 0;
  // The result file of an operation whose output went to a file, as plain hex; read once.
  virtual QString LeeFicheroResultado() = 0;
  // Reads the card on the encoder through the service and fills the read members from
  // its answer; members the answer does not give stay as they were.
  virtual void LeeTarjetaServicio(clsGrabacion::LecturaServicio& lectura) = 0;
};

// Installs the channel (nullptr removes it). The caller keeps the object alive.
void FijaServicioEncoder(ServicioEncoder* servicio);
ServicioEncoder* ServicioEncoderInstalado();

void GeneraTareaQuilta();
bool TareaEncoderServicio(qint16 numeroTarjeta);
QString LeeFicheroResultado();
void LeeTarjetaServicio(clsGrabacion::LecturaServicio& lectura);

// The service's answer to the last task (the reads of cards parse it).
QString& RespuestaQuilta();
