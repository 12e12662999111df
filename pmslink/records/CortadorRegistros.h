#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Cuts the bytes of one PMS connection into record bodies. A record runs from an STX to
// the next ETX; TCP may deliver it in several reads, so a record whose ETX has not come
// yet is kept for its continuation. It is taken as it stands (the body is what arrived)
// when a new STX starts before its ETX, when it grows past the size bound, or when its
// owner gives up waiting (Vence: the grace ran out or the peer left). Bytes outside a
// record (before an STX, after a stray ETX, or beyond the bound of an over-long record)
// are dropped.
class CortadorRegistros final {
 public:
  // Longer than any record a PMS sends (a card image of a 4K card in spaced hex is 12 KiB).
  static constexpr qsizetype LimiteRegistro = 32 * 1024;

  // What ended a record.
  enum class Fin {
    ETX,     // its own ETX: whole
    STX,     // the STX of the next record came before its ETX
    Limite,  // it grew past the bound: the body is its first LimiteRegistro characters
    Plazo,   // taken without its ETX by Vence
  };
  struct Pieza {
    QString cuerpo;
    Fin fin = Fin::ETX;
  };

  explicit CortadorRegistros(qsizetype limite = LimiteRegistro);

  // One arrival of data (one character per byte); returns the bodies it completed, in order.
  QStringList Anade(QStringView datos);
  // The same, telling how each record ended.
  QList<Pieza> AnadePiezas(QStringView datos);

  // Takes the record still waiting for its ETX, if any, as it stands.
  std::optional<QString> Vence();

  // Characters dropped outside any record since the last call.
  qsizetype TomaDescartados();

  bool HayPendiente() const { return abierto_; }
  qsizetype Limite() const { return limite_; }
  void Reinicia();

 private:
  qsizetype limite_;
  QString pendiente_;
  bool abierto_ = false;
  // The record being dropped past the bound: its bytes up to the next STX are not counted
  // as stray.
  bool desbordado_ = false;
  qsizetype descartados_ = 0;
};
