#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The fixed test records of the test client, framed with STX and ETX. Dates are the local
// date of "now" and of the day after; the workstation texts are what the user typed.

// yyyymmdd and yymmdd of a date.
QString FechaYMD(const QDate& fecha);
QString FechaYYMMDD(const QDate& fecha);

QString RegistroKRFias(const QString& cardHost, const QDateTime& ahora);
QString RegistroKeyDelete(const QString& cardHost1);
QString RegistroReadGuestCard();
QString RegistroReadCard();
QString RegistroZRHU(const QString& cardHost, const QDateTime& ahora);
QString RegistroZRH3(const QDateTime& ahora);
QString RegistroZRL3();

// The burst of "Send multiple": 24 unframed guest-card requests (CargaTramas).
QStringList CargaTramas();

// The texts left to us: the track-2 test text of ZRHU, the test text of ZRL3 and the
// workstation named at the end of each burst record.
inline constexpr char kPistaPrueba[] = "123456789012345678";
inline constexpr char kTextoZRL3[] = "12345678901234567890123456789012345678901234";
inline constexpr char kHostRafaga[] = "localhost";
