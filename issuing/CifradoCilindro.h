#pragma once

#include <QString>

// Enciphered cylinder sectors (cylinder format 3). The cylinder text is a list of records
// separated by ";", each spaced hex; every record becomes one sector of the card: brought
// to 46 bytes, a CRC-16 appended, the 48 bytes enciphered with AES-128-CBC and written
// into blocks 0 to 2, the trailer carrying a per-card key derived from the card's UID.
//
// The AES key of every record is the key field of the first record (its bytes 20 to 35).
// The chaining value is cylinder key 2 when that key is cylinder key 1 (installation
// cards), otherwise the site's own second value; both, and the per-card key's
// diversification text, are secrets of the installation and never appear in a log.

// Enciphers ("ENC", or any text but "DES") or deciphers ("DES") spaced hex with a key of
// 16 bytes of spaced hex, 16 bytes at a time, each piece with a cipher context of its
// own and the same chaining start value; the result is spaced hex without a trailing
// blank. Data whose length is not a multiple of 16 bytes, a key that is not 16 bytes, or
// a second value that is not configured (the site's own, for a key other than cylinder
// key 1) raises RtError: nothing is enciphered with a made-up value.
QString AES_Cilindro(const QString& datos, const QString& clave, const QString& direccion);

// Writes the cylinder text from the first sector on (one sector a record, blocks first
// block to first block + 2, then the trailer). 0 when every record was written, -1 when
// the text holds no record, else the first failed write's result, which ends the write
// at once. A key field that is all zero is refused (-1, logged) before anything is
// written: it is what a header without the site's key field would give.
qint16 RF_GrabarCilindro(const QString& datos, int primerSector, int primerBloque);

// A record brought to 46 bytes (padded with 00 or cut) with its CRC-16 appended, low byte
// first: 48 bytes of spaced hex, no trailing blank.
QString RegistroCilindro48(const QString& registro);

// The cylinder text with the AES key field of its first record (bytes 20 to 35) masked,
// for logs.
QString CilindroEnmascarado(const QString& texto);
