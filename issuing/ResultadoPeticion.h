#pragma once

#include "issuing/DesenlacePeticion.h"

#include <QString>
#include <QVariant>
#include <QtGlobal>

// The statuses a card request answers with. They are the numbers the PMS and the
// library's hosts see, so they never change; the PMS link turns each into its KA text.
namespace EstadoPeticion {
inline constexpr qint16 Hecho = 0;           // every card written
inline constexpr qint16 NoHecho = 1;         // room unknown or private, or a card not written
inline constexpr qint16 Rechazada = 3;       // refused before any card was made (a card count out of range)
inline constexpr qint16 NoEsHuesped = 20;    // a card read that found no guest card
inline constexpr qint16 CamposErroneos = 25;  // a maker's record with the wrong field count
inline constexpr qint16 TiempoAgotado = 26;  // the insert-card prompt timed out
inline constexpr qint16 SinBaseDatos = 27;   // the database (or another object) was not available
inline constexpr qint16 Cancelado = 28;      // the operator pressed Cancel
inline constexpr qint16 FalloInterno = 99;   // any other run-time error; the error says which
}  // namespace EstadoPeticion

// The error that decided a request's status, as the error log recorded it; empty when
// none was logged. The PMS answer shows it for statuses that have no text of their own.
struct ErrorPeticion {
  QString procedimiento;
  QString numero;
  QString texto;
  bool Vacio() const { return procedimiento.isEmpty() && numero.isEmpty() && texto.isEmpty(); }
};

// What a guest-card request asks for. The fields keep the names of the API's arguments;
// the request may change some of them on the way (a start date worked out from the end,
// the reader used), as the API's by-reference arguments come back changed.
struct DatosPeticionHuesped {
  QVariant RoomNo;
  QString DateIn, TimeIn, DateOut, TimeOut;
  QVariant RoomNo2 = qint16(0), RoomNo3 = qint16(0);
  QString SafeBox = QStringLiteral("0");
  QString CommonDoors;
  qint16 CardQty = 1;
  qint16 ReaderNo = 1;
  QString Track2;
  QString SeqMode;
  QString ShowMessage;
  QString UserHost;
  QString UIDCard;
  QString StringToWrite;  // "file:" asks for the service's result file
};

// What one card request produced: its status and words (DiceDesenlace's, from what became
// of its cards), the UID of the last card written (without blanks) and the image or result
// text that the request hands back.
struct ResultadoPeticion {
  qint16 estado = EstadoPeticion::FalloInterno;
  QString texto;  // the operation's own result text, for the operator and the logs
  // What became of the cards, in words: why a request was refused or failed before any card
  // was made, or the cards it made and what of them is missing. The PMS answer puts them
  // after the status's own text, or in its place (solas).
  QString palabras;
  bool solas = false;
  ErrorPeticion error;
  QString uid;
  QString imagen;
  int hechas = 0;  // the cards made, whatever became of their records

  // The status and words of what became of the request.
  void Dice(const DesenlacePeticion& desenlace);
};

// The error the error log recorded last (procedure, number and description), taken as the
// request that logged it ends.
ErrorPeticion UltimoErrorRegistrado();
