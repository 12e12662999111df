#pragma once

#include <QString>

// The guest card image (card-type code "01"): the 31-byte class-G record in CadenaTarjeta
// and, for an ordinary room, the lift record and floor maps, the Brisk blocks, the locker
// block and the cylinder data that the site's lock families need.
void GeneraTarjetaHuesped();

// The 31-byte guest record of the card-field array, given the room's privacy flag, the
// serial and the room-number length. The room-group mask is the four characters that
// follow the room in slot 1.
QString RegistroHuesped(const QString& serie, bool privada, int habitacionLong);
