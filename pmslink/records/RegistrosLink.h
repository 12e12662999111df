#pragma once

#include <QDateTime>
#include <QString>

// The framed text records of the PMS link: STX, the record type and "|", the fields each
// closed by "|", ETX. In the two-letter records a field is a two-character identifier
// followed by its value; the four-letter records of the maker are positional.

inline constexpr char16_t STX = 0x02;
inline constexpr char16_t ETX = 0x03;

// STX + body + ETX.
QString Enmarca(const QString& cuerpo);

// "DA" + yymmdd + "|" + "TI" + hhnnss + "|" of one instant.
QString CamposFechaHora(const QDateTime& momento);

// The link-control record of a type: "LS", "LA", "LE", "LD", "LR1", "LR2" or "LR3",
// compared exactly; any other type gives the empty record STX ETX.
QString Fidelio_RegistroLink(const QString& tipo);

// The value of a two-letter field in an unframed record body: the text after the first
// "|" followed by the (upper-cased) id, up to the next "|"; empty when the id is absent.
// Raises the invalid-argument error when the id is found but no "|" closes its value.
QString ValorCampo(const QString& registro, const QString& id);
QString ValorCampoWS(const QString& registro);
