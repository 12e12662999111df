#pragma once

#include <QString>
#include <QStringView>

// A magnetic track carries a guest's card number and expiry, and no log of any program
// may hold one in clear, nor any row a PMS field goes into. These count as a track
// wherever they stand, whatever comes before them:
// - the value of a "$2" field;
// - a value shaped like a track 2: the start sentinel ";", 12 to 19 digits, "=";
// - a track 1: "%B" or "%b", 12 to 19 digits, "^" (the holder's name and the expiry follow);
// - a card number: 12 to 19 digits with no digit before them (so also after a track 1's
//   format code "B" without its "%", or after any other character), in one run or in groups
//   split by one blank or one dash, whatever their check digit, then, after any blanks and
//   tabs, "^" (a track 1) or "=" (a track 2), whatever follows; or, up to three blanks
//   apart, "D" or "d" (a track 2 as some readers write it) and, up to three blanks apart,
//   the four digits of the expiry (YYMM), or fewer where the value ends;
// - a card number in any other shape: 13 to 19 digits with no digit before them, in one
//   run or in groups split by one blank or one dash ("4168 7654 3210 9876", "4168-7654-..."),
//   with no digit right after them, whose last digit is the Luhn check digit of the others
//   (as every card number's is), whatever stands around them. A reservation or any other
//   number that happens to pass the check is masked too: the safe side.
// Each is replaced by the mask from its first character (the "$2" value's first) to the
// end of its field: the next "|" or frame byte (STX, ETX); a line end inside a value does
// not end it.
inline constexpr char kMascaraPista[] = "****";
inline constexpr int kPistaDigitosMin = 12;
inline constexpr int kPistaDigitosMax = 19;
// The blanks that may stand on each side of the "D" after a card number.
inline constexpr int kPistaBlancosMax = 3;
// The digits of a card number known by its check digit alone.
inline constexpr int kNumeroDigitosMin = 13;
inline constexpr int kNumeroDigitosMax = 19;

// Whether a character ends a field's value (and so a mask).
constexpr bool TerminaValor(char16_t c) { return c == u'|' || c == 2 || c == 3; }

constexpr bool EsDigitoPista(char16_t c) { return c >= u'0' && c <= u'9'; }

// Whether a track shaped as above may start at `c`, the character before it being
// `previo` (0 at the start of a text): a run of digits (or a group of one) starts one at
// its first digit only.
constexpr bool PuedeEmpezarPista(char16_t previo, char16_t c) {
  return c == u';' || c == u'%' || (EsDigitoPista(c) && !EsDigitoPista(previo));
}

// What a text that begins where a track may start (PuedeEmpezarPista) is, as far as it goes.
enum class FormaPista {
  No,       // no track starts there, whatever follows
  Abierta,  // what follows decides
  Pista,    // a track: the text is hidden from its start to the end of the field
};

// The shape of `texto`. Frame bytes in it are passed over: a stream masker that holds a
// possible track across a stray STX or ETX decides its shape as if the byte were not there.
// With `finValor` the value ends where the text does, and the shape is decided (Pista or No):
// a card number's expiry cut short there is still a card's.
FormaPista Forma(QStringView texto, bool finValor = false);

// The FL field of an LR record lists the fields of a record type by their two-character
// names ("K#", "RN", "$2"): there "$2" is a name, not a field, and is not masked, provided
// the whole value is such a list ending in "|", the "$2" stands on a name's place and the
// record is one whose field list is read (AbreListaCampos). A name: an upper-case letter,
// then an upper-case letter, a digit or "#"; or "$2". Anything else in the list (a track's
// digits, a ";") makes the "$2" a field again, masked as everywhere.
constexpr bool EsNombreCampo(char16_t a, char16_t b) {
  const auto mayuscula = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
  if (a == u'$') return b == u'2';
  return mayuscula(a) && (mayuscula(b) || (b >= u'0' && b <= u'9') || b == u'#');
}

// Whether a record of type `tipo` (its characters before the first "|") reads its FL field
// as a list of names, `marco` being the frame byte right before the type, or 0 where the
// type starts the text (or the stream). Only an LR that starts the text or follows an STX
// does: an LR after an ETX or any other byte is not one the link sends, and its "$2" is
// masked. The line masker, the traffic masker and the fuzz oracle all ask this.
constexpr bool AbreListaCampos(char16_t marco, QStringView tipo) {
  return (marco == 0 || marco == 2) && tipo == u"LR";
}

// Whether the "$2" at `i` of the text is a name in such a list.
bool EsNombreEnListaCampos(const char16_t* texto, qsizetype n, qsizetype i);

// Where the track that starts at `i` of the text begins to be hidden (a "$2" value: after
// the "$2"; a track shape: at `i`), or -1 when none starts there. A "$2" that names a field
// in a list is no track.
qsizetype InicioPistaOculta(const char16_t* texto, qsizetype n, qsizetype i);

// The text with every track masked; the same text, not copied, when it holds none. A text
// already masked comes back unchanged.
QString EnmascaraPistas(const QString& texto);
