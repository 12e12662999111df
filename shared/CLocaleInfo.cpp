/*
 * Answers Windows locale item numbers from a QLocale. The named getters pass a constant to
 * LocaleInfo, which builds the text, and the two order getters turn its "0", "1" or "2" into
 * letters. The locale is set at construction and only GetLCID replaces it.
 */
#include "shared/CLocaleInfo.h"

#include "shared/RtError.h"

namespace {

// The first character of a pattern that is neither a letter nor a quote: the separator.
QString Separador(const QString& patron) {
  for (const QChar c : patron) {
    // Blanks are passed over as well, so "d. M. yyyy" gives "." and "HH:mm" gives ":".
    if (!c.isLetter() && c != u'\'' && !c.isSpace()) return QString(c);
  }
  return QString();
}

// Windows' order code of a date pattern: 0 month-day-year, 1 day-month-year, 2 year first.
QString Orden(const QString& patron) {
  qsizetype dia = -1;
  // The day is a run of one or two "d"; three or four are the weekday's name.
  for (qsizetype i = 0; i < patron.size() && dia < 0; ++i) {
    if (patron[i] != u'd') continue;
    qsizetype fin = i;
    while (fin < patron.size() && patron[fin] == u'd') ++fin;
    // In "dddd, d MMMM yyyy" the run of four at 0 is the weekday and is passed over; the single
    // "d" at 6 is the day. With the month at 8 and the year at 13, the order is "1".
    if (fin - i <= 2) dia = i;
    i = fin;
  }
  const qsizetype mes = patron.indexOf(u'M');
  const qsizetype anio = patron.indexOf(u'y');
  // A pattern without one of the three parts has no order; the empty text then makes TextoDeOrden
  // raise.
  if (dia < 0 || mes < 0 || anio < 0) return QString();
  // The year has to precede both others, as in "yyyy-MM-dd"; in any other place only day against
  // month decides.
  if (anio < mes && anio < dia) return QStringLiteral("2");
  return dia < mes ? QStringLiteral("1") : QStringLiteral("0");
}

QString TextoDeOrden(const QString& codigo) {
  bool numero = false;
  const int valor = codigo.toInt(&numero);
  if (!numero) throw ErrorEstandar(Errores::TiposNoCoinciden, QStringLiteral("CLocaleInfo"));
  // Any number other than 0 and 1 counts as year first.
  return valor == 1 ? QStringLiteral("DMY") : valor == 0 ? QStringLiteral("MDY") : QStringLiteral("YMD");
}

}  // namespace

CLocaleInfo::CLocaleInfo() : locale_(QLocale::system()) {}

CLocaleInfo::CLocaleInfo(const QLocale& locale) : locale_(locale) {}

QString CLocaleInfo::NativeLanguage() const { return LocaleInfo(SNATIVELANGNAME); }
QString CLocaleInfo::Language() const { return LocaleInfo(SLANGUAGE); }
QString CLocaleInfo::Thousands() const { return LocaleInfo(STHOUSAND); }
QString CLocaleInfo::sDecimal() const { return LocaleInfo(SDECIMAL); }

qint32 CLocaleInfo::GetLCID() {
  // Replaces a locale given to the constructor as well, so every later answer comes from the
  // system's.
  locale_ = QLocale::system();
  return static_cast<qint32>(locale_.language());
}

QString CLocaleInfo::LocaleInfo(qint32 lctype) const {
  QString texto;
  switch (lctype) {
    case SLANGUAGE:
      texto = QLocale::languageToString(locale_.language()) + QStringLiteral(" (") +
              QLocale::territoryToString(locale_.territory()) + u')';
      break;
    case SNATIVELANGNAME: texto = locale_.nativeLanguageName(); break;
    case SCOUNTRY: texto = QLocale::territoryToString(locale_.territory()); break;
    case SNATIVECTRYNAME: texto = locale_.nativeTerritoryName(); break;
    case SDECIMAL: texto = locale_.decimalPoint(); break;
    case STHOUSAND: texto = locale_.groupSeparator(); break;
    case SDATE: texto = Separador(locale_.dateFormat(QLocale::ShortFormat)); break;
    case STIME: texto = Separador(locale_.timeFormat(QLocale::ShortFormat)); break;
    case SSHORTDATE: texto = locale_.dateFormat(QLocale::ShortFormat); break;
    case SLONGDATE: texto = locale_.dateFormat(QLocale::LongFormat); break;
    case IDATE: texto = Orden(locale_.dateFormat(QLocale::ShortFormat)); break;
    case ILDATE: texto = Orden(locale_.dateFormat(QLocale::LongFormat)); break;
    default:
      if (lctype >= SABBREVDAYNAME1 && lctype < SABBREVDAYNAME1 + 7) {
        // Qt also counts days from Monday as 1, so item 51 asks for day 3, Wednesday. Items
        // outside 49 to 55 leave the text empty.
        texto = locale_.dayName(lctype - SABBREVDAYNAME1 + 1, QLocale::ShortFormat);
      }
      break;
  }
  // The cut comes before the trimming, so that blanks in front of the NUL go too. Only U+0020 is
  // trimmed: a no-break space used as thousands separator survives, while a plain space ends as
  // "".
  const qsizetype nul = texto.indexOf(QChar(0));
  if (nul >= 0) texto.truncate(nul);
  while (texto.startsWith(u' ')) texto.remove(0, 1);
  while (texto.endsWith(u' ')) texto.chop(1);
  return texto;
}

QString CLocaleInfo::ShortDateFormat() const { return LocaleInfo(SSHORTDATE); }
QString CLocaleInfo::LongDateFormat() const { return LocaleInfo(SLONGDATE); }
QString CLocaleInfo::NativeCountryName() const { return LocaleInfo(SNATIVECTRYNAME); }
QString CLocaleInfo::CountryName() const { return LocaleInfo(SCOUNTRY); }
QString CLocaleInfo::LongDateFormatOrder() const { return TextoDeOrden(LocaleInfo(ILDATE)); }
QString CLocaleInfo::DateFormatOrder() const { return TextoDeOrden(LocaleInfo(IDATE)); }

QString CLocaleInfo::NombreDiaAbreviado(qint16 dia) const {
  // Without this check, day 0 would ask for item 48 and day 8 for item 56, and both would give ""
  // instead of "Error".
  if (dia < 1 || dia > 7) return QStringLiteral("Error");
  return LocaleInfo(SABBREVDAYNAME1 + dia - 1);
}
