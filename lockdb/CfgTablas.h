#pragma once

#include <QString>
#include <QVariant>

#include <functional>

// One column of the single-row settings tables cfg and cfg_especial (row codigo = 1).
// A column name is an identifier written in the program: it is checked against the
// table's own columns and never spliced unchecked; a name the table lacks reads as Null.
// Null is a null QVariant; "empty" (no database to read) is an empty text.

// The column's value in cfg row 1; Null for a column cfg lacks; empty when the site works
// on a database file that does not exist. Opens the database for the call (and closes it
// again) when BaseDatos does not exist. Other failures raise RtError. A request reads the
// row once and sees only its own writes to it after that (ZR_DB::FilaAjustes).
QVariant Lee_CFG(const QString& columna);

// The same on cfg_especial; needs BaseDatos open.
QVariant Lee_CFG_Especial(const QString& columna);

// Stores the value in cfg row 1. Traps every failure (an unknown column included): the
// row stays as it was and the failure is logged with the column and the value.
void Guarda_CFG(const QString& columna, const QVariant& valor);

// Read-modify-write of a cfg column shared by several workstations (a counter): reads the
// value with the row locked, stores what the change returns and commits, in one
// transaction; returns the stored value. Failures raise and store nothing.
QVariant Modifica_CFG(const QString& columna, const std::function<QVariant(const QVariant&)>& cambio);
