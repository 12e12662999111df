#pragma once

#include <QString>

// What the traffic logs keep of the records: their layout stays readable, but the values
// that are secrets are replaced by a mask: the magnetic track 2 of a key request and of a
// card read, the serialised card image that a guest-card answer carries, and the card
// text a PMS hands in to be decoded. The records sent to the peer are never changed.
inline constexpr char kMascaraTrafico[] = "****";

// The masking of one connection's stream, whatever arrives: a record may come over several
// reads, so the place in the record is kept from one read to the next, and a record need
// not be well formed to be masked:
// - a field whose identifier is $2 is masked in every record, framed or not, of a known
//   type or of none; only in KA, where $2 carries the card's UID for the PMS, it stays;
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
  enum class Clase { Otro, KA, KR, ZRHU, ZRLH, ZRLT, ZRRE };
  struct Registro {
    Clase clase = Clase::Otro;
    int campo = 0;           // separators seen so far
    QString id;              // first two characters of the present field
    bool ocultando = false;  // the mask of the present field is written
  };

  static bool CampoSecreto(Clase clase, int campo);
  void Caracter(QChar c, QString& salida);
  // A character inside the record under way.
  void EnRegistro(QChar c, QString* salida);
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
