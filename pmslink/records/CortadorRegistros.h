#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Cuts the bytes of one PMS connection into record bodies. A record runs from an STX to
// the next ETX; TCP may deliver it in several reads, so a record whose ETX has not come
// yet is kept for its continuation. It is taken as it stands (the body is what arrived)
// when a new STX starts before its ETX, when it reaches the size bound, or when its owner
// gives up waiting (Vence: the grace ran out or the peer left). Bytes outside a record
// (before an STX, or beyond the bound of an over-long one) are dropped.
class CortadorRegistros final {
 public:
  // Longer than any record a PMS sends (a card image of a 4K card in spaced hex is 12 KiB).
  static constexpr qsizetype LimiteRegistro = 32 * 1024;

  explicit CortadorRegistros(qsizetype limite = LimiteRegistro);

  // One arrival of data (one character per byte); returns the bodies it completed, in order.
  QStringList Anade(QStringView datos);

  // Takes the record still waiting for its ETX, if any, as it stands.
  std::optional<QString> Vence();

  bool HayPendiente() const { return abierto_; }
  void Reinicia();

 private:
  qsizetype limite_;
  QString pendiente_;
  bool abierto_ = false;
};
