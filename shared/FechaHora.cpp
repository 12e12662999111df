/*
 * Turns dates and times into the texts of SQL statements and card fields, and reads such fields
 * back. Reading cuts a field into pieces that go through CampoNumerico, then AnioDeDosCifras when
 * the year has two digits, and last FechaSerial, which carries and checks the range. The SQL
 * literals are joined with the separators held in AjustesFechas and then brought to a fixed form.
 * Those settings are shared state, so separators, database mode and year window must be set before
 * the functions that depend on them are called.
 */
#include "shared/FechaHora.h"

#include "shared/Apartamento.h"
#include "shared/Conversiones.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"

#include <QTime>

namespace {

// Pads but never cuts: 5 gives "05", while 123 stays "123".
QString Dos(int n) { return QString::number(n).rightJustified(2, u'0'); }

// The separators as the locale formats with them (an unset one formats as the usual sign).
QString SepFecha() {
  const QString& s = AjustesFechas().SeparadorFecha;
  return s.isEmpty() ? QStringLiteral("/") : s;
}
QString SepHora() {
  const QString& s = AjustesFechas().SeparadorHora;
  return s.isEmpty() ? QStringLiteral(":") : s;
}

// The literals are formatted with the locale's separators and then given "/" back for the
// date separator, which is what the database expects whatever the workstation's locale.
QString ConBarras(QString texto) {
  const QString& sep = AjustesFechas().SeparadorFecha;
  // An empty separator is passed over because SepFecha has already written "/", and replacing an
  // empty text would insert slashes between the characters.
  if (!sep.isEmpty() && sep != u"/") texto.replace(sep, QStringLiteral("/"));
  return texto;
}

void CompruebaValida(const QDateTime& momento, const QString& origen) {
  if (!momento.isValid()) throw ErrorEstandar(Errores::LlamadaNoValida, origen);
}

}  // namespace

AjustesFecha& AjustesFechas() {
  return DeApartamento<AjustesFecha>();
}

// Puts the defaults back over everything, ModoMySQL and the year window included, so values set at
// start-up must be set again afterwards.
void ReiniciaAjustesFecha() { AjustesFechas() = AjustesFecha{}; }

int VentanaAnios::UltimoAnio() const {
  // Worked out from the clock at each call, so a relative window moves on at New Year without a
  // restart.
  return UltimoAnioFijo != 0 ? UltimoAnioFijo : Ahora().date().year() + AniosAdelante;
}

std::optional<VentanaAnios> VentanaDeTexto(const QString& texto) {
  const QString t = texto.trimmed();
  const bool relativo = t.startsWith(u'+');
  const QStringView cifras = QStringView(t).mid(relativo ? 1 : 0);
  // The limit of four digits comes before toInt, so the conversion below cannot overflow.
  if (cifras.isEmpty() || cifras.size() > 4) return std::nullopt;
  for (const QChar c : cifras)
    if (c < u'0' || c > u'9') return std::nullopt;
  const int n = cifras.toInt();
  VentanaAnios v;
  // Without a sign the length decides as well as the value: "20" is 20 years ahead but "020" is
  // refused, while "+020" is accepted.
  if (n <= 99 && (relativo || cifras.size() <= 2)) {
    v.AniosAdelante = n;
    return v;
  }
  if (relativo || n < 1000) return std::nullopt;
  v.UltimoAnioFijo = n;
  return v;
}

// Writes the form that VentanaDeTexto reads back to the same window: "2046" for a fixed year,
// "+20" for a relative one.
QString TextoVentana(const VentanaAnios& ventana) {
  if (ventana.UltimoAnioFijo != 0) return QString::number(ventana.UltimoAnioFijo);
  return u'+' + QString::number(ventana.AniosAdelante);
}

int AnioDeDosCifras(int aa) {
  if (aa < 0 || aa > 99) return aa;
  const int ultimo = AjustesFechas().VentanaDosCifras.UltimoAnio();
  // Steps back from the last year to the nearest year with these two digits. With a last year of
  // 2046, 46 is 0 years back (2046) and 47 is 99 back (1947). Adding 100 before the second
  // remainder keeps the distance in 0-99 even if the subtraction is negative.
  return ultimo - ((ultimo - aa) % 100 + 100) % 100;
}

