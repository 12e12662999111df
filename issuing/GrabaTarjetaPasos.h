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
void ReescribeImagen(TarjetaEnCurso& t);
void EnviaImagenTapwell(TarjetaEnCurso& t);

// Whether the card operations found the card gone (taken off, another card in its place,
// the reader, its link or the dispenser lost) since the write began watching it. The
// first time, the card fails: r takes the failing operation's result unless it already
// failed, and the error log names the step and the sector.
bool PerdidaEn(TarjetaEnCurso& t, const char* paso);
// A failure that the write let pass (a sector the card refused) may also be the first
// sign of a card taken off, when the reader answers for a card that just left as if the
// card had refused: such a card counts as made only while it still answers on the
// encoder (one that can look for it), with the same UID.
void ConfirmaTarjeta();
