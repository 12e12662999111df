#pragma once

#include <QChar>
#include <QString>
#include <QtGlobal>

// The working values of one per-card write, shared by its steps.
struct TarjetaEnCurso {
  qint16 numero = 1;
  QString codigo;        // card-field slot 8
  QChar clase;           // class letter of the main record (or of the lift record)
  bool completa = true;  // a full card: not Q, T, A, L, E or I
  bool servicioYLocal = false;
  bool resultadoServicio = true;
  qint16 r = 0;
  // The card was taken off, or its reader or link lost: nothing more is written.
  bool perdida = false;
  // The lock record as the write put it into the lock sector's record blocks (64 hex
  // digits); empty when it went anywhere else.
  QString registroCerradura;
};

// Sets bytes of a record held as spaced hex with a blank after every byte; bytes past
// the end of the record are left out (the record never grows).
void PonBytes(QString& registro, int primerByte, const QString& bytesHex);
// The text trimmed of blanks at both ends.
QString Recortado(const QString& texto);

// Step 4 of the per-card write: every section of the card, in order.
void EscribeSecciones(TarjetaEnCurso& t);
// Its last parts, which run whatever the result: clearing the sectors the card does not
// use, then the rewrite of the image on the encoder types that ask for it, or its sending
// through the Tapwell encoder link.
void LimpiaSectoresNoUsados(TarjetaEnCurso& t);
// Sector 0 of a card whose record lies in another sector (the lock sector is not 0, and
// nothing of this card went to sector 0): a former card of a class whose record goes to
// sector 0 (a clock or audit card) left its record there, and a read takes it whenever the
// lock sector's two blocks do not show one record of their own, which about one guest
// record in 256 does not (its first block closes a CRC-8 of its own). The write knows the
// record it put there, so only a card whose record a read would pass over (or whose lock
// sector took later writes as well) has the two record blocks of sector 0 read, and
// whatever they still hold cleared; a card whose sector 0 cannot be cleared is not made. A
// sector 0 that cannot be read is left alone: no read takes it.
void LimpiaRegistroSector0(TarjetaEnCurso& t);
void ReescribeImagen(TarjetaEnCurso& t);
void EnviaImagenTapwell(TarjetaEnCurso& t);

// Whether the card operations found the card gone (taken off, another card in its place,
// the reader, its link or the dispenser lost) since the write began watching it. The
// first time, the card fails: r takes the failing operation's result unless it already
// failed, and the error log names the step and the sector.
bool PerdidaEn(TarjetaEnCurso& t, const char* paso);
// After the last write of every card: the card counts as made only while it still answers
// on the encoder (one that can look for it), with the same UID. A card swapped after the
// last selection took the writes that followed it; a failure that the write let pass (a
// sector the card refused) may also be the first sign of a card taken off, when the reader
// answers for a card that just left as if the card had refused.
void ConfirmaTarjeta();
