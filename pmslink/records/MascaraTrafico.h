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
// - so is a value shaped like a track (MascaraPistas.h): its characters are held back until
//   the shape is decided, and what is still held when a read ends or a frame byte cuts it
//   goes to the log as the mask (or as it is, when it holds no digit yet); a possible track
//   after its sentinel (";", "%") goes on past a stray frame byte, a card number without one
//   ends its value there (as at a "|") and is decided as such;
// - the four-letter requests mask their positional secrets, and an answer ZRRE read from
//   the stream keeps only its status;
// - the field list of an LR record (FLK#KCRN$2DT...) stays readable where AbreListaCampos
//   says the record reads one: its "$2" is a name.
//   What follows that name is held until the field ends as a list of names; a field that
//   turns out to be no such list, or a read or frame byte that cuts it first, shows the
//   mask from the "$2" on, as any "$2" value;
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
    char16_t previo = 0;          // the last character of the field taken, for where a track may start
    QString pista;                // a possible track from its start, held back; frame bytes in it stand where they came
    qsizetype emitidos = 0;       // its first characters already in the log (as the mask, or as they are)
    // The field list of an LR record: where the present field stands in reading one.
    bool lr = false;
    enum class Lista { No, F, L, Pares } lista = Lista::No;
    QChar primero;                 // the first character of a name, the second still to come
    bool primeroEscrito = false;   // that character is in the log already
    bool trasNombreDolar = false;  // a "$2" name is in the log: what follows is held
    QString tras;                  // what follows it, not yet in the log
  };

  static bool CampoSecreto(Clase clase, int campo);
  void Caracter(QChar c, QString& salida);
  // A character inside the record under way.
  void EnRegistro(QChar c, QString* salida);
  // A possible track is cut (a frame byte, the end of a read): what it holds is logged as
  // the mask, its shape is still decided by what follows.
  void CortaPista(QString& salida);
  // The shape of the possible track held, decided as far as it goes (with finValor, where its
  // value ends: wholly): a track hides the rest of the field; a start that is none lets its
  // first character through, and the rest is looked at again from the next character that
  // may start one.
  void DecidePista(QString* salida, bool finValor = false);
  // Whether the possible track held stays undecided with `c` after it, told without
  // reading it all again.
  bool SigueAbierta(QChar c) const;
  // One character that is no track goes to the log; a "$" may start a "$2".
  void Deja(QChar c, QString* salida);
  void Oculta(QString* salida);
  // A character of the field list under way; false when the field is no list (the
  // character then takes the ordinary way).
  bool EnLista(QChar c, QString* salida);
  void RompeLista(QString* salida);
  // The field list is cut by the end of a read: held names go to the log as the mask,
  // since the rest of the field is not known yet.
  void CortaLista(QString& salida);
  void EmpiezaCampo();
  // The letters held at a segment's start, decided as the type of a new record or as more
  // of the record before; the first emitidos_ of them are already in the log.
  void EmpiezaRegistro(QString& salida);
  void Continua(QString& salida);

  Registro registro_;
  bool inicioSegmento_ = true;
  char16_t marco_ = 0;  // the frame byte before the present segment; 0 at the stream's start
  QString retenido_;
  qsizetype emitidos_ = 0;
};

// The copy of one record sent (framed, or an answer sent back unframed) for the log.
QString MascaraRegistroEnviado(const QString& registro);
