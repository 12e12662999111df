#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The workstation's "ANSI code page", Windows-1252, as one table of our own: card data,
// record bytes and scrambled texts are one byte per character, so every conversion
// between such bytes and text goes through here and never through UTF-8 or the C locale.
// The five bytes that Windows-1252 leaves undefined (81 8D 8F 90 9D) map to the control
// characters of the same code, as Windows itself does, so every byte survives a round trip.

// The Unicode character of one byte.
char16_t UnicodeDeAnsi(unsigned char byte);

// The byte of one character; -1 when the code page has no such character.
int AnsiDeUnicode(char16_t caracter);

// Text of one character per byte.
QString TextoDeAnsi(const QByteArray& bytes);

// One byte per character; a character outside the code page becomes "?".
QByteArray AnsiDeTexto(const QString& texto);

// The same bytes appended to `bytes`.
void AnadeAnsi(QByteArray& bytes, QStringView texto);
