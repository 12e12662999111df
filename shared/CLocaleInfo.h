#pragma once

#include <QLocale>
#include <QString>

// Facts of the user's locale, asked by the Windows item numbers (LCTYPE) the callers
// use: start-up takes the short date pattern and the date and time separators from here.
// The facts come from QLocale (the system locale unless one is given).
class CLocaleInfo final {
 public:
  // Item numbers that LocaleInfo answers; any other gives "".
  enum Item : int {
    SLANGUAGE = 2,
    SNATIVELANGNAME = 4,
    SCOUNTRY = 6,
    SNATIVECTRYNAME = 8,
    SDECIMAL = 14,
    STHOUSAND = 15,
    SDATE = 29,
    STIME = 30,
    SSHORTDATE = 31,
    SLONGDATE = 32,
    IDATE = 33,
    ILDATE = 34,
    SABBREVDAYNAME1 = 49,  // to SABBREVDAYNAME7 = 55, Monday to Sunday
  };

  CLocaleInfo();
  explicit CLocaleInfo(const QLocale& locale);

  QString NativeLanguage() const;
  QString Language() const;
  QString Thousands() const;
  QString sDecimal() const;
  // Reads the system locale again and returns its language code (QLocale::Language),
  // which stands in for the Windows language id.
  qint32 GetLCID();
  // The fact, cut at a NUL and trimmed of blanks.
  QString LocaleInfo(qint32 lctype) const;
  // Date patterns in the d/M/y letters of the locale ("dd/MM/yyyy").
  QString ShortDateFormat() const;
  QString LongDateFormat() const;
  QString NativeCountryName() const;
  QString CountryName() const;
  // "DMY", "MDY" or "YMD"; a non-numeric order raises RtError 13.
  QString LongDateFormatOrder() const;
  QString DateFormatOrder() const;
  // Day 1 (Monday) to 7 (Sunday); "Error" outside.
  QString NombreDiaAbreviado(qint16 dia) const;

 private:
  QLocale locale_;
};
