#pragma once

#include <QString>

// The program's own text scrambler: short secrets (settings passwords, card strings kept in
// the operation log, cloud client credentials) become printable text of letters and digits
// and back. It hides a value from a casual look; it is not encryption.
//
// Without a key, or with an empty one, the installation's default key is used (secret
// "CrypDecryp_Clave"); the key that equals, case included, the secret
// "CrypDecryp_ClaveJuego2" scrambles with the second table set. Neither routine fails on
// its input; a secrets file that cannot be read raises (see Secreto) rather than falling
// back to another key.

// Twice as many characters as the text; scrambling the same text twice almost always
// gives two different results, both of which restore to the text.
QString Encriptar(const QString& texto, const QString& clave = QString());

// The text back; "" for an input of odd length. Characters outside the table set are read
// as they stand, and a pair that is then no hex number restores as the byte 0.
QString Desencriptar(const QString& encriptado, const QString& clave = QString());
