#pragma once

#include <QString>

// The card-type vocabulary: short codes ("G", "OS", "SA", "AS"...) and the interface
// texts that name them in the site's language.

// The description of a card-type code; text 193 for a code outside the table (the empty
// code included). Codes compare exactly, case included.
QString DescripcionTipoTarjeta(const QString& codigo);
// The description of an operation done through the encoder service; "22" and "I" read
// card-field slots 11 and 1 of the current operation.
QString DescripcionTarjetaEspecial(const QString& codigo);
// Classifies a card by the sequence number the encoder service reports for it.
void ClasificaTarjeta(const QString& numeroSecuencia, QString& codigo, QString& descripcion, QString& titular,
                      QString& estado);
// The lift code ("AS", "AC", "AH") of a card's first two bytes, or the empty text.
QString TipoTarjetaAS(const QString& datos);

// The interface-text number of an unrecognised card type.
constexpr int TextoTipoDesconocido = 193;
