/*
 * Exercises text wrapping at separators, justification to a width, and two iterators that hand out
 * a text line by line. Single-call behaviour sits in a table whose rows each get a fresh object,
 * so no position or separator set passes between rows. The iterator tests instead make repeated
 * calls on one object: a non-empty text starts a run, and an empty one continues it with the text
 * and width kept from the start.
 */
#include "comlibrary/cWrap.h"
#include "tests/support/Comprobaciones.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Being a QString, it lets the expected texts be joined with +, which two plain literals would not
// allow.
const QString CRLF = QStringLiteral("\r\n");

struct CasoWrap {
  const char* nombre;
  // Wrapping the call in a function lets one table cover methods with different parameters.
  std::function<QString(cWrap&)> calcula;
  QString esperado;
};

class WrapCasos : public testing::TestWithParam<CasoWrap> {};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CasoWrap; failures then show the case name instead of raw bytes.
void PrintTo(const CasoWrap& c, std::ostream* os) { *os << c.nombre; }

TEST_P(WrapCasos, GivesExpectedText) {
  cWrap w;
  EXPECT_EQ(GetParam().calcula(w), GetParam().esperado);
}

// Widths count characters, and the break falls after the last separator inside the width: "aaa bbb
// ccc" at 6 looks at "aaa bb" and gives "aaa ". Justifying it from 11 to 15 shares 4 extra blanks
// between two gaps, 2 each. In PropperJust, "aaa bb" grows to 8, while "cc dddd" stays at 7
// because it ends its paragraph.
INSTANTIATE_TEST_SUITE_P(
    Casos, WrapCasos,
    testing::Values(
        CasoWrap{"LeftBreaksAfterSeparator", [](cWrap& w) { return w.PropperLeft("aaa bbb ccc", 6); }, "aaa "},
        CasoWrap{"RightGivesTextAfterBreak", [](cWrap& w) { return w.PropperRight("aaa bbb ccc", 6); }, "bbb ccc"},
        CasoWrap{"MidGivesTextAfterBreak", [](cWrap& w) { return w.PropperMid("aaa bbb ccc", 6, 99); }, "bbb ccc"},
        CasoWrap{"LeftStopsAtLineBreak", [](cWrap& w) { return w.PropperLeft("ab\r\ncd", 10); }, "ab\r\n"},
        CasoWrap{"RightStopsAtLineBreakToo", [](cWrap& w) { return w.PropperRight("ab\r\ncd", 10); }, "ab\r\n"},
        CasoWrap{"LongWordIsNeverCut", [](cWrap& w) { return w.PropperLeft("abcdefghij", 5); }, "abcdefghij"},
        CasoWrap{"ShortTextComesBackWhole", [](cWrap& w) { return w.PropperLeft("abc", 10); }, "abc"},
        CasoWrap{"EmptyTextComesBackEmpty", [](cWrap& w) { return w.PropperLeft("", 10); }, ""},
        CasoWrap{"LineBreakAtWidthIsASeparator",
                 [](cWrap& w) { return w.PropperLeft("abc\r\ndef", 4); }, "abc\r"},
        CasoWrap{"InvertedMarksAreOneCharacterEach",
                 [](cWrap& w) { return w.PropperLeft(QString::fromUtf8("¿qué?¡sí!"), 5); },
                 QString::fromUtf8("¿qué?")},
        CasoWrap{"OrdinalIsASeparator",
                 [](cWrap& w) { return w.PropperLeft(QString::fromUtf8("1ª2ºpiso"), 3); },
                 QString::fromUtf8("1ª")},
        CasoWrap{"EofVariantIsTheSame", [](cWrap& w) { return w.PropperWrapEOF("aaa bbb ccc", 6, 1); }, "bbb ccc"},
        CasoWrap{"JustifySpreadsBlanksGapByGap",
                 [](cWrap& w) { return w.Justificar("aaa bbb ccc", 15); }, "aaa   bbb   ccc"},
        CasoWrap{"JustifyWithoutSeparatorPadsAtEnd", [](cWrap& w) { return w.Justificar("abc", 6); }, "abc   "},
        CasoWrap{"JustifyCutsLongText", [](cWrap& w) { return w.Justificar("abcdefgh", 5); }, "abcde"},
        CasoWrap{"JustifyTrimsFirst", [](cWrap& w) { return w.Justificar("  ab cd  ", 6); }, "ab  cd"},
        CasoWrap{"JustifyTriesSeparatorsInOrder",
                 [](cWrap& w) { return w.Justificar("a,b c", 6); }, "a,b  c"},
        CasoWrap{"JustifyAfterPunctuationAtEnd", [](cWrap& w) { return w.Justificar("abc.", 6); }, "abc.  "},
        CasoWrap{"JustLeavesLastLineOfParagraph",
                 [](cWrap& w) { return w.PropperJust("aaa bb cc dddd\r\nx y", 8, true); },
                 "aaa   bb" + CRLF + "cc dddd" + CRLF + "x y" + CRLF},
        CasoWrap{"JustWithoutJustify",
                 [](cWrap& w) { return w.PropperJust("aaa bbb ccc", 6, false); },
                 "aaa " + CRLF + "bbb " + CRLF + "ccc" + CRLF},
        CasoWrap{"JustOfEmptyTextIsOneLineBreak", [](cWrap& w) { return w.PropperJust("", 8, true); }, CRLF},
        CasoWrap{"JustKeepsEmptyParagraph",
                 [](cWrap& w) { return w.PropperJust("a\r\n\r\nb\r\n", 8, true); },
                 "a" + CRLF + CRLF + "b" + CRLF}),
    NombreDeCaso{});

