#pragma once

#include <QString>

// The access text of a card request ("0"/"1" per common door and lift floor) and the three
// forms the card builders put on a card. The positions follow the counts that start-up
// takes (NumAreasComunesC, NumAreasComunesL) and the floor count. A text shorter than the
// positions read counts as "0" there. Database failures raise RtError.

// The room's default access text: one character per common area, those of key kind L then
// those of kind C, each by code, "1" where the room opens the area by default. No lift part.
QString Areas_Habitacion(const QString& habitacion);

// The C field mask (hex, at least 8 digits) and the L field mask (3 digits), joined by a
// blank. The C field is BitsAreasC wide (32 for each area sector of the card layout).
QString Mascara_Areas(const QString& acceso);

// The device UIDs of the areas whose character (position codigo + 1) is "1", kind L first.
QString Lista_Areas(const QString& acceso);

// Per lift (table order): its number as two digits and its floor characters, with blanks.
QString Lista_Ascensores(const QString& acceso);
