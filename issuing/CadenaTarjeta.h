#pragma once

#include <QDateTime>
#include <QString>

// The card image of the current card operation (CamposTarjeta): the buffers that the
// per-card write puts on the card, filled by Genera_CadenaTarjeta. Spaced hex, every
// byte followed by a blank; an empty buffer means the card carries nothing of that kind.
struct BuffersTarjeta {
  QString CadenaTarjeta;      // main record; byte 0 is the class letter
  QString CadenaAscensor;     // lift record
  QString CadenaPisos;        // lift floor maps
  QString CadenaBrisk2Reles;  // Brisk two-relay block, version 0
  QString CadenaBriskOnline;  // Brisk online block (and two-relay version 1)
  QString CadenaTaquilla;     // locker block
  QString CadenaCilindro;     // cylinder data
  QString CadenaCilindroExt;  // extension data of the lock vendor's employee card
  QString SerieTarjeta;       // the card's RF serial, 8 hex digits
  QString CadenaAreas;        // area word of the card
};

BuffersTarjeta& Buffers();
void ReiniciaBuffers();

// Builds the image of the operation in CamposTarjeta. Consumes one RF serial whatever
// follows. Traps no errors: a bad slot or a failing query ends the build with the error,
// the buffers keep what was built so far. A card-type code that names no image leaves
// every buffer empty; a card the site's data cannot make (a door above 16, a schedule or a
// lift it lacks, cylinder data) is an error, never an empty card.
void Genera_CadenaTarjeta();

// Field encodings shared by the card classes.
// Validity: start minutes, hours, day, month, year, then the same for the end, each a
// pair of decimal digits.
QString BloqueValidez(const QDateTime& inicio, const QDateTime& fin);
QString BloqueValidezSinLimite();
// A card-field date ("dd/MM/yyyy") and time ("hh:mm") as a local date-time; a text that is
// no date or time is a type mismatch (13).
QDateTime FechaHoraCampo(const QString& fecha, const QString& hora);
// A decimal number as bytes of two decimal digits ("00 00 00" for three bytes: 101 gives
// 00 01 01), each byte followed by a blank.
QString CampoDecimalPares(const QString& numero, int bytes);
// A slot read as a truth value: empty, "0" or "False" false; another number or "True"
// true; anything else a type mismatch (13).
bool CampoVerdadero(const QString& valor);
// A slot read as a number (Val-like: 0 for empty); used for the "reads as the number n" rules.
double CampoNumero(const QString& valor);
