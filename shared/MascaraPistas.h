#pragma once

#include <QString>

// A magnetic track 2 carries a guest's card number and expiry, and no log of any program
// may hold one in clear. Two things count as a track wherever they stand, whatever comes
// before them: the value of a "$2" field, and a value shaped like a track 2 (the start
// sentinel ";", 12 to 19 digits, "="). Either is replaced by the mask from its first
// character to the end of its field: the next "|" or frame byte (STX, ETX); a line end
// inside a value does not end it.
inline constexpr char kMascaraPista[] = "****";
inline constexpr int kPistaDigitosMin = 12;
inline constexpr int kPistaDigitosMax = 19;

// Whether a character ends a field's value (and so a mask).
constexpr bool TerminaValor(char16_t c) { return c == u'|' || c == 2 || c == 3; }

// The text with every track masked; the same text, not copied, when it holds none. A text
// already masked comes back unchanged.
QString EnmascaraPistas(const QString& texto);
