#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

struct RtError;

// What became of a card request, as its steps record it while they run (AnotadorPeticion.h):
// the cards it made (a card made opens its room whatever happens to its records afterwards),
// what stopped it and why, and what of its records went in, did not, or may have. One
// function, DiceDesenlace, turns it into the status and the words that the PMS answer, the
// library's result and the operator's message all give, so that no answer can hide a card
// that exists, call recorded what is not, or call missing what may be there.

struct TarjetaHecha {
  // Its operation-log rows: all in, some surely not, or some sent to a server lost before it
  // answered (they may be in).
  enum class Filas { Escritas, NoEscritas, Inciertas };
  int numero;
  QString uid;
  Filas filas = Filas::Escritas;
};

struct DesenlacePeticion {
  // The step that stopped the request before all its cards were made (or, for the last
  // three, a request that is no card request).
  enum class Parada {
    Ninguna,
    HabitacionDesconocida,  // neither a room number nor an alias of one (porque: the room as asked)
    HabitacionPrivada,      // porque: the room
    CantidadRechazada,      // the card count out of range (porque: the field, its value and the range)
    DatosRechazados,        // a field no card can be made from, a date that is none or a stay too long
                            // to record (porque: the field, its value and why)
    OtraOperacion,          // another card operation was in progress
    Terminando,             // the program is ending
    SinGrabador,            // the settings name no encoder there is (porque: which setting says what)
    TarjetaNoEscrita,       // the encoder did not write card "tarjeta" (porque: what the card or encoder did)
    TiempoAgotado,          // nobody presented card "tarjeta" in time
    Cancelado,              // the operator cancelled card "tarjeta"
    BaseDatosPerdida,       // the database could not be reached (porque names it)
    BloqueoAjeno,           // another workstation held what the request needed (porque names the database)
    AjustesIlegibles,       // cfg.xml or secrets.xml could not be read (porque names the file)
    FalloInterno,           // any other failure (porque, in words)
    NoEsTarjetaHuesped,     // a read found no guest card
    CamposErroneos,         // a maker's record with the wrong field count
  };
  // The stay (its nights, the room's number with it) after the cards.
  enum class Estancia {
    SinIntentar,  // not tried: the request stopped before it
    Guardada,
    NoGuardada,   // porqueEstancia says why
    Incierta,     // the commit itself failed: it may or may not have gone in
  };

  int pedidas = 0;
  std::vector<TarjetaHecha> hechas;
  Parada parada = Parada::Ninguna;
  int tarjeta = 0;  // the card the request stopped at, when it stopped at a card
  QString porque;
  Estancia estancia = Estancia::SinIntentar;
  QString porqueEstancia;
  QString porqueFilasLog;  // why the rows of the cards without them did not go in (or may not have)
  bool baseDatosPerdida = false;  // a step found the database gone: status 27 whatever else happened

  // Whether a card made has operation-log rows not surely in.
  bool FilasIncompletas() const;
};

// The status of a request and its words: the words follow the status's own text ("Room
// refused: the program is ending"), or stand in its place, as a sentence of their own,
// where that text would mislead (cards were made) or the status has none (99).
struct DichoPeticion {
  qint16 estado = 0;
  QString palabras;
  bool solas = false;
  // The words as a sentence of their own, for the operator and the logs.
  QString Frase() const;
};

DichoPeticion DiceDesenlace(const DesenlacePeticion& d);

// Each card made whose records did not all go in, in the error log and on standard error
// (which a service's journal keeps even when the disk of the logs is full): its room, UID
// and validity (the card fields as the request filled them), and what is missing.
// faltaSecuencia: the new sequence the cards carry is not the room's either.
void NombraTarjetas(const DesenlacePeticion& d, const QString& habitacion, bool faltaSecuencia);

// An error's reason in words about the database, its file or server, or the card: no
// engine's internal texts. A write the database file refused names the file and why the
// system refuses it (read-only file system, permission, immutable).
QString PalabrasDeError(const RtError& e);

// A database that went away, in words: which file or server.
QString PalabrasBaseDatosPerdida();

// Why the file database cannot be opened for writing (read-only file system, permission,
// immutable), naming the file; empty when it can, or on a server.
QString FicheroBDNoEscribible();

// Whether an error is a write the file database refused (read-only, locked against writes,
// an I/O error): why in words, naming the file; empty when it is not.
QString EscrituraRechazada(const RtError& e);
