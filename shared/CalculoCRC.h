#pragma once

#include <QString>

// Check values that card records carry, as upper-case hex text ready to append to a
// record in spaced hex. Non-hex input is a type mismatch (13), raised to the caller.

// CRC-16/MODBUS of spaced hex, written low byte first: "31 32 ... 39" gives "37 4B".
// More than 32767 bytes is an overflow (6).
QString CalculaCRC16(const QString& hexEspaciado);

// CRC-8/MAXIM-DOW of the bytes read at characters 0, 3, 6... of spaced hex: two digits.
QString CalculaCRC8(const QString& hexEspaciado);

// XOR of the bytes read at characters 0, 3, 6... of spaced hex: two digits, "00" for "".
QString ChecksumXorHex(const QString& hexEspaciado);

// XOR of the ANSI codes of a text's characters: two digits. An empty text is an invalid
// argument (5); a character the code page lacks an overflow (6).
QString ChecksumXorTexto(const QString& texto);

// One byte into a reflected CRC register; the register's width picks the polynomial
// (8 bits 0x8C, 16 bits 0xA001, 32 bits 0xEDB88320).
void PasoCRCReflejado(quint8& registro, quint8 byte);
void PasoCRCReflejado(quint16& registro, quint8 byte);
void PasoCRCReflejado(quint32& registro, quint8 byte);
