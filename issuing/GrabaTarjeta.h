#pragma once

#include <QtGlobal>

// Writes card n (1 for the first card of the request) of the operation that the
// card-field array and the card image buffers describe: routes it to the encoder service
// and/or the local encoder, waits for the card, writes every section under the keys its
// sector needs, clears the sectors the card does not use, logs the card and closes the
// encoder. True when the card was written. Errors are logged as "Escribe_Tarjeta".
bool GrabaTarjeta(qint16 numeroTarjeta);
