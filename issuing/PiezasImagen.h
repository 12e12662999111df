#pragma once

#include <QDateTime>
#include <QString>

// Pieces that several card classes compose their images from: the area word, the lift
// record copied from the main record, the floor maps of lift system 0, the choice of Brisk
// block, the relay grant and hotel code of staff and global cards, their kept serials and
// the cylinder data. Each returns spaced hex with a blank after every byte unless it says
// otherwise; none traps errors (the image builder traps none).

// The common-door word: the text of slot 12 before its first blank, which must be at least
// 8 characters long.
QString PalabraAreas(const QString& mapa);
// Its last 8 hex digits as four bytes (the record's common-door field).
QString BytesAreas(const QString& mapa);

// Lift record of lift systems 0, 2 and 3: the main record with bytes 5 to 20 replaced by
// twelve 00 bytes and the lift base address.
QString RegistroAscensorCopia(const QString& registro);
// Floor maps of lift system 0: one 16-byte map per lift of the list ("NN<floor bits>"
// items), holding at most the room's own floor where that lift serves it.
QString MapasPisosVersion0(const QString& lista, const QString& habitacion);

// The Brisk block the site's lock models take.
enum class ModeloBrisk { Ninguno, DosRelesV0, Online };
ModeloBrisk ModeloBriskSitio();

// Whether a staff or global card opens relay 2: the slot's value decides only on a
// Doorwarden site that manages relay 2.
bool ReleTarjetaPersonal(const QString& slot);
// The Brisk block (relay 2 as ReleTarjetaPersonal of the slot says) and, on a locker site
// when slot 17 asks for it, the locker record of a staff or global card for the hotel code.
void BriskYTaquillaPersonal(const QString& hotel, const QString& slotRele);

// Validity from slots 2, 4, 5 and 7; the no-limit block when sinLimite.
QString ValidezCampos(bool sinLimite);
// The hotel code the sub-images of staff and global cards carry: slot 0, or slot 0 plus one
// (the rightmost four digits) when the card's end is exactly 1 January 2000 00:00.
QString CodigoHotelSubimagenes(bool sinLimite);

// The serial a staff card (tabla "tarjetas") or a global card (tabla "Globales") of card
// code slot 9 carries: the one given in slot 1, else the one recorded; a new one (the
// image's serial, recorded) when slot 14 is "N" or none is known. The image's serial
// becomes the card's, 8 hex digits.
QString SerieConservada(const QString& tabla);

// Cylinder data: by the site's cylinder format when the cylinder switch is on (the common
// rule), or by the format alone.
QString CilindroComun(const QString& codigo);
QString CilindroPorVersion(const QString& codigo);

// A slot read as a whole decimal number, and that number's hex digits; other text is a type
// mismatch (13).
qint64 NumeroCampo(const QString& valor);
QString HexDeNumero(const QString& valor);
// Hex digits (as BinarioAHex gives them) as spaced bytes.
QString Espaciado(const QString& hex);
