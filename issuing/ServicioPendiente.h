#pragma once

#include <QString>
#include <QtGlobal>

// The encoder-service channel (task builder, task sender, result files) arrives with its
// own work. Until then an operation that needs it fails with a clear run-time error
// instead of writing a card that the service never saw.
void GeneraTareaQuilta();
bool TareaEncoderServicio(qint16 numeroTarjeta);
QString LeeFicheroResultado();
