#pragma once

#include <QString>
#include <QtGlobal>

// Why a card operation failed, as far as the writing of a card must know it. Either the
// card refused the command (a key it does not take, access bits that forbid the write, a
// status word of its own): the card is still there and its other sectors can still be
// written. Or the card could not be reached any more (taken off the encoder, another card
// in its place, the reader, its link or the dispenser lost): nothing more reaches the
// card, and a card that misses part of its write is no card made.
enum class CausaFallo { Rechazo, TarjetaPerdida };

// Where in an operation a driver met its failure, when the driver itself can tell.
enum class PasoGrabador {
  Ninguno,  // the driver does not say; its codes decide
  Lector,   // opening or talking to the reader, dispenser or link
  Tarjeta,  // finding the card: no card, another card, the card not at the RF position
  Clave,    // the sector login
  Bloque,   // the block read or write
};

// A driver's own account of its last failed operation, read right after it failed.
struct FalloGrabador {
  PasoGrabador paso = PasoGrabador::Ninguno;
  qint32 codigo = 0;   // the code the library, the link or the reader gave (0: none)
  qint32 detalle = 0;  // a second code where the driver keeps one (an error byte, a reply type)
  QString texto;       // the driver's own words for it, for the error log
};

// The classification, one rule per encoder type (every registered type has one; an
// unknown type never counts as losing the card). `resultado` is the operation's result.
CausaFallo ClasificaFallo(int tipoGrabador, qint16 resultado, const FalloGrabador& fallo);
bool TieneReglaFallo(int tipoGrabador);

// The card being written, as its operations found it. The card operations report every
// failure here (AnotaResultadoTarjeta, with the driver's account); the per-card write
// starts watching before it writes a card and asks afterwards whether the card was lost.
struct PerdidaTarjeta {
  qint16 resultado = 0;  // 0 while the card has not been lost
  int sector = -1;       // the sector of the failing operation, -1 for none
  QString motivo;        // the driver's words
};
void EmpiezaVigilanciaTarjeta();
// Nothing for a result of 0. The account is the configured driver's last one unless given.
void AnotaResultadoTarjeta(qint16 resultado, int sector);
void AnotaResultadoTarjeta(qint16 resultado, int sector, const FalloGrabador& fallo);
// A loss found otherwise (the card no longer answers, another card in its place); kept
// only when none was found before.
void AnotaPerdidaTarjeta(qint16 resultado, int sector, const QString& motivo);
// The first failure that lost the card since watching started (resultado 0: none), and
// whether a failure the card refused has been seen since.
const PerdidaTarjeta& TarjetaPerdida();
bool HuboRechazo();

// The card being written, by its UID (EstadoGrabador::UIDEnCurso): the per-card write opens
// it as each card starts and closes it as the card ends. A driver that has just selected a
// card asks whether it is that card: outside a card write any card is; the first UID seen
// once the card was opened becomes the card's own; after that only the same UID is.
void EmpiezaTarjetaEnCurso();
void TerminaTarjetaEnCurso();
bool EsTarjetaEnCurso(const QString& uid);
// The same question with the answer in words: empty when the card that answered (by its
// UID, spaced hex; empty for none) is the card being written, else what answered in its
// place, for the error log.
QString OtraTarjetaQueLaEnCurso(const QString& uid);
