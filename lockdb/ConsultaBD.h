#pragma once

#include "lockdb/Recordset.h"

#include <QString>
#include <QVariant>

class ZR_DB;
struct RtError;

// The query helpers of the look-ups over BaseDatos. None of those look-ups traps: a failed
// read (already logged by the database object, after its retries and its reconnect) raises
// LecturaFallida; a failed change raises the engine's error.
namespace ConsultaBD {
// The error of a read the database object trapped and logged: the engine's words, marked
// as logged; a server that cannot be reached keeps its number (a lost connection), any
// other failure is 91, as reading from a result set that never came is.
RtError LecturaFallida(const ZR_DB& bd, const QString& origen);
Recordset Lee(const QString& sql, const QVariantList& parametros = {});
// The same for a read the card operation repeats, kept as ZR_DB::LecturaConservada keeps
// it (until the database object writes, or the next operation starts).
const Recordset& LeeConservada(const QString& sql, const QVariantList& parametros = {});
int Cambia(const QString& sql, const QVariantList& parametros = {});
// The first row's first value, or a null QVariant when there is no row.
QVariant Valor(const QString& sql, const QVariantList& parametros = {});
// The same from a read kept as LeeConservada keeps it.
QVariant ValorConservado(const QString& sql, const QVariantList& parametros = {});
// The value as a text; a Null raises 94 (invalid use of Null), as a text variable would.
QString Texto(const QVariant& valor, const QString& origen);
// The value as a 16-bit number; Null raises 94, a value out of range 6.
qint16 Entero16(const QVariant& valor, const QString& origen);
// A value that may hold a truth value: true for any non-zero number; Null raises 94.
bool Verdad(const QVariant& valor, const QString& origen);
}  // namespace ConsultaBD
