#pragma once

#include <QByteArray>
#include <QString>

// Base64 as the encoder service frames it: RFC 4648 alphabet, "=" padding, no line breaks,
// strict decoding. Text and bytes correspond as ISO-8859-1: a character above U+00FF is
// the byte of "?".

QString Base64EncodeString(const QString& texto);
QString Base64EncodeBytes(const QByteArray& bytes);

// Raises -2147221504 with "Length of Base64 encoded input string is not a multiple of 4."
// or "Illegal character in Base64 encoded data." (blanks, line breaks and an inner "=" are
// illegal). A text of "=" only decodes to no bytes.
QByteArray Base64Decode(const QString& base64);

// The number the decoding errors carry (application-defined errors, 0x80040000).
constexpr int ErrorBase64 = -2147221504;
