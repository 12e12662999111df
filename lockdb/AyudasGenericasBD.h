#pragma once

#include <QString>

// The generic helpers that read the site settings or the lock database.

// The room number in the site's fixed width (HabitacionLong digits, zeros on the left):
// a text starting with "*" stays as it is; a text that is not a number is the zero room;
// a longer number keeps its rightmost digits. With HabitacionLong 4: 12 -> 0012,
// 123456 -> 3456, "" and A1 -> 0000.
QString FormatoHabitacion(const QString& habitacion);

// The card byte address (hex) where the lift data begins: the highest PlaDirIni of the
// lifts when one is set, else hex(SectorAscensor x 4 + 2) followed by "0" (sector 3 gives
// E0). The library reads PlaDirFin, and its default is one less (sector 0 gives 1F).
QString DireccionBaseAscensores();

// Whether the cloud client shows its repeated request failures in a message box: never in
// the interface program; in the card-encoding library when the library runs from a folder
// that holds its development project (a developer's build), never in an installation.
bool MostrarAvisosVyn();

// The floors a lift serves (its PisosActivos text); "" when the lift or the value is missing.
QString PisosActivosAscensor(qint16 ascensor);
