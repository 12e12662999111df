#pragma once

#include <QString>

#include <array>

// The card-field array: the one description of the card operation in progress (hotel
// code, rooms, dates, operation code in slot 8, sequence, doors, lifts...). The operation
// that starts a card job clears it and fills it; every consumer reads the slots instead
// of taking arguments. Only one card operation fills it at a time.
class ArrayCamposTarjeta final {
 public:
  static constexpr int NumeroCampos = 51;  // slots 0 to 50

  // Slot i; an index outside 0-50 raises run-time error 9 (the array never grows).
  QString& operator[](int i);
  const QString& operator[](int i) const;

  void Limpia();
  bool Contiene(const QString& texto) const;

 private:
  std::array<QString, NumeroCampos> campos_;
};

// The array of the current apartment: one per process in the programs, one per host thread
// in the card-encoding library.
ArrayCamposTarjeta& CamposTarjetaActual();

// `CamposTarjeta[i]` reads as one array wherever it is written; each use reaches the array of
// the thread that runs it.
class CamposDelApartamento final {
 public:
  QString& operator[](int i) const { return CamposTarjetaActual()[i]; }
  void Limpia() const { CamposTarjetaActual().Limpia(); }
  bool Contiene(const QString& texto) const { return CamposTarjetaActual().Contiene(texto); }
  operator ArrayCamposTarjeta&() const { return CamposTarjetaActual(); }  // NOLINT: reads as the array
  const CamposDelApartamento& operator=(const ArrayCamposTarjeta& copia) const {
    CamposTarjetaActual() = copia;
    return *this;
  }
};

inline constexpr CamposDelApartamento CamposTarjeta{};

// Sets every slot to the empty text.
void LimpiaParametros();

// True when the text occurs (case-sensitive) inside at least one slot; an empty text is
// found in any slot that is not empty.
bool ParametrosContienen(const QString& texto);
