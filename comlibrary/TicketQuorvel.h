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
// date in field 5, time in field 7, the show-message text of the request); true when
// accepted. Silent ("0"): no window; the code is computed, stored as the result text and the
// ticket accepted. "1": the installed window asks a person; without one the ticket is refused
// and the refusal logged. Any other value: loaded as for a person, then closed unaccepted
// before any window would show. The argument (whether messages are shown) is not needed:
// the show-message text itself says more.
bool TicketQuorvel(bool mostrar);

// The interactive ticket window: shows the ticket modally on the calling thread and says
// whether it was accepted. Installed by the library's window code (process-wide).
using VentanaTicket = bool (*)();
void FijaVentanaTicket(VentanaTicket ventana);
