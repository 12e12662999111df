#pragma once

#include <QString>
#include <QtGlobal>

// The card loop holds the caller (the program, or the library's host thread) until every
// card of a request is made, so a count that no front desk asks for is refused before any
// card is made, whichever door the request came through.

// The most cards one request may ask for: the site's limit (cfg.xml MaxTarjetasKR), within
// what a card can number.
qint16 MaxTarjetasPeticion();

// Why a card count is refused, such as "K#32767 out of range 1-20" (`campo` names the count
// as the caller knows it); empty when the count is taken.
QString MotivoRechazoTarjetas(double pedidas, const QString& campo);
