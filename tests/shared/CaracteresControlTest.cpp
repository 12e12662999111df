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
    EXPECT_EQ(ControlesEnBlanco(c.texto), c.enBlanco);
  }
}

}  // namespace
