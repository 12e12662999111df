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

// The FL field of an LR record lists the fields of a record type by their two-character
// names ("K#", "RN", "$2"): there "$2" is a name, not a field, and is not masked, provided
// the whole value is such a list, the "$2" stands on a name's place and the record starts
// the text or follows an STX. A name: an upper-case letter, then an upper-case letter, a
// digit or "#"; or "$2". Anything else in the list (a track's digits, a ";") makes the
// "$2" a field again, masked as everywhere.
constexpr bool EsNombreCampo(char16_t a, char16_t b) {
  const auto mayuscula = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
  if (a == u'$') return b == u'2';
  return mayuscula(a) && (mayuscula(b) || (b >= u'0' && b <= u'9') || b == u'#');
}

// Whether the "$2" at `i` of the text is a name in such a list.
bool EsNombreEnListaCampos(const char16_t* texto, qsizetype n, qsizetype i);

// The text with every track masked; the same text, not copied, when it holds none. A text
// already masked comes back unchanged.
QString EnmascaraPistas(const QString& texto);
