#pragma once

#include <QString>

// What a card was, for the operation log and the card reads: the card-type code, its
// description, the holder (room, staff member, lift, areas) and an extra text (bed, or
// the cancellation state of the holder's card), read from the card's data in spaced hex.

// The log writers call it with the look-up flag off, cylinder operation 0 and card id 0.
// An empty text with both of these 0 gives four empty texts; otherwise it is taken as "99".
void InterpretaTarjeta(QString& datos, bool buscaEnLog, qint32 operacionCilindro, qint32 idTarjeta, QString& codigo,
                       QString& descripcion, QString& titular, QString& extra);

// The holder of a staff card by serial (8 hex digits), or by card code when one is given
// (then the serial is not used); its cancellation state goes to the output.
QString PropietarioTarjeta(const QString& serie, QString& estado, const QString& codigoTarjeta);
// The same over the global cards.
QString PropietarioGlobal(const QString& serie, QString& estado, const QString& codigoTarjeta);
// The newest log row whose card data begins with the prefix (guest rows only for a guest
// card's prefix); its description goes to the output.
QString UltimoLogTarjeta(const QString& prefijo, QString& descripcionLog);
// Bytes 2-5 of the card data as 8 hex digits.
QString SerieDatosTarjeta(const QString& datos);
// A cylinder card by its card id in the log.
void InterpretaTarjetaCilindro(qint32 idTarjeta, int tipoPorDefecto, QString& codigo, QString& descripcion,
                               QString& titular, QString& estado);
