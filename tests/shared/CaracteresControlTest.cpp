/*
 * Checks two ways of removing control characters from a text: EscapaControles writes them as
 * readable escapes, ControlesEnBlanco puts a blank in their place. A table compares both on the
 * same input, then a sweep moves single characters through a long line to show that position makes
 * no difference to escaping.
 */
#include "shared/CaracteresControl.h"

#include <gtest/gtest.h>

namespace {

TEST(CaracteresControl, EscapedForTheLogsAndBlankedForAnswers) {
  struct Caso {
    const char* nombre;
    QString texto;
    QString escapado;
    QString enBlanco;
  } casos[] = {
      {"plain text stays as it is", QStringLiteral("Room 101 é"), QStringLiteral("Room 101 é"),
       QStringLiteral("Room 101 é")},
      {"line breaks and tab by name", QStringLiteral("a\r\nb\tc"), QStringLiteral("a\\r\\nb\\tc"),
       QStringLiteral("a  b c")},
      {"frame bytes, NUL and DEL in hex", QString::fromLatin1("\x02KA|\x03", 5) + QChar(0) + QChar(0x7F) +
                                              QChar(0x1B),
       QStringLiteral("\\x02KA|\\x03\\x00\\x7F\\x1B"), QStringLiteral(" KA|    ")},
      {"the text between escapes is kept whole", QStringLiteral("ab\tcd\\ef") + QChar(2) + QStringLiteral("gh"),
       QStringLiteral("ab\\tcd\\\\ef\\x02gh"), QStringLiteral("ab cd\\ef gh")},
      {"a backslash is doubled so that an escape reads back", QStringLiteral("C:\\n"), QStringLiteral("C:\\\\n"),
       QStringLiteral("C:\\n")},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(EscapaControles(c.texto), c.escapado);
    // One blank for each control character, so the length stays: CR LF becomes two blanks.
    // Backslashes pass unchanged.
    EXPECT_EQ(ControlesEnBlanco(c.texto), c.enBlanco);
  }
}

// Characters are looked at in blocks: each one, at each place of a long line, is found
// or let through as when looked at alone.
TEST(CaracteresControl, EveryPlaceOfALongLineIsLookedAt) {
  // Values on both sides of the limits, such as 0x1F and 0x20. 0x105C shares its low byte with the
  // backslash, 0x5C, and must still pass.
  const char16_t caracteres[] = {0x00, 0x01, 0x1F, 0x20, 0x7E, 0x7F, 0x80, u'\\', 0x5B, 0x105C, 0x8000, 0xFFFF};
  for (const char16_t c : caracteres) {
    for (qsizetype donde = 0; donde < 21; ++donde) {
      QString texto(21, u'a');
      texto[donde] = QChar(c);
      const bool escapa = c < 0x20 || c == 0x7F || c == u'\\';
      const QString esperado = escapa ? texto.left(donde) + EscapaControles(QString(QChar(c))) + texto.mid(donde + 1)
                                      : texto;
      EXPECT_EQ(EscapaControles(texto), esperado) << "U+" << std::hex << int(c) << " at " << std::dec << donde;
      // Twenty letters remain beside the tested character: a two-character escape gives 22, a
      // four-character one such as that of 0x1F gives 24.
      EXPECT_EQ(EscapaControles(texto).size(), escapa ? (c == u'\\' || c == u'\t' ? 22 : 24) : 21) << int(c);
    }
  }
}

}  // namespace
