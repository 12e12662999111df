#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// Look-ups of rooms over BaseDatos. A room number is the stored NumHab (normalised by the
// caller with FormatoHabitacion). Failures raise RtError to the caller: a database error,
// a row the operation needs and does not find, a Null where a value is needed.

bool ExisteHabitacion(const QString& habitacion);
// Sets habitacion to "" and then to the room the PMS knows by that name; true when found.
bool HabitacionDeAlias(const QString& alias, QString& habitacion);
// The room's PrivateRoom flag; false when the room has no row.
bool HabitacionPrivada(const QString& habitacion);
// A column of the room's row (Null included); "" when the room has no row. The column
// name is checked against the table; an unknown one raises 3265 (item not found).
QVariant CampoHabitacion(const QString& habitacion, const QString& columna);
// The room's floor; 0 for a room that is not in the table; an empty table raises 3021.
qint16 PisoHabitacion(const QString& habitacion);
// The floor's 1-based place among the floors (ascending), or their number plus 1 when the
// floor is not there; no floors at all raises 3021.
qint16 PosicionPiso(qint16 piso);
// The sequence (8 characters) that the room's cards carry now. A room whose locks count their
// cards (device type L) has a counter of 1 to 255 (a stored number above 255 reads as 1, the
// start of a new lap); the room's latest stay brings it forward to the stay's number when
// that lies less than half a lap ahead, as after a database was put back from a copy. A
// number further ahead belongs to the lap before: the counter has gone round since.
QString SecuenciaHabitacion(const QString& habitacion);
// Whether a card of the room that carries this sequence (its eight digits as the card holds
// them) and starts at inicioTarjeta is current: not older than the sequence the room's cards
// carry now. A counting lock's card (2 to 256) is judged on the ring as the take reads a
// stay: current when it carries the room's number, or one less than half a lap ahead of it
// (a card made after the counter was set back) unless the room's latest stay arrived after
// the card's start (then the card is a lap old); any other number of the lap is older. Other
// sequences (a minute count, none) compare as eight hex digits.
bool SecuenciaVigente(const QString& habitacion, const QString& secuenciaTarjeta, const QDateTime& inicioTarjeta);
// The next sequence of a new card of a room whose locks count their cards (device type L,
// in no room group and without beds): the sequence the room's cards carry now plus one, as
// decimal text without leading zeros, stored at once. The read and the write are one
// transaction that holds the room's row, so that no two requests of any workstation or
// program take the same number and the stored one never goes back (round the lap, 256 is
// followed by 2). A card that then fails leaves its number unused: the lock takes any
// higher number, so the next card still opens.
QString TomaSecuenciaHabitacion(const QString& habitacion);
// The card sequence of the room's latest stay: the one that arrived last, by the current
// minute, over current stays and the history (at the same arrival the current one);
// "00000001" when there is none.
QString SecuenciaCheckins(const QString& habitacion);
// Stores the sequence as given; a room without a row raises 3021.
void GuardaSecuenciaHabitacion(const QString& habitacion, const QString& secuencia);
// Stores the sequence only when it is above the stored one (as texts, as eight hex digits
// order), so that a request that began earlier and ends later never sets it back; a room
// without a row raises 3021.
void SubeSecuenciaHabitacion(const QString& habitacion, const QString& secuencia);
