/*
 * Checks the date, time and number facts that CLocaleInfo draws from a QLocale, first as a table
 * over five locales and then in detail for en_US. The locale is named for each object, so the
 * expected texts do not follow the machine's own setting.
 */
#include "shared/CLocaleInfo.h"
#include "shared/RtError.h"

#include <gtest/gtest.h>

namespace {

TEST(CLocaleInfo, DateFactsPerLocale) {
  const struct {
    const char* locale;
    const char* separadorFecha;
    const char* separadorHora;
    const char* orden;
    const char* ordenLarga;
    const char* decimal;
  } casos[] = {
      {"es_ES", "/", ":", "DMY", "DMY", ","},
      {"en_US", "/", ":", "MDY", "MDY", "."},
      {"de_DE", ".", ":", "DMY", "DMY", ","},
      {"sv_SE", "-", ":", "YMD", "DMY", ","},  // 2026-12-15, but 15 december 2026
      {"ja_JP", "/", ":", "YMD", "YMD", "."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.locale);
    const CLocaleInfo info{QLocale(c.locale)};
    EXPECT_EQ(info.LocaleInfo(CLocaleInfo::SDATE), c.separadorFecha);
    EXPECT_EQ(info.LocaleInfo(CLocaleInfo::STIME), c.separadorHora);
    EXPECT_EQ(info.DateFormatOrder().toStdString(), c.orden);
    EXPECT_EQ(info.LongDateFormatOrder().toStdString(), c.ordenLarga);
    EXPECT_EQ(info.sDecimal(), c.decimal);
    // Ties the separator to the pattern: a dot reported for de_DE must also stand in its short
    // date format.
    EXPECT_TRUE(info.ShortDateFormat().contains(c.separadorFecha));
  }
}

TEST(CLocaleInfo, DayNamesNamesAndUnknownItems) {
  const CLocaleInfo info{QLocale("en_US")};
  EXPECT_EQ(info.NombreDiaAbreviado(1), "Mon");
  EXPECT_EQ(info.NombreDiaAbreviado(7), "Sun");
  // Days count from 1, Monday, to 7, Sunday; just outside that range the answer is the text Error,
  // not an exception.
  EXPECT_EQ(info.NombreDiaAbreviado(0), "Error");
  EXPECT_EQ(info.NombreDiaAbreviado(8), "Error");
  EXPECT_EQ(info.ShortDateFormat(), "M/d/yy");
  EXPECT_EQ(info.Language(), "English (United States)");
  EXPECT_EQ(info.CountryName(), "United States");
  EXPECT_EQ(info.NativeCountryName(), "United States");
  EXPECT_EQ(info.NativeLanguage(), "American English");
  EXPECT_EQ(info.Thousands(), ",");
  EXPECT_EQ(info.LocaleInfo(9999), "");
  EXPECT_EQ(CLocaleInfo(QLocale("es_ES")).NombreDiaAbreviado(3), "mié");
}

}  // namespace
