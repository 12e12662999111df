#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// The rental ticket of the rental product mode: the offline keypad code of the rental lock for
// a stay, computed from the room, the check-out date and the check-out time alone.

// The eight digits of the code; empty when the room's last four characters are not digits
// (such a room cannot be turned into a code). The room text becomes its four-character form.
QString GeneraCodigoTicket(QString& habitacion, const QDate& fechaSalida, const QTime& horaSalida);

// "C + # + " followed by the code: the instruction shown and handed back as the result text.
QString InstruccionTeclado(const QString& codigo);

// The ticket for the request that the card operation holds (room in card field 1, check-out
// date in field 5, time in field 7, the show-message text of the request). Silent ("0"): the
// code is computed, stored as the result text and the ticket is accepted. Any value other
// than "0" and "1": closed without accepting. "1" asks a person; the library has no window to
// ask with, so the ticket is not accepted. True when accepted.
bool TicketQuorvel(bool mostrar);
