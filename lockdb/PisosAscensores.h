#pragma once

#include <QString>

// Read-only look-ups over the building model (floors, lifts, common areas, zones) and three
// switches made of settings columns. Nothing here traps: a database error, a Null where a
// number is needed and a value that does not fit its width raise RtError to the caller.

qint16 Cuenta_Pisos();
// Bytes of a floor map with one bit a floor (at least 1), and kept in 16-bit words (at least 2).
quint8 Bytes_Pisos_8();
quint8 Bytes_Pisos_16();
qint16 Cuenta_Ascensores();
// The lift's 0-based place among the lift numbers in ascending order; 999 when missing.
qint16 Posicion_Ascensor(qint16 ascensor);

// Common areas (not private) whose doors take key kind C, or L.
qint16 Cuenta_Areas_C();
qint16 Cuenta_Areas_L();
// Areas of any device type but C, private ones included.
qint16 Cuenta_Areas_No_C();
// The device UIDs of the areas of key kind L, in code order, joined with blanks.
QString Lista_UID_Areas_L();
// Whether an area of key kind L has that device UID.
bool Cuenta_Areas_UID(qint32 uid);
// The schedule of the first area with that device UID; 0 when none has it.
qint16 Horario_Area_UID(qint32 uid);

// The encoder-service zone of the room's floor and zone; 0 when the room is not in the table.
qint16 Zona_Quilta_Habitacion(const QString& habitacion);
// Rooms + areas of device type C + room groups.
qint16 Total_Elementos_BD();

bool Usa_Quilta_Ascensor();
bool Usa_Brisk2Reles();
bool Prob01_Habilitado();
