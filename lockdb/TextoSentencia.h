#pragma once

#include "lockdb/EsquemaBD.h"

#include <QString>
#include <QStringList>

// What the database layer reads in, or changes about, the text of a statement: never a
// bound value, which stays apart from the text.

// The statement as Execute sends it: "delete *" (any case) makes the whole statement lower
// case and becomes "delete "; with cambiarFormatoFecha, #m/d/y [time]# literals become
// 'y-m-d [time]'.
QString ReescribeSentencia(const QString& sentencia, bool cambiarFormatoFecha);

// The tables a query reads: the names after FROM and JOIN, lower case; empty when none
// can be told.
QStringList TablasLeidas(const QString& sql);
// The one table a statement that changes data writes (INSERT, REPLACE, UPDATE, DELETE),
// lower case; "" when it cannot be told (another statement, or one that joins tables and
// may write any of them).
QString TablaEscrita(const QString& sql);

// An identifier quoted for the engine (a name already checked against the table).
QString CitaIdentificador(MotorBD motor, const QString& identificador);
