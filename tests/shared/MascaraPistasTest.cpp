/*
 * Checks that card track data is replaced by four asterisks, first in EnmascaraPistas itself and
 * then in what the loggers write. The table sets texts that must be masked beside near misses that
 * must stay, so a change that widens or narrows a pattern shows up in a named row. The second test
 * sends tracks of several shapes through GrabaError, GrabaLog and GrabaLogDatos, then searches
 * both files and the last error for pieces of them.
 */
#include "shared/MascaraPistas.h"

#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/SitioPrueba.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace {

// "<" stands for STX, ">" for ETX.
QString T(const std::string& texto) {
  // The length is passed because one row holds a NUL byte, where a plain C string would end.
  // Latin-1 maps each byte to one character, so bytes such as E8 and FF reach the function
  // unchanged, as they would from a record.
  QString s = QString::fromLatin1(texto.data(), static_cast<qsizetype>(texto.size()));
  return s.replace(u'<', QChar(2)).replace(u'>', QChar(3));
}

// A mask runs from where the track is recognised to the end of its value, which is a bar, STX, ETX
// or the end of the text; a line end does not stop it. What stands before it stays:
// KR|WS4912345678901234=25121010000?|KC1| becomes KR|WS****|KC1|. The mask has four asterisks
// whatever it covers, so it does not tell the length. Masking a masked text changes nothing, so a
// text may pass through more than once.
TEST(MascaraPistas, TracksAreMaskedWhereverTheyStand) {
  // A number before a separator counts as a track with 12 to 19 digits, and the rows try both
  // ends: 11 and 20 stay, 12 and 19 are masked. An "=" after the number is enough by itself. A "D"
  // is weaker evidence, since it may be an ordinary letter: it needs four digits after it, or a
  // value that ends first. So 4912345678901234D251| is masked, while 4912345678901234D25x| stays.
  const struct {
    // The name is printed when a row fails, which matters because many texts differ by a single
    // blank or digit.
    const char* nombre;
    // In an LR record, $2 inside the FL field can be a field's name instead of track data. It
    // stays if the record begins the text or follows an STX, the field ends in a bar, and $2 falls
    // on a two-character step: FLK#KCWS$2DTG# splits into K#, KC, WS, $2, DT, G#. In FLK$2DTG# it
    // sits one character off and is masked, as it is when card data follows it.
    std::string texto;
    // Without a separator, a run of 13 to 19 digits is masked if its check digit fits. For
    // 4168765432109872, doubling every second digit from the right, less 9 when above 9, gives 39,
    // and the other digits give 31: 70 is a multiple of 10. Ending in 6 the sum is 74, so that
    // number stays. A reservation number that happens to pass is masked too; losing it from a log
    // is the accepted price.
    std::string esperado;
  } casos[] = {
      {"no track, no change", "KR|RN101|KC1|", "KR|RN101|KC1|"},
      {"a $2 field after a separator", "KR|$2;4912345678901234=2512?|KC1|", "KR|$2****|KC1|"},
      {"a $2 after any byte", "KR|RN101\xe8$2;49=1?|\xff$2x| $2y|7$2z|", "KR|RN101\xe8$2****|\xff$2****| $2****|7$2****|"},
      {"a $2 after a NUL", std::string("a\0$2;49=1|b", 11), std::string("a\0$2****|b", 10)},
      {"an empty $2 stays", "KR|$2|KC1|$2", "KR|$2|KC1|$2"},
      {"a track shape without $2", "ZRLH|1|x|;4912345678901234=2512?|", "ZRLH|1|x|****|"},
      {"12 and 19 digits are tracks", ";123456789012=1|;1234567890123456789=1|", "****|****|"},
      {"11 digits are not", ";12345678901=1|", ";12345678901=1|"},
      {"20 digits are not", ";12345678901234567890=1|", ";12345678901234567890=1|"},
      {"no = is not", ";1234567890123|", ";1234567890123|"},
      {"a frame byte ends the value", "$2;49=1?<KR|RN1|>", "$2****<KR|RN1|>"},
      {"a line end does not", "$2;49\r\n12=1?|KC1", "$2****|KC1"},
      {"the error text that quotes a room", "Room not found: 101\xe8$2;4912345678901234=2512?",
       "Room not found: 101\xe8$2****"},
      {"masked text stays as it is", "KR|$2****|****|", "KR|$2****|****|"},
      {"an LR's field list names $2", "x <LR|RIKR|FLK#KCWS$2DTG#|>", "x <LR|RIKR|FLK#KCWS$2DTG#|>"},
      {"a field list at the text's start", "LR|FL$2DT|", "LR|FL$2DT|"},
      {"a field list with a track", "<LR|FLWS$2;49=1?|>", "<LR|FLWS$2****|>"},
      {"a field list with digits", "<LR|FL$24912345678901234|>", "<LR|FL$2****|>"},
      {"a $2 off a name's place", "<LR|FLK$2DTG#|>", "<LR|FLK$2****|>"},
      {"an FL field of another record", "<KR|FLK#$2DTG#|>", "<KR|FLK#$2****|>"},
      {"an LR cut by a stray ETX", "<LR|RIKR> 1|FL$2DTG#|>", "<LR|RIKR> 1|FL$2****|>"},
      {"an LR without a frame after other text", "x LR|FL$2DTG#|", "x LR|FL$2****|"},
      {"an LR after an ETX instead of an STX", ">LR|FLDT$2ABCD|>", ">LR|FLDT$2****|>"},
      {"a field list cut by an ETX", "<LR|FL$2DT>", "<LR|FL$2****>"},
      {"a field list with a card number after a name's digit", "<LR|FLA04912345678901234=2512|>",
       "<LR|FLA****|>"},
      // A track 1: "%B", the card number, "^", the holder's name, "^", the expiry.
      {"a track 1", "KR|WS%B4912345678901234^DOE/JOHN^25121010000?|KC1|", "KR|WS****|KC1|"},
      {"a track 1 of 12 and of 19 digits", "%B123456789012^A^2512|%B1234567890123456789^A^2512|", "****|****|"},
      {"a track 1 needs the ^ after the number", "%B123456789012|%B1234567890123456^|", "%B123456789012|****|"},
      {"a track 1 of 11 digits is none", "%B12345678901^DOE^2512|", "%B12345678901^DOE^2512|"},
      {"a track 1 of 20 digits is none", "%B12345678901234567890^DOE^2512|", "%B12345678901234567890^DOE^2512|"},
      {"after another format code, a card number with its ^", "%A4912345678901234^DOE^2512|", "%A****|"},
      // A track 2 without its start sentinel: the number, "=" or "D", the expiry.
      {"a track 2 without its sentinel", "KR|WS4912345678901234=25121010000?|KC1|", "KR|WS****|KC1|"},
      {"with D between number and expiry", "KR|G#4912345678901234D2512101|", "KR|G#****|"},
      {"after any byte, in a line", "ws 4912345678901234=2512 x|y", "ws ****|y"},
      {"a sentinel before a D keeps the sentinel", ";4912345678901234D2512|", ";****|"},
      {"12 and 19 digits without a sentinel", "123456789012=2512|1234567890123456789D2512|", "****|****|"},
      {"a d between number and expiry", "KR|G#4912345678901234d2512101|", "KR|G#****|"},
      {"blanks around the separator", "KR|G#4912345678901234 D 2512|4912345678901234   =   2512|", "KR|G#****|****|"},
      {"more blanks are none", "4912345678901234    D 2512|4912345678901234 D    2512|",
       "4912345678901234    D 2512|4912345678901234 D    2512|"},
      {"an = after the number, whatever follows", "4912345678901234=|4912345678901234=25|x 4912345678901234=2x",
       "****|****|x ****"},
      {"an expiry cut short by the end of its value", "4912345678901234D251|4912345678901234 D|4912345678901234d",
       "****|****|****"},
      {"a D needs the expiry's digits where the value goes on", "4912345678901234D25x|4912345678901234Dx|",
       "4912345678901234D25x|4912345678901234Dx|"},
      {"a record's end ends the expiry", "<KR|ZZ4912345678901234=><KR|ZZ4912345678901234=25><KR|ZZ4912345678901234D2>",
       "<KR|ZZ****><KR|ZZ****><KR|ZZ****>"},
      {"20 digits without a sentinel are none", "12345678901234567890=2512|", "12345678901234567890=2512|"},
      {"11 digits without a sentinel are none", "12345678901=2512|", "12345678901=2512|"},
      {"dates, times and rooms stay", "KR|RN0101|GA240315|TI140000|DA20240315D1200|", "KR|RN0101|GA240315|TI140000|DA20240315D1200|"},
      {"a frame byte ends the value, not the track", "4912345678901234=25>12|", "****>12|"},
      // A track 1 without its start sentinel or format code, and a lower-case format code.
      {"a track 1 without its %", "KR|WSB4912345678901234^DOE/JOHN^2512101?|KC1|", "KR|WSB****|KC1|"},
      {"a track 1 with neither", "KR|WS4912345678901234^DOE/JOHN^2512101?|KC1|", "KR|WS****|KC1|"},
      {"a lower-case format code", "KR|WS%b4912345678901234^DOE/JOHN^2512101?|KC1|", "KR|WS****|KC1|"},
      {"a bare track 1 of 11 digits is none", "12345678901^DOE^2512|", "12345678901^DOE^2512|"},
      // A card number known by its check digit alone (4168765432109872 passes, ...9876 does not).
      {"a bare card number after letters", "KR|ZZXX4168765432109872|KC1|", "KR|ZZXX****|KC1|"},
      {"grouped by blanks before its =", "4168 7654 3210 9872=2512|", "****|"},
      {"grouped by dashes in a line", "ws 4168-7654-3210-9872 x|y", "ws ****|y"},
      {"a tab before its =", "4168765432109872\t=2512|", "****|"},
      {"four blanks before its ^", "WS4168765432109872    ^DOE^2512|", "WS****|"},
      {"followed by letters", "4168765432109872DOE/JOHN|", "****|"},
      {"followed by an expiry in a group of its own", "4168 7654 3210 9872 2512|", "****|"},
      {"13 and 19 digits", "4168765432100 |x4168765432109876541|", "****|x****|"},
      {"a reservation number that passes is masked too", "KR|RN4168765432100|", "KR|RN****|"},
      {"a group after other digits", "room 10 4168 7654 3210 9872|", "room 10 ****|"},
      {"a number that fails the check stays", "KR|ZZ4168765432109876|4168 7654 3210 9876 x|",
       "KR|ZZ4168765432109876|4168 7654 3210 9876 x|"},
      {"12 digits that pass are too few", "416876543214|", "416876543214|"},
      {"two blanks or a blank and a dash split no groups", "4168  7654 3210 9872|4168 -7654 3210 9872|",
       "4168  7654 3210 9872|4168 -7654 3210 9872|"},
      {"a longer run is no card number", "x41687654321098724168|", "x41687654321098724168|"},
      // A card number before a track's separator, whatever its check digit (...9876 fails it).
      {"grouped by blanks before its =", "4168 7654 3210 9876=2512|", "****|"},
      {"grouped by dashes before its ^", "4168-7654-3210-9876^DOE|", "****|"},
      {"a tab before its =", "KR|WS4168765432109876\t=2512|", "KR|WS****|"},
      {"four blanks before its =", "4168765432109876    =2512|", "****|"},
      {"a tab before its ^", "4168765432109876\t^|", "****|"},
      {"any run of blanks and tabs before it", "ws 4168 7654 3210 9876 \t \t    ^DOE|", "ws ****|"},
      {"grouped before a D and its expiry", "4168 7654 3210 9876 D 2512|4168-7654-3210-9876d2512|", "****|****|"},
      {"12 to 19 digits in groups", "1234 5678 9012=|1234-5678-9012-3456-789^|", "****|****|"},
      {"11 digits in groups are none", "1234 5678 901=|", "1234 5678 901=|"},
      {"a tab or more blanks before a D are none", "4168765432109876\tD2512|4168765432109876    D2512|",
       "4168765432109876\tD2512|4168765432109876    D2512|"},
      {"two blanks or a blank and a dash split no groups", "1234  5678 9012=|1234 -5678 9012=|",
       "1234  5678 9012=|1234 -5678 9012=|"},
  };
  // Groups of digits are joined over one blank or one dash. Two blanks, or a blank with a dash,
  // break the number, and the row is then expected back unchanged. Before "=" or "^" a longer run
  // of blanks and tabs is allowed, but before "D" at most three blanks.
  for (const auto& c : casos) EXPECT_EQ(EnmascaraPistas(T(c.texto)).toStdString(), T(c.esperado).toStdString()) << c.nombre;
}