QDate FechaSerial(int anio, int mes, int dia) {
  // Months are counted from year 0 so that any month carries: 2026 with month 0 is 24311, which
  // splits into year 2025 and month 12.
  const qint64 meses = qint64{anio} * 12 + (mes - 1);
  // Division in C++ rounds towards zero; taking 11 off first makes a negative count round down, so
  // the month stays in 1-12.
  const qint64 anioReal = meses >= 0 ? meses / 12 : (meses - 11) / 12;
  const int mesReal = static_cast<int>(meses - anioReal * 12) + 1;
  if (anioReal < 100 || anioReal > 9999) throw ErrorEstandar(Errores::LlamadaNoValida, QStringLiteral("FechaSerial"));
  // Starts from day 1, which every month has, and lets addDays carry: day 0 is the last day of the
  // month before.
  const QDate fecha = QDate(static_cast<int>(anioReal), mesReal, 1).addDays(qint64{dia} - 1);
  // Checked again because the days can cross the limit after the months passed it: 32 December
  // 9999 falls in year 10000.
  if (!fecha.isValid() || fecha.year() < 100 || fecha.year() > 9999) {
    throw ErrorEstandar(Errores::LlamadaNoValida, QStringLiteral("FechaSerial"));
  }
  return fecha;
}

// A leading sign is accepted too, so "-5" gives -5, and callers must bear negative fields in mind.
int CampoNumerico(QStringView campo, const QString& origen) {
  const QStringView t = campo.trimmed();
  const qsizetype inicio = (!t.isEmpty() && (t[0] == u'-' || t[0] == u'+')) ? 1 : 0;
  bool digitos = t.size() > inicio;
  for (qsizetype i = inicio; i < t.size(); ++i) digitos = digitos && t[i] >= u'0' && t[i] <= u'9';
  if (!digitos) throw ErrorEstandar(Errores::TiposNoCoinciden, origen);
  bool ok = false;
  const int valor = t.toInt(&ok);
  // Only digits get this far, so a failed conversion means a number too large for an int, raised
  // as an overflow and not as a type mismatch.
  if (!ok) throw ErrorEstandar(Errores::Desbordamiento, origen);
  return valor;
}

QString FechaSQL(const QDate& fecha) {
  QString s = QString::number(fecha.month()) + SepFecha() + QString::number(fecha.day()) + SepFecha() +
              QString::number(fecha.year());
  return ConBarras(s.remove(u' '));
}

QString HoraSQL(const QDateTime& momento) {
  QString s = Dos(momento.time().hour()) + SepHora() + Dos(momento.time().minute());
  const QString& sep = AjustesFechas().SeparadorHora;
  // The locale's sign is turned back into a colon, so 09.05 becomes 09:05.
  if (!sep.isEmpty() && sep != u":") s.replace(sep, QStringLiteral(":"));
  return s;
}

QString FechaHoraSQL(const QDateTime& momento) {
  const QDate d = momento.date();
  const QTime t = momento.time();
  QString s;
  if (AjustesFechas().ModoMySQL) {
    s = QString::number(d.year()).rightJustified(4, u'0') + u'-' + Dos(d.month()) + u'-' + Dos(d.day()) + u' ' +
        Dos(t.hour()) + SepHora() + Dos(t.minute()) + SepHora() + Dos(t.second());
  } else {
    s = Dos(d.month()) + SepFecha() + Dos(d.day()) + SepFecha() + QString::number(d.year()).rightJustified(4, u'0') +
        u' ' + Dos(t.hour()) + SepHora() + Dos(t.minute());
  }
  s.remove(u' ');
  // The blank goes back after ten characters, the length of the date part with one-character
  // separators: 12/15/2026 or 2026-12-15.
  return ConBarras(s.left(10) + u' ' + s.mid(10));
}

QString FechaAMD(const QString& fechaMesPrimero) {
  QString sep = AjustesFechas().SeparadorFecha;
  // A literal made by FechaSQL carries "/" even where the locale uses another sign, so "/" is
  // tried when the locale's is not found.
  if (sep.isEmpty() || !fechaMesPrimero.contains(sep)) sep = QStringLiteral("/");
  const qsizetype p1 = fechaMesPrimero.indexOf(sep);
  const qsizetype p2 = p1 < 0 ? -1 : fechaMesPrimero.indexOf(sep, p1 + sep.size());
  if (p2 < 0) throw ErrorEstandar(Errores::LlamadaNoValida, QStringLiteral("FechaAMD"));
  qsizetype p3 = fechaMesPrimero.indexOf(u' ', p2 + sep.size());
  // From the first blank after the year the text is copied as it stands, blank included; without
  // one that tail is empty. In "12/31/2026 23:59" the marks are 2, 5 and 10.
  if (p3 < 0) p3 = fechaMesPrimero.size();
  const qsizetype inicioAnio = p2 + sep.size();
  const qsizetype inicioDia = p1 + sep.size();
  return fechaMesPrimero.mid(inicioAnio, p3 - inicioAnio) + u'-' + fechaMesPrimero.left(p1) + u'-' +
         fechaMesPrimero.mid(inicioDia, p2 - inicioDia) + fechaMesPrimero.mid(p3);
}

