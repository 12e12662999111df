#pragma once

#include <QString>

// What the traffic log keeps of the records: their layout stays readable, but the values
// that are secrets are replaced by a mask: the magnetic track 2 of a key request and of a
// card read, the serialised card image that a guest-card answer carries, and the card
// text a PMS hands in to be decoded. The records sent to the peer are never changed.
inline constexpr char kMascaraTrafico[] = "****";

// The masking of one connection's arrivals: a record may come over several reads, so the
// place in the record is kept from one read to the next. Fields are counted as the
// request handlers count them.
class MascaraTrafico final {
 public:
  // The copy of the arrival that the log may keep.
  QString Anade(const QString& datos);
  void Reinicia();
  // Takes the text as the inside of a record that has begun (an answer sent unframed).
  void EmpiezaRegistro();

 private:
  void Caracter(QChar c, QString& salida);

  bool enRegistro_ = false;
  qsizetype posicion_ = 0;  // characters of the record so far
  QString inicio_;          // its first four characters
  int campo_ = 0;
  QString id_;              // first two characters of the field (two-letter records)
  bool ocultando_ = false;  // the mask of the present field is written
};

// The copy of one record sent (framed, or an answer sent back unframed) for the log.
QString MascaraRegistroEnviado(const QString& registro);