// Whatever a caller quotes, no line of the error or traffic log holds four characters in a
// row of the track, of any shape, and the last error that a PMS answer may quote is masked too.
TEST(MascaraPistas, NoLogLineHoldsATrack) {
  // This card number fails the check digit test (its sum is 72), so the shapes have to be caught
  // by their separators, not by the number alone. Its digits also make pieces that are easy to
  // tell from the rest of a line.
  for (const QString& pista : {QStringLiteral(";4971828394756152=3108?"),
                               QStringLiteral("%B4971828394756152^DOE/JOHN^3108101000?"),
                               QStringLiteral("4971828394756152D3108101000"),
                               QStringLiteral("B4971828394756152^DOE/JOHN^3108101000?"),
                               QStringLiteral("4971828394756152 D 3108"), QStringLiteral("4971828394756152=31")}) {
    SCOPED_TRACE(pista.toStdString());
    SitioPrueba sitio;
    // Without the marker nothing would be written, and the search for leaked pieces would have
    // nothing to look through.
    sitio.PonMarca(QStringLiteral("debug.txt"));
    // The track goes in twice: after $2 in the error's text, and in the extra text with no $2,
    // where its shape has to give it away.
    GrabaError(QStringLiteral("Fidelio_TarjetaUsuario"), RtError(13, QStringLiteral("Type mismatch: $2") + pista),
               QStringLiteral("QUERY: SELECT 1 WHERE x = '") + pista + u'\'');
    GrabaLog(QStringLiteral("TarjetaUsuario"), QStringLiteral("RoomNo=101 ;UserHost=") + pista + QStringLiteral(" ;App"));
    GrabaLogDatos(QStringLiteral("sokRecibe_DataArrival"), QStringLiteral("SKRERE"),
                  QStringLiteral("KR|RN101") + QChar(0xE8) + QStringLiteral("$2") + pista + u'|', QStringLiteral("0"));
    // Here the track follows a field name directly, with no $2 before it. The expression below
    // looks for the mask in this field.
    GrabaLogDatos(QStringLiteral("sokRecibe_DataArrival"), QStringLiteral("SKRERE"),
                  QStringLiteral("KR|RN101|WS") + pista + u'|', QStringLiteral("0"));
    EXPECT_FALSE(Estado().ErrorUltimoTexto.contains(QStringLiteral("4971"))) << Estado().ErrorUltimoTexto.toStdString();
    // Both files are joined so that one search covers the lines of the three loggers.
    const QString logs = QString::fromLatin1(sitio.Lee(QFileInfo(FicheroLog()).fileName()) +
                                             sitio.Lee(QFileInfo(FicheroLogDatos()).fileName()));
    // A track 1 without its "%" keeps its format code "B" before the mask.
    ASSERT_TRUE(logs.contains(QRegularExpression(QStringLiteral("\\|WSB?\\*{4}\\|")))) << logs.toStdString();
    // Pieces of four characters are taken at each position, so a mask that starts too late or ends
    // too early is found: for ";4971828394756152=3108?" the first is ";497" and the last "108?".
    for (qsizetype i = 0; i + 4 <= pista.size(); ++i) {
      // The sentinels and separators alone are no secret.
      const QString trozo = pista.mid(i, 4);
      if (!std::any_of(trozo.begin(), trozo.end(), [](QChar c) { return c.isDigit(); })) continue;
      EXPECT_FALSE(logs.contains(trozo)) << trozo.toStdString() << "\n" << logs.toStdString();
    }
  }
}

}  // namespace
