#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// What a card read found: the 32-byte lock record as 64 hex digits (empty when there was
// no card data), whether it came from sector 1, the UID and the track-2 text.
struct LecturaDirecta {
  QString registro;
  bool sector1 = false;
  QString uid;
  QString pista2;
};

// Reads the card on the encoder (ACR120 and ACR122 only; any other type gives no data):
// the UID; unless told not to, the lock record from the blocks the per-card write puts it
// in (sector 1 when that record starts with byte 00); and sector 10 as track 2 when asked.
// The encoder is closed again.
LecturaDirecta LeeTarjetaDirecta(bool leePista2, bool leeRegistro = true);

// The same data out of a serialised in-memory card image (encoder type 16 only).
LecturaDirecta LeeImagenSerializada(const QString& imagen, bool leePista2);

// Whether a read of a card whose lock sector holds this record (64 hex digits; empty when
// unknown) may take the record of sector 0 in its place: it does unless the record shows
// itself as one whole record of a class whose record is not kept in sector 0.
bool LecturaPuedeTomarSector0(const QString& registroCerradura);

// The fields of a lock record, as the read requests return them.
struct CamposLeidos {
  QString clase;  // the class letter, with "1" appended for cards marked so (G1)
  qint16 tipo = 0;
  qint16 numero = 0;
  QString habitacion;
  QString valida;
  QString secuencia = QStringLiteral("0");
  QString fechaIn, horaIn, fechaOut, horaOut;
};

// Card-type code of a class letter (0 for a letter outside the table).
qint16 TipoDeClase(const QString& clase, const QString& numeroTarjeta);
// Decodes a record (64 hex digits). With juzga, guest and staff cards are judged against
// the clock and guest cards against the room's current sequence (Valid).
CamposLeidos DecodificaRegistro(const QString& registro, bool sector1, bool juzga = true);
// The validity window of a record: start at positions 43-52, end at 53-62 (minute first).
QDateTime InicioRegistro(const QString& registro);
QDateTime FinRegistro(const QString& registro);
