#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <functional>

// The lock database's record of stays: when a guest card request succeeds the stay gets
// the next reservation number, every reservation of the room that overlaps it is
// removed, and one checkin row plus one reservas row per night are written under the new
// number. All of it is one transaction: a failure leaves the earlier stay as it was.

// Records a stay: dates "yyyymmdd", times "hhmm" (further characters ignored), the second
// and third rooms of the request, the areas text, the number of cards and their
// sequence. A database failure (or a stay already recorded for the room, bed and start
// date) raises RtError after the transaction was rolled back. What became of the stay is
// told to the request under way as it happens (OyenteBD.h): recorded, not recorded, or (its
// COMMIT sent to a server lost before it answered) perhaps recorded.
// A write of the caller that comes just before the stay (the room's new sequence) can
// share its transaction and so its disk sync: escrituraPrevia runs first in it, and when
// the transaction fails it runs again on its own before the stay's error is raised, so
// that it is kept as if it had been written before the stay. Whether it was kept in the
// end the write tells the caller itself: its last run (a failure of it is logged, and the
// stay's error is still the one raised).
void InsertaCheckin(const QString& habitacion, const QString& fechaEntrada, const QString& horaEntrada,
                    const QString& fechaSalida, const QString& horaSalida, const QString& habitacion2,
                    const QString& habitacion3, const QString& areas, qint16 tarjetas, const QString& secuencia,
                    const std::function<void()>& escrituraPrevia = {});

// One above the highest reservation number of checkin and reservas (checkinh and
// reservash for kind "H"); 1 for empty tables.
qint32 SiguienteNumeroReserva(const QString& tipo);

// Removes every reservation of the room with a night on or after the start and before
// the end (a reservation that starts on the end date is kept).
void BorraReservasSolapadas(const QString& habitacion, const QDate& entrada, const QDate& salida);
// Deletes the stays of the bed that start on that date (with their nightly rows): a stay
// with no nights overlaps a new stay with the same start but has no nightly rows to show it.
void BorraEstanciasSinNoches(const QString& habitacion, qint32 cama, const QDate& entrada);

// Removes the reservas and checkin rows of one reservation, both or neither.
void BorraReserva(qint32 numero);

// Adds one reservas row (estado 2) per night from the start; a night the room and bed
// already have is skipped. Any other failure raises RtError: a stay is recorded with all its
// nights or not at all, so that the room never shows free on a night it was let.
void InsertaDiasReserva(const QDate& entrada, const QString& habitacion, qint32 numero, qint16 noches,
                        const QString& nombreCama);

// The bed number of a bed name in the room (table habitcamas), 0 when beds are not in
// use at the site or the room has no such bed.
qint32 NumeroCama(const QString& habitacion, const QString& nombreCama);
