#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// The compact date and time codes that key cards carry. All values are the workstation's
// wall-clock date-times: no time zone enters. A field that is not a number is a type
// mismatch (13), raised to the caller.

// Day zero of a time of day, as the card time codes return it: 30 December 1899.
QDate DiaCero();

// YDDD: Y the year within the four-year cycle of today (cycles start at years divisible by
// 4), DDD the day of the year. "9999..." is 1 January 9999.
QDate DiaDelAnioAFecha(const QString& yddd);

// Quarter-hours since midnight as a time on day zero; 96 and more run into the next day.
QDateTime CuartosDeHoraAHora(const QString& cuartos);

// YDDDQQ; a quarter-hour count of 96 or more is a type mismatch (13).
QDateTime FechaCompactaAFecha(const QString& ydddqq);

// nnhhDDMMAA, minute first and two-digit year last: "3014251223" is 25/12/2023 14:30. The
// empty text and "0000000000" give 1 January 1950 00:00 (open start), "9999999999" 31
// December 2999 00:00 (open end). A time of 24:00 or more is a type mismatch (13).
QDateTime FechaDennhhDDMMAA(const QString& codigo);

// Wall-clock minutes from 1 January 2000 00:00 as eight upper-case hex digits (32-bit two's
// complement before 2000).
QString MinutosDesde2000Hex(const QDateTime& momento);
