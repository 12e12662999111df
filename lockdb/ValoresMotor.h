#pragma once

#include "lockdb/EsquemaBD.h"

#include <QString>
#include <QVariant>

// Values between the program and the two engines, so that callers see one database: what
// a bound value becomes for the engine, and what a read hands back.

// A value bound to a statement: truth as 0/1; on SQLite dates and times as the ISO text
// that orders as they do, on MariaDB a date as a date-time at midnight.
QVariant ValorParaMotor(MotorBD motor, const QVariant& v);

// A value read from column campo: whole numbers as qlonglong, the schema's DATETIME and
// TIME columns as date-times and times on both engines (SQLite keeps them as text), Null
// as a null QVariant. tipoFecha is the column's date kind, looked up at its first text
// value: the caller keeps one per column, -1 until then.
QVariant ValorLeido(MotorBD motor, const QString& campo, signed char& tipoFecha, const QVariant& v);
