#pragma once

#include <QString>
#include <QStringList>

// The maker's four-letter records: ZRHU issues guest cards, ZRLH reads the room of a
// card, ZRLT reads a whole card; each is answered with a framed ZRRE carrying the status
// and the values that the call left. Fields are positional, from the sixth character on,
// each closed by "|"; an empty field keeps its default.

// The number of "|" from the sixth character on (the one after the type does not count).
qint16 CuentaSeparadores(const QString& registro);

// The fields of a record, in order: the text before each counted "|".
QStringList CamposZR(const QString& registro);

// A whole-number field: a numeric text rounded (halves to even) into 16 bits, 0 for a
// text that is no number; raises Overflow for a number outside -32768..32767.
qint16 ValorEntero(const QString& texto);

QString Habitalis_TarjetaUsuario(const QString& registro, int* hechas = nullptr);
QString Habitalis_LeeHabitacion(const QString& registro);
QString Habitalis_LeeTarjeta(const QString& registro);
