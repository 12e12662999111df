#pragma once

#include <QtGlobal>

// The wait for a card before card n of a request is written: 1 go on, 2 cancelled or
// timed out. With messages off, or once the prompt was answered for this card, it
// returns 1 at once. Otherwise it shows the insert-card prompt and, on OK, asks the
// encoder for a card: a card of another kind than expected shows an error and the
// prompt again (when the prompt answers by itself, only a few times: then 2, with the
// reason in TextoResultadoOperacion).
qint16 EsperaTarjeta(qint16 numeroTarjeta);
