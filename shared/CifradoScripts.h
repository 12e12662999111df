#pragma once

#include <QByteArray>

// The SQL script files that lie beside the card-encoding library are kept enciphered
// (AES-128-CBC, PKCS#7 padding): a file is a random 16-byte chaining value followed by the
// cipher text. The key is the installation secret ClaveScriptsCore (32 hex digits), so a
// site can change it without a new program. A script is deciphered in memory only.

// The enciphered form of a script (a fresh chaining value each time).
QByteArray CifraScript(const QByteArray& plano);
// The script back; raises RtError when the data is not an enciphered script of this key.
QByteArray DescifraScript(const QByteArray& cifrado);
