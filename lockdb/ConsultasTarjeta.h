#pragma once

#include <QString>
#include <QVariant>

// Look-ups of cards and settings over BaseDatos. Failures raise RtError to the caller,
// except in BuscaValor, which traps everything.

// A column of the staff card's row of tarjetas; "" for a Null and when there is no row.
// The column name is checked against the table; an unknown one raises 3265.
QVariant CampoTarjeta(const QString& codigo, const QString& columna);

// Records the RF serial of a card just written. Table "tarjetas" (exactly): the card's row
// keeps its current serial in NroSerieRFold and takes the new one, both in one transaction
// so that two workstations writing the same card never lose a serial. Any other name
// (the card image builder passes "Globales"): a globaleslin row (code as a number, serial,
// now); a serial already recorded for the code raises the duplicate-key error.
void GuardaSerieTarjeta(const QString& tabla, const QString& codigo, const QString& serie);

// The highest NroSerieRF (text order) recorded for a global card code; "" when none.
QString UltimaSerieGlobal(const QVariant& codigo);

// True when cfg says Rele2Gest and (BriskOnline or Brisk2Reles). A Null that leaves the
// answer undetermined raises 94; no cfg row raises 3021.
bool ConfigModelosBrisk();

// The value column of the first row whose key column equals the key value (bound as text
// when it is a text, as a number otherwise). Table and column names are checked against
// the database. Empty (an empty text) when no row matches or anything fails.
QVariant BuscaValor(const QString& tabla, const QString& columnaClave, const QVariant& valorClave,
                    const QString& columnaValor);
