#pragma once

#include <QString>

// The site's RF serial counter, which numbers every card image, and the two formatters
// that turn hex text into the spaced form of card data.

// True when the site has cylinder locks (cfg Cilindros as the start-up read it).
bool IndicadoresActivos();
// True when the cylinder data is in the R4 format (cfg VersionCIL 3), composed and written
// enciphered. The card-encoding library has neither that builder nor that write: there
// VersionCIL 3 is one more format other than 2, built by the lock vendor's SDK.
bool CilindroFormatoR4();
// A switch column of the settings row read at the time of use; Null counts as off.
bool InterruptorCfg(const QString& columna);

// The next RF serial (8 upper-case hex digits), stored as the new counter value. The
// read and the write happen in one transaction holding the cfg row, so two workstations
// on one database never hand out the same serial. An empty or non-hex counter is a type
// mismatch (13).
QString IncrementaContadorRF();
// The serial that follows a counter value: read as 32 bits, plus one, 8 digits. After
// FFFFFFFF comes 00000000, after 7FFFFFFF 80000000.
QString SiguienteContadorRF(const QString& actual);

// Pads or cuts the hex text in place to 8 digits (zeros on the left, the rightmost kept)
// and returns it as four spaced bytes.
QString SerieConEspacios(QString& hex);
QString SerieConEspacios(const QString& hex);

// The hex text padded with zeros to 2n digits (on the right for side "DER", any case,
// else on the left; a longer text keeps the digits of the other end), then spaced.
QString FormateaHex(const QString& hex, int bytes, const QString& lado = QStringLiteral("IZQ"));
