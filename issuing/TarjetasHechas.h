#pragma once

#include <QString>

#include <vector>

// The cards a guest-card request has made. A card made opens its room whatever happens to
// its records afterwards (the stay, the room's sequence, its operation-log rows): when they
// do not all go in, the cards are named where an operator looks and the answer says so in
// words, never "Key OK".
struct TarjetaHecha {
  int numero;
  QString uid;
  bool sinFilasLog;  // its operation-log rows did not go in
};

class TarjetasHechas final {
 public:
  void Anade(TarjetaHecha t) { tarjetas_.push_back(std::move(t)); }
  bool Vacia() const { return tarjetas_.empty(); }
  bool FaltanFilasLog() const;

  // Each card whose records did not all go in, in the error log and on standard error
  // (which a service's journal keeps even when the disk of the logs is full): its room,
  // UID and validity (the card fields as the request filled them), and what is missing.
  // sinEstancia: the stay did not go in; secuenciaGuardada: the room's sequence was stored
  // before the cards, so the stay's failure does not take it along.
  void Nombra(int pedidas, const QString& habitacion, bool sinEstancia, bool secuenciaGuardada) const;

  // The answer's words: "1 card made and not recorded: why" when the stay did not go in,
  // "2 cards made, their operation-log rows not recorded: why" when only rows are missing
  // (the cards that miss them); no ": why" when the status says it.
  QString Texto(bool sinEstancia, const QString& porque) const;

 private:
  std::vector<TarjetaHecha> tarjetas_;
};
