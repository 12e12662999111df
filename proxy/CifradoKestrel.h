#pragma once

#include <QByteArray>

// The proxy's own scrambling of its FTP server, user and password in Kestrel.xml. It is
// obfuscation, not encryption: the keys ship with every installation (secrets.xml), so
// anyone holding the file and the program reads the values back. Its only use is that the
// values are not readable at a glance.

// The order of the hexadecimal digits and the alphabet that stands for them, three letters
// per digit (positions 3p, 3p + 1, 3p + 2 stand for the digit at position p).
inline constexpr char kOrdenDigitos[] = "7C3A0E9B51F2D864";
inline constexpr char kAlfabetoCifrado[] = "hQ3vKz8RmW1pXc6TbN4yLf9GdJ2sVk7HrP5tMx0ZgBnCwYqF";

// Scrambles at most 255 bytes with the key; false (output unchanged) for a longer text or
// an empty key, false with an empty output for an empty text.
bool EncryptText(const QByteArray& plano, const QByteArray& clave, QByteArray& salida);

// The plain bytes back, cut at the first zero byte; an odd length, more than 512
// characters or an empty key leave the output unchanged.
void DecryptText(const QByteArray& cifrado, const QByteArray& clave, QByteArray& salida);

// 16 x value(alto) + value(bajo); a non-digit alto counts 0, a non-digit bajo makes it 0.
quint8 HexPairToByte(char alto, char bajo);

// The three keys, from the installation's secrets.
struct ClavesFTP {
  QByteArray servidor;
  QByteArray usuario;
  QByteArray password;
};
ClavesFTP ClavesFTPKestrel();
