#pragma once

#include "shared/MascaraPistas.h"

#include <QString>

// What the traffic logs keep of the records: their layout stays readable, but the values
// that are secrets are replaced by a mask: the magnetic track 2 of a key request, of a
// card read and of any answer, the serialised card image that a guest-card answer
// carries, and the card text a PMS hands in to be decoded. The records sent to the peer
// are never changed.
inline constexpr const char* kMascaraTrafico = kMascaraPista;

// The masking of one connection's stream, whatever arrives: a record may come over several
// reads, so the place in the record is kept from one read to the next, and a record need
// not be well formed to be masked:
// - the value of a "$2" field is masked wherever the "$2" stands and whatever precedes it,
//   in every record, framed or not, of a known type or of none, requests and answers alike;
// - so is a value shaped like a track 2 (";", 12 to 19 digits, "="): its characters are held
//   back until the shape is decided, and what is still held when a read or a segment ends
//   goes to the log as the mask;
// - the four-letter requests mask their positional secrets, and an answer ZRRE read from
//   the stream keeps only its status;
// - a frame byte (STX or ETX) that is not followed by the start of a record (two or four
//   letters and "|") does not end the record it falls into: the fields that follow are
//   counted on, so the rest of a record broken by a stray byte is masked as its own.
class MascaraTrafico final {
 public:
  // The copy of the arrival that the log may keep: frame bytes and separators as they came.
  QString Anade(const QString& datos);
  void Reinicia();

 private:
  enum class Clase { Otro, ZRHU, ZRLH, ZRLT, ZRRE };
  struct Registro {
    Clase clase = Clase::Otro;
    int campo = 0;                // separators seen so far
    bool ocultando = false;       // the rest of the present field's value is hidden
    bool mascaraEscrita = false;  // the mask of the present value is in the log
    bool dolar = false;           // the last character let through was "$"
    int digitos = -1;             // digits after the ";" of a possible track; -1: none
    QString pista;                // that track's characters held back, not yet in the log
    bool pistaEnMascara = false;  // part of it already went to the log as the mask
  };

  static bool CampoSecreto(Clase clase, int campo);
  void Caracter(QChar c, QString& salida);
  // A character inside the record under way.
  void EnRegistro(QChar c, QString* salida);
  // A possible track is cut (a frame byte, the end of a read): what it holds is logged as
  // the mask, its shape is still decided by what follows.
  void CortaPista(QString& salida);
  void SueltaPista(QString* salida);
  void Oculta(QString* salida);
  // The letters held at a segment's start, decided as the type of a new record or as more
  // of the record before; the first emitidos_ of them are already in the log.
  void EmpiezaRegistro(QString& salida);
  void Continua(QString& salida);

  Registro registro_;
  bool inicioSegmento_ = true;
  QString retenido_;
  qsizetype emitidos_ = 0;
};

// The copy of one record sent (framed, or an answer sent back unframed) for the log.
QString MascaraRegistroEnviado(const QString& registro);