QDate FechaDeAAAAMMDD(const QString& aaaammdd) {
  const QString origen = QStringLiteral("FechaDeAAAAMMDD");
  const QStringView s(aaaammdd);
  // Characters after the eighth are ignored, and a short text leaves an empty field, a type
  // mismatch. Days past the month's end carry: "20260230" is 2 March 2026.
  return FechaSerial(CampoNumerico(s.mid(0, 4), origen), CampoNumerico(s.mid(4, 2), origen),
                     CampoNumerico(s.mid(6, 2), origen));
}

QDate FechaDeAAMMDDhhmm(const QString& aammddhhmm) {
  // Both limits must be matched before the year is widened; with a window ending in 2046 they
  // would be read as 1 January 2000 and 31 December 1999.
  if (aammddhhmm == u"0001010000") return QDate(1950, 1, 1);
  if (aammddhhmm == u"9912312359") return QDate(2999, 12, 31);
  const QString origen = QStringLiteral("FechaDeAAMMDDhhmm");
  const QStringView s(aammddhhmm);
  return FechaSerial(AnioDeDosCifras(CampoNumerico(s.mid(0, 2), origen)), CampoNumerico(s.mid(2, 2), origen),
                     CampoNumerico(s.mid(4, 2), origen));
}

// Cuts by position without checking, so the leading zero is required: "930" would give "93:0".
QString HoraDeHHMM(const QString& hhmm) { return hhmm.mid(0, 2) + u':' + hhmm.mid(2, 2); }

QString FormatoAAAAMMDD(const QDate& fecha) {
  return QString::number(fecha.year()).rightJustified(4, u'0') + Dos(fecha.month()) + Dos(fecha.day());
}

QString FormatoHHmm(const QDateTime& momento) { return Dos(momento.time().hour()) + Dos(momento.time().minute()); }

QString FormatoHHmm(const QString& texto) {
  const QString t = texto.trimmed();
  // The formats are tried from time alone to date alone, and each must match the whole text. Day
  // and month are read day first with "/", whatever the settings say.
  for (const QString& formato : {QStringLiteral("H:mm"), QStringLiteral("H:mm:ss")}) {
    const QTime hora = QTime::fromString(t, formato);
    if (hora.isValid()) return Dos(hora.hour()) + Dos(hora.minute());
  }
  for (const QString& formato : {QStringLiteral("d/M/yyyy H:mm"), QStringLiteral("d/M/yyyy H:mm:ss")}) {
    const QDateTime momento = QDateTime::fromString(t, formato);
    if (momento.isValid()) return FormatoHHmm(momento);
  }
  // A date without a time counts as midnight.
  if (QDate::fromString(t, QStringLiteral("d/M/yyyy")).isValid()) return QStringLiteral("0000");
  throw ErrorEstandar(Errores::TiposNoCoinciden, QStringLiteral("FormatoHHmm"));
}

QString HoraValidez(const QDateTime& momento) {
  if (momento.date().year() == 2999) return QStringLiteral("0000");
  return FormatoHHmm(momento);
}

QString FechaEnHex(const QDateTime& momento) {
  const QDate d = momento.date();
  const QTime t = momento.time();
  // Each byte is the plain binary value, not packed decimal: day 15 is 0F.
  const char bytes[5] = {static_cast<char>(d.year() % 100), static_cast<char>(d.month()), static_cast<char>(d.day()),
                         static_cast<char>(t.hour()), static_cast<char>(t.minute())};
  return BytesAHexEspaciado(QByteArray(bytes, 5));
}

QString FechaUnixHex(const QDateTime& momento) {
  CompruebaValida(momento, QStringLiteral("FechaUnixHex"));
  // Read as unsigned 32-bit seconds, the count runs to 2106 instead of stopping in 2038.
  const qint64 segundos = momento.toSecsSinceEpoch();
  // The range is checked before the bytes are cut, because the loop keeps just the low 32 bits and
  // a larger count would wrap round unnoticed.
  if (segundos < 0 || segundos > 0xFFFFFFFFll) throw ErrorEstandar(Errores::Desbordamiento, QStringLiteral("FechaUnixHex"));
  QByteArray bytes(4, '\0');
  // The shift grows with the index, so the lowest byte comes first: 258 seconds gives the bytes 02
  // 01 00 00.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((segundos >> (8 * i)) & 0xFF);
  return BytesAHexEspaciado(bytes);
}

QString MilisegundosUnix(const QDateTime& momento) {
  CompruebaValida(momento, QStringLiteral("MilisegundosUnix"));
  // Counts whole seconds and multiplies, so any fraction of a second in the moment is dropped.
  return QString::number(momento.toSecsSinceEpoch() * 1000);
}

// Qt gives the offset as seconds east of UTC, hence the change of sign: 3600 becomes -60.
qint16 Diferencia_UTC_Minutos() { return static_cast<qint16>(-Ahora().offsetFromUtc() / 60); }

bool Es_Horario_Verano() { return Ahora().isDaylightTime(); }
