#pragma once

#include "shared/RtError.h"

#include <QString>
#include <QtGlobal>

#include <memory>

// The operation log (table log): every card written leaves one row for its card image
// and one for each locker, cylinder or lift part it carries; every task handed to the
// encoder service leaves one row. None of them reports back: the card and the
// operation's result stay as they are whatever happens to the row. A row that does not go
// in (given up, skipped by the operator's Ignore, or in doubt) is told to the request under
// way as it happens (OyenteBD.h), which says so for the card.
//
// A failing step is shown to the operator (number and description): Retry repeats it,
// Cancel or Abort shut the program down in order, Ignore skips it. With messages off, or
// with no person to read the boxes (a program without a display), nobody can answer: a
// step is tried IntentosSinPersona times and then the row is given up (and the failure
// logged) instead of being repeated without end or ending the program. A row sent to a
// server that was lost before it answered may have gone in: it is neither sent again nor
// offered to the operator, and counts as in doubt.

void LogOperacionHuesped(const QString& cadenaTarjeta);
void LogOperacionCerradura(const QString& cadenaTarjeta);
void LogOperacionCilindro(const QString& cadenaTarjeta);
void LogOperacionAscensor(const QString& cadenaTarjeta, const QString& cadenaAscensor);
void LogOperacionServicio(const QString& tareaXml);

// The rows that the card writers above leave for one card, written together: while an
// object of this class lives, their rows wait, and when it ends they go to the database
// in one statement (one disk write for the card instead of one per row). Should that
// fail, it wrote none of them and each row is written on its own as above, so that no
// message box ever waits while the rows hold the database's write lock.
class FilasLogTarjeta final {
 public:
  FilasLogTarjeta();
  ~FilasLogTarjeta();
  Q_DISABLE_COPY_MOVE(FilasLogTarjeta)

 private:
  bool propio_ = false;  // false inside another one, which writes the rows
};

// What the log needs to know of the card being written; the card-issuing core, which sits
// above the database layer, installs it when a card operation starts.
class DescriptorTarjetasLog {
 public:
  struct Descripcion {
    QString codigo, textoTipo, titular, extra;
  };
  virtual ~DescriptorTarjetasLog() = default;
  // Decodes a card image text (it may be changed on the way, as the decoder does).
  virtual Descripcion Interpreta(QString& datos) = 0;
  virtual QString DescripcionTipo(const QString& codigo) = 0;
  virtual QString DescripcionEspecial(const QString& codigo) = 0;
  // The holder of a staff card and, in estado, its state.
  virtual QString Propietario(QString& estado, const QString& codigoTarjeta) = 0;
  // Slot n of the card-field array, and how many slots it has.
  virtual QString Campo(int n) = 0;
  virtual int NumeroCampos() = 0;
};
void FijaDescriptorTarjetasLog(std::shared_ptr<DescriptorTarjetasLog> descriptor);
