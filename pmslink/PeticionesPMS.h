#pragma once

#include "issuing/ResultadoPeticion.h"

#include <QString>

// The answers to the PMS requests that a connection slot queues: a key request KR becomes
// a guest-card call and its status a KA record; a key delete KD is confirmed without
// touching any lock; EE, ET, ER and CE get fixed records; the maker's four-letter records
// go to their own handlers.

// A KR as read: every parameter of the guest-card call, defaults where the record is silent.
struct PeticionKR {
  QString RoomNo = QStringLiteral("0");
  QString DateIn = QStringLiteral("00000000");
  QString TimeIn = QStringLiteral("0000");
  QString DateOut = QStringLiteral("00000000");
  QString TimeOut = QStringLiteral("0000");
  QString CommonDoors;
  bool HayKO = false;  // a KO field, even an empty one, makes CommonDoors final
  qint16 CardQty = 1;
  double TarjetasPedidas = 1;  // K# as a whole number, also beyond 16 bits (then refused)
  qint16 ReaderNo = 1;
  QString TextoKC;  // KC as received, echoed in the answer
  QString Track2;
  QString SeqMode = QStringLiteral("D");
  QString UserHost;
  QString Reserva;  // G#, only echoed
  // The first date field that is no date, named with its value and why ("GDxyz is no
  // date (yymmdd)"); the request is refused with it before any card.
  QString FechaIlegible;
};

// The answer to one queued request body (empty when the request gets none) and, for a card
// request, how many cards it made (-1 for any other request): an answer that cannot be
// delivered is named with them.
struct RespuestaPMS {
  QString registro;
  int hechas = -1;
};
RespuestaPMS RespondePeticion(const QString& cuerpo);
QString RespuestaPeticion(const QString& cuerpo);

// A request in a log line: its record (no track in clear), and for a card request its room
// and KC.
QString DescribePeticion(const QString& cuerpo);

// Reads the fields of a KR body; a field that cannot be read keeps its default and its
// error is logged under "Fidelio_TarjetaUsuario".
PeticionKR LeeCamposKR(const QString& cuerpo);

// The framed KA for the result of a guest-card request.
QString RegistroKA(const ResultadoPeticion& resultado, const PeticionKR& peticion);

// hechas, when given, gets the number of cards the request made.
QString Fidelio_TarjetaUsuario(const QString& cuerpo, int* hechas = nullptr);
QString Fidelio_RegistroKD(const QString& cuerpo);

