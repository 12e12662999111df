#pragma once

#include <QString>

// Images of the cards that set up or query locks. Codes "60" (a common-area lock) and "24"
// (a room lock), class S; code "8" (class T, date and time); codes "7" and "7C" (class Q,
// audit); code "I" (class I, key and sector set-up), which also changes the key pair the
// card is written with.
void GeneraTarjetaInicializadora();
void GeneraTarjetaHora();
void GeneraTarjetaAuditoria();
void GeneraTarjetaAuditoriaCilindro();
void GeneraTarjetaClaves();

// The door mask of a room set-up card: FF FF for the whole room, else the bit of door n
// (1-16), high byte first. A door above 16 is an error.
QString MascaraPuerta(const QString& habitacion, int habitacionLong);
