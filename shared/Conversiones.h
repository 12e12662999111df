#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Conversions between the texts in which card data, keys and bit maps travel: spaced hex
// ("41 42 43"), plain hex ("414243"), bit texts ("01000001", most significant bit first),
// byte texts (one character per byte through the ANSI code page, shared/Ansi.h) and byte
// arrays. Produced hex is upper case; read hex may be either case. Conversions that trim or
// pad their argument do so to the caller's variable through the QString& overload (callers
// rely on it); the const overload works on a copy.

// Reading blocks: the value of one hex digit, -1 when it is none.
int ValorHex(QChar c);
// Two upper-case hex digits of a byte.
QString ByteAHex(unsigned char byte);
// A group of one or two hex digits (blanks removed first) read as a byte; an empty or
// non-hex group is a type mismatch (13).
unsigned char LeeByteHex(QStringView grupo, const QString& origen);
// One byte per character through the ANSI code page; a character the code page lacks
// is an overflow (6) rather than a silent "?", since these bytes end up on cards.
QByteArray BytesAnsiEstrictos(const QString& texto, const QString& origen);
// Trims blanks (U+0020) only, at both ends; tabs and line breaks stay.
QString QuitaBlancosExtremos(const QString& texto);
// The bytes of trimmed spaced hex: a group of two characters at every third position, up to
// and including length / 3, separators unread ("0A1B" gives 0A 0B).
QByteArray BytesDeHexEspaciado(QStringView hexEspaciado, const QString& origen);
// The bytes of trimmed plain hex, two digits a byte, a lone last digit a byte of its own.
QByteArray BytesDeHex(QStringView hex, const QString& origen);

QString HexEspaciadoATexto(QString& hexEspaciado);
QString HexEspaciadoATexto(const QString& hexEspaciado);

QString HexATexto(QString& hex);
QString HexATexto(const QString& hex);

// Null (an invalid QVariant) is "Invalid use of Null" (94).
QString TextoAHex(const QVariant& valor);

QString BinarioAHex(QString& bits);
QString BinarioAHex(const QString& bits);
QString BinarioAHexByte(const QString& bits);
QString BinarioANumero(QString& bits);
QString BinarioANumero(const QString& bits);

// Raises 1016 "Invalid Input" (source "HexToBin") at the first character that is no hex digit.
QString HexToBin(const QString& hex);

// Up to eight significant digits as a 32-bit value: eight digits with the top bit set read
// as a negative number (a card serial), shorter texts are always positive (8000 is 32768).
// Empty or non-hex text is a type mismatch (13), more digits an overflow (6).
qint32 HexANumero(const QString& hex);

// The 96-bit magnitude of a number or numeric text (sign and decimal point ignored, so 1.5
// counts as 15) in big-endian hex without leading zero bytes; 0 gives "".
QString DecimalAHex(const QVariant& valor);

void TextoABytes(QByteArray& bytes, QString& texto);
void TextoABytes(QByteArray& bytes, const QString& texto);
QString BytesATexto(const QByteArray& bytes);
QString BytesAHexEspaciado(const QByteArray& bytes);
// An empty text leaves the array as it was.
void HexEspaciadoABytes(QByteArray& bytes, const QString& hexEspaciado);
QString BytesAHex(const QByteArray& bytes);

// The UTF-8 bytes of a text as a byte text, no byte-order mark; "" for "".
QString TextoAUTF8(const QString& texto);