TEST(WrapSeparadores, DefaultSetHasThirtySevenInOrder) {
  cWrap w;
  const QString s = w.Separadores();
  // Stops the test here on a wrong size, so that at(6) cannot read past the end.
  ASSERT_EQ(s.size(), 37);
  EXPECT_EQ(s.left(4), QStringLiteral("\r\n\t "));
  EXPECT_EQ(s.at(6), QChar('\\'));
  EXPECT_EQ(s.right(1), QStringLiteral("\""));
  w.setSeparadores("-");
  // The first 7 characters are "ab cd-e"; the cut falls after the hyphen at index 5, keeping 6
  // characters.
  EXPECT_EQ(w.PropperLeft("ab cd-ef", 7), "ab cd-");
}

TEST(WrapIteradores, LoopReturnsLinesThenEmpty) {
  cWrap w;
  EXPECT_EQ(w.LoopPropperWrap("aaa bbb\r\nccc", 5, 0), "aaa ");
  // The width 0 passed here is ignored: the line still follows the 5 of the first call, and its CR
  // LF is dropped.
  EXPECT_EQ(w.LoopPropperWrap("", 0, 0), "bbb");
  EXPECT_EQ(w.LoopPropperWrap("", 0, 0), "ccc");
  EXPECT_EQ(w.LoopPropperWrap("", 0, 0), "");
  // Asking again past the end must not restart the text.
  EXPECT_EQ(w.LoopPropperWrap("", 0, 0), "");
  // A new text restarts it.
  EXPECT_EQ(w.LoopPropperWrap("x y", 2, 0), "x ");
}

TEST(WrapIteradores, EofMarksTheEndForEverAndDropsEveryLineBreak) {
  cWrap w;
  EXPECT_EQ(w.LoopPropperWrapEof("ab\r\ncd", 10, 0), "ab");
  EXPECT_EQ(w.LoopPropperWrapEof("", 0, 0), "cd");
  EXPECT_EQ(w.LoopPropperWrapEof("", 0, 0), cWrap::kFinDeTexto);
  EXPECT_EQ(w.LoopPropperWrapEof("", 0, 0), cWrap::kFinDeTexto);
  // A line break at the width is split: CR ends one line, LF starts the next, and neither
  // alone is a line break.
  EXPECT_EQ(w.LoopPropperWrapEof("abc\r\ndef", 4, 0), "abc\r");
  // What remains is "\ndef", which is cut right after its LF, so that character comes back as a
  // line of its own.
  EXPECT_EQ(w.LoopPropperWrapEof("", 0, 0), "\n");
  EXPECT_EQ(w.LoopPropperWrapEof("", 0, 0), "def");
}

TEST(WrapIteradores, TheTwoIteratorsKeepTheirOwnPlace) {
  cWrap w;
  EXPECT_EQ(w.LoopPropperWrap("a b c", 2, 0), "a ");
  EXPECT_EQ(w.LoopPropperWrapEof("x y z", 2, 0), "x ");
  // If the iterators shared one position, this call would continue "x y z" and return "y ".
  EXPECT_EQ(w.LoopPropperWrap("", 0, 0), "b ");
  EXPECT_EQ(w.LoopPropperWrapEof("", 0, 0), "y ");
}

TEST(WrapIteradores, RestFlagAtTheEndStillReachesEof) {
  // The break is the last character: the rest after it is empty, which must still move on.
  cWrap w;
  QString ultima;
  int llamadas = 0;
  // The limit of 5 calls turns an end that never comes into a failed check instead of an endless
  // loop. Only the first call passes the text, since passing it again would restart the run.
  for (; llamadas < 5 && ultima != cWrap::kFinDeTexto; ++llamadas)
    ultima = w.LoopPropperWrapEof(llamadas == 0 ? QStringLiteral("abc ") : QString(), 4, 1);
  EXPECT_EQ(ultima, cWrap::kFinDeTexto);
  // The count includes the call that returned the end mark, so at most one line may come before
  // it.
  EXPECT_LE(llamadas, 2);
  // The rest flag otherwise returns what follows the break.
  EXPECT_EQ(w.LoopPropperWrapEof("aaa bbb ccc", 6, 1), "bbb ccc");
}

}  // namespace
