#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// Dates and times as the texts that SQL statements, card fields and encoder-service tasks
// carry, and back. Date-times are local (as Ahora() gives them) unless a value says
// otherwise. Two-digit years are read by hand, through the site's two-digit-year window.

// A two-digit year means the year with those last two digits among the hundred years that
// end at the window's last year: a fixed year, or this year plus some years ahead, so that
// the window slides with the clock. By default a year up to 20 years ahead of today is read
// in the future (in 2026: 1947-2046).
inline constexpr int AniosAdelantePorDefecto = 20;
struct VentanaAnios {
  int AniosAdelante = AniosAdelantePorDefecto;  // used when UltimoAnioFijo is 0
  int UltimoAnioFijo = 0;
  int UltimoAnio() const;
};
// The window that a setting text names: "+N" or "N" with N from 0 to 99 is N years ahead of
// today, a year from 1000 to 9999 is the fixed last year; anything else gives nothing.
std::optional<VentanaAnios> VentanaDeTexto(const QString& texto);
QString TextoVentana(const VentanaAnios& ventana);

// The locale's separators, the database mode that the SQL literals follow and the
// two-digit-year window; start-up sets the separators from the locale and the settings
// reader sets ModoMySQL and the window, before any request is served.
struct AjustesFecha {
  QString SeparadorFecha = QStringLiteral("/");
  QString SeparadorHora = QStringLiteral(":");
  bool ModoMySQL = false;
  VentanaAnios VentanaDosCifras;
};
AjustesFecha& AjustesFechas();
void ReiniciaAjustesFecha();

// Building blocks shared with the card date codes. Every two-digit year of a record, a card
// or a task is widened here, through the window of AjustesFechas(); values outside 0-99 are
// returned unchanged.
int AnioDeDosCifras(int aa);
// Year, month and day with carry: month 13 is January of the next year, day 0 the last
// day of the month before. A result outside the years 100-9999 is an invalid argument (5).
QDate FechaSerial(int anio, int mes, int dia);
// A field of digits (blanks around it allowed) as a whole number; anything else, the
// empty field included, is a type mismatch (13).
int CampoNumerico(QStringView campo, const QString& origen);

// SQL literals.
QString FechaSQL(const QDate& fecha);             // 3/15/2026 on any locale
QString HoraSQL(const QDateTime& momento);        // 09:05
QString FechaHoraSQL(const QDateTime& momento);   // 2026-12-15 01:52:08 (MySQL), 12/15/2026 01:52 (Access)
QString FechaAMD(const QString& fechaMesPrimero); // 12/31/2026 23:59 -> 2026-12-31 23:59; fewer than two separators: 5

// Card and task fields.
QDate FechaDeAAAAMMDD(const QString& aaaammdd);
// "0001010000" is 1 January 1950 (no start limit), "9912312359" 31 December 2999 (no end
// limit); the time digits are ignored.
QDate FechaDeAAMMDDhhmm(const QString& aammddhhmm);
QString HoraDeHHMM(const QString& hhmm);          // 0930 -> 09:30
QString FormatoAAAAMMDD(const QDate& fecha);
QString FormatoHHmm(const QDateTime& momento);
// A time text (13:45, 13:45:10) or a date-time text (dd/MM/yyyy hh:mm); other text: 13.
QString FormatoHHmm(const QString& texto);
QString HoraValidez(const QDateTime& momento);    // "0000" in the year 2999 (no end limit)
QString FechaEnHex(const QDateTime& momento);     // 15/12/2026 01:52 -> 1A 0C 0F 01 34

// Unix time as four spaced hex bytes, least significant first. The seconds are an unsigned
// 32-bit count, so this works until 7 February 2106; outside 1970-2106 it is an overflow (6).
QString FechaUnixHex(const QDateTime& momento);
QString MilisegundosUnix(const QDateTime& momento);

// Minutes to add to local time to get UTC now: -60 in Madrid in winter, -120 in summer.
qint16 Diferencia_UTC_Minutos();
bool Es_Horario_Verano();
