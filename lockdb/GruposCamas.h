#pragma once

#include <QString>

class Recordset;

// Room groups, beds and areas named on cards. Positions within a group follow the rows of
// gruposhablin in room-number order, the order of the table's key, so that the masks on
// cards already written keep meaning the same rooms. Failures (a database error, a Null
// where a value is needed, a field that is not hexadecimal) raise RtError to the caller.

// The group of the room (0 when QuiltaGrupos is off or the room is in no group).
qint16 GrupoDeHabitacion(const QString& habitacion);
QString DescripcionGrupo(qint16 grupo);
QString PrimeraHabitacionGrupo(qint16 grupo);
// The room's 1-based place in its own group; 0 when it is not found there.
qint16 PosicionEnGrupo(const QString& habitacion);
// The room at a 1-based place of the group; "" past the last room.
QString HabitacionEnPosicionGrupo(qint16 grupo, qint16 posicion);
// The 16-bit mask (four hex digits) of the rooms listed with "," (position 1 is the
// least significant bit). A room placed beyond 16 does not fit the mask: RtError 6.
QString MascaraGrupoDeHabitaciones(const QString& lista);
// The room, or "G" + the group's description, that a card's room and group field open.
QString HabitacionDeMascaraGrupo(const QString& habitacion, const QString& campo);
// The beds of a room (camanumero, camanombre, sinnombre: 1 when the name is empty or Null),
// read once for the card operation: the issue, its log rows and its stay all ask.
const Recordset& CamasHabitacion(const QString& habitacion);
// Whether the room has beds (false while QuiltaCamas is off).
bool CamasDeHabitacion(const QString& habitacion);
QString NombreCama(const QString& habitacion, qint32 cama);
// The description of the area that a code read from a card names in the sector.
QString DescripcionAreasTarjeta(const QString& codigo, quint8 sector);
