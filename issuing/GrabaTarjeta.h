#pragma once

#include <QtGlobal>

// A guest card carries its number within the request as four decimal digits (bytes 9-10
// of its main record, card 12 as 00 12): one request makes at most this many cards.
inline constexpr qint16 MaxNumeroTarjeta = 9999;

// Writes card n (1 for the first card of the request) of the operation that the
// card-field array and the card image buffers describe: routes it to the encoder service
// and/or the local encoder, waits for the card, writes every section under the keys its
// sector needs, clears the sectors the card does not use, logs the card and closes the
// encoder. True when the card was written. Errors are logged as "Escribe_Tarjeta". A card
// that leaves the encoder, or whose reader or link is lost, at any step is not written:
// nothing more is sent to it, and the log names the step and the sector.
bool GrabaTarjeta(qint16 numeroTarjeta);
