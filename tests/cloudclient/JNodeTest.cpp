/*
 * Fixes what JNode accepts, writes and refuses: a lenient reader, a compact and an indented
 * writer, access by name or index, and a bound on nesting. ErrorDe turns a thrown RtError into a
 * number, so success and failure are compared alike. Reading cases come from a table, one test per
 * row. The other tests run several calls on one node, and their order matters because even a read
 * can change the node.
 */
#include "cloudclient/JNode.h"
#include "shared/RtError.h"

#include <QDateTime>
#include <QObject>

#include <gtest/gtest.h>

#include <clocale>

namespace {

// The error number an operation raises, 0 when it does not.
template <typename F>
int ErrorDe(F&& f) {
  // Only RtError becomes a number; an exception of another type escapes and fails the test.
  try {
    f();
  } catch (const RtError& e) {
    return e.Numero;
  }
  return 0;
}

struct CasoLectura {
  const char* nombre;
  const char16_t* texto;
  const char16_t* compacto;  // the node written back; nullptr when the read fails
  int error;
};

class LecturaJNode : public ::testing::TestWithParam<CasoLectura> {};

TEST_P(LecturaJNode, ReadsAndWritesBackCompactly) {
  const CasoLectura& c = GetParam();
  JNode n;
  const int e = ErrorDe([&] { n.SetJSON(QString::fromUtf16(c.texto)); });
  EXPECT_EQ(e, c.error);
  // Rows expected to fail have no text to compare, so the node is not written back for them.
  if (c.compacto) {
    EXPECT_EQ(n.JSON(), QString::fromUtf16(c.compacto));
  }
}

// The reader drops what it cannot place instead of failing: in "[1 2 3]" it takes 1 and skips to
// the bracket, giving [1], and in "[.5, +2]" the dot and the plus are skipped, giving [5,2]. A
// repeated name keeps its first position and takes the last value. Error 5 marks malformed text
// and 6 a number too large for a double, while one too small becomes 0.
const CasoLectura kLecturas[] = {
    {"RoundTripKeepsMemberOrder", u"{\"a\":1,\"b\":[true,false,null],\"c\":\"x\"}",
     u"{\"a\":1,\"b\":[true,false,null],\"c\":\"x\"}", 0},
    {"EmptyArray", u"[]", u"[]", 0},
    {"MemberWithoutValueIsDropped", u"{\"a\":}", u"{}", 0},
    {"TrailingCommaDropped", u"[1,]", u"[1]", 0},
    {"JunkBeforeSeparatorSkipped", u"[1 2 3]", u"[1]", 0},
    {"JunkBeforeCloserSkippedInObject", u"{\"a\":1 \"b\":2}", u"{\"a\":1}", 0},
    {"StrayTextBeforeRootSkipped", u"abc[1]", u"[1]", 0},
    {"WhitespaceAfterRootAccepted", u"[1] \r\n\t\b\f", u"[1]", 0},
    {"TextAfterRootFails", u"[1] x", nullptr, 5},
    {"NumberRootFails", u"123", nullptr, 5},
    {"StringRootFails", u"\"abc\"", nullptr, 5},
    {"EmptyTextFails", u"", nullptr, 5},
    {"NumberAsName", u"{1:2}", u"{\"1\":2}", 0},
    {"EmptyNameTakesTheValueAsNameAndFails", u"{\"\":1}", nullptr, 5},
    {"DuplicateNameReplacesInPlace", u"{\"a\":1,\"b\":3,\"a\":2}", u"{\"a\":2,\"b\":3}", 0},
    {"EscapesAnyCase", u"[\"\\u00e9\\U0041\\N\"]", u"[\"\u00e9A\\n\"]", 0},
    {"UnknownEscapeGivesTheCharacter", u"[\"\\q\"]", u"[\"q\"]", 0},
    {"ShortUnicodeEscape", u"[\"\\u41x\"]", u"[\"Ax\"]", 0},
    {"EmptyUnicodeEscapeFails", u"[\"\\ux\"]", nullptr, 5},
    {"LeadingDotAndPlusAreStray", u"[.5, +2]", u"[5,2]", 0},
    {"MinusAloneIsZero", u"[-]", u"[0]", 0},
    {"LeadingNumberRule", u"[1.2.3,1-2,2e,1.5E+3]", u"[1.2,1,2,1500]", 0},
    {"HugeNumberOverflows", u"[1e400]", nullptr, 6},
    {"TinyNumberIsZero", u"[1e-400]", u"[0]", 0},
    {"UnknownLiteralFails", u"[nul]", nullptr, 5},
    {"LiteralRunStopsAtLettersPastU", u"[nullx]", u"[null]", 0},
    {"UnterminatedContainerFails", u"[1,2", nullptr, 5},
    {"UnterminatedStringFails", u"[\"ab", nullptr, 5},
    {"WrongCloserFails", u"[1}", nullptr, 5},
    {"NestedContainers", u"{\"o\":{\"p\":[1,{\"q\":\"r\"}]},\"z\":[]}", u"{\"o\":{\"p\":[1,{\"q\":\"r\"}]},\"z\":[]}", 0},
};

INSTANTIATE_TEST_SUITE_P(Casos, LecturaJNode, ::testing::ValuesIn(kLecturas),
                         [](const auto& info) { return std::string(info.param.nombre); });

TEST(EscrituraJNode, NumbersAreFifteenDigitsInTheCLocaleAndTextsEscaped) {
  // A process locale with a decimal comma must not reach the output.
  const char* anterior = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the text that the returned pointer refers
  // to.
  const std::string guardado = anterior ? anterior : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  struct Caso {
    QVariant valor;
    const char16_t* escrito;
  };
  // Fifteen significant digits turn 1.0 / 3 into 0.333333333333333, and the exponent has at least
  // two digits, as in 1E-05. A date has no written form: its member comes out as {"v":}, which the
  // reader would drop.
  const Caso casos[] = {
      {0.5, u"0.5"}, {-0.25, u"-0.25"}, {1e20, u"1E+20"}, {0.00001, u"1E-05"}, {100.0, u"100"},
      {1.0 / 3, u"0.333333333333333"}, {123456789012345678.0, u"1.23456789012346E+17"},
      {QString(QChar(0x85)), u"\"\\u0085\""}, {QStringLiteral("/"), u"\"/\""}, {QString(QChar(0xE9)), u"\"\u00e9\""},
      {QString::fromUtf16(u"\\\"\n\r\t\b\f\x1f\x7f"), u"\"\\\\\\\"\\n\\r\\t\\b\\f\\u001F\\u007F\""},
      {QVariant(), u"null"}, {true, u"true"}, {QDateTime(QDate(2026, 1, 2), QTime(3, 4)), u""},
  };
  for (const Caso& c : casos) {
    JNode n;
    n.SetValue(QStringLiteral("v"), c.valor);
    EXPECT_EQ(n.JSON(), QStringLiteral("{\"v\":") + QString::fromUtf16(c.escrito) + u'}') << c.valor.toString().toStdString();
  }
  std::setlocale(LC_NUMERIC, guardado.c_str());
}

TEST(EscrituraJNode, PrettyPrintingUsesCrLfAndTheIndentPerLevel) {
  JNode n;
  n.SetJSON(QStringLiteral("{\"a\":1,\"b\":[true,false,null],\"c\":\"x\"}"));
  // The second argument is the starting level. At 0 the members are indented once and the closing
  // brace not at all.
  EXPECT_EQ(n.JSON(QStringLiteral("  "), 0),
            "{\r\n  \"a\": 1,\r\n  \"b\": [\r\n    true,\r\n    false,\r\n    null\r\n  ],\r\n  \"c\": \"x\"\r\n}");
  JNode vacio;
  vacio.MakeObject();
  // An empty object still breaks the line when indented, and from level 1 its brace follows two
  // tabs. The compact form stays on one line.
  EXPECT_EQ(vacio.JSON(QStringLiteral("\t"), 1), "{\r\n\t\t}");
  EXPECT_EQ(vacio.JSON(), "{}");
}

TEST(ValorJNode, ReadingAndWritingShapeTheNode) {
  JNode o;
  // Reading a missing name is not free of effects: the untyped node becomes an object and gains a
  // null member, as the next two checks show.
  EXPECT_FALSE(o.Value(QStringLiteral("x")).isValid());
  EXPECT_TRUE(o.IsObject());
  EXPECT_EQ(o.JSON(), "{\"x\":null}");

  JNode a;
  // Writing to index 3 makes the untyped node an array and fills positions 0 to 2 with null, hence
  // a count of 4.
  a.SetValue(3, QStringLiteral("z"));
  EXPECT_TRUE(a.IsArray());
  EXPECT_EQ(a.Count(), 4);
  EXPECT_EQ(a.JSON(), "[null,null,null,\"z\"]");
  EXPECT_TRUE(a.Exists(3));
  EXPECT_FALSE(a.Exists(4));

  JNode e;
  e.SetValue(QStringLiteral("n"), 7);
  // The integer 7 went in and a double comes out, so callers must not rely on the numeric type
  // they stored.
  EXPECT_EQ(e.Value(QStringLiteral("n")).typeId(), QMetaType::Double);
  EXPECT_EQ(e.VarType(QStringLiteral("n")), JNode::vbDouble);
  // Asking for the type of a missing name adds it as well, which is why Keys lists it and Remove
  // succeeds afterwards.
  EXPECT_EQ(e.VarType(QStringLiteral("nuevo")), JNode::vbEmpty);
  EXPECT_EQ(e.Keys(), QStringList({"n", "nuevo"}));
  e.Remove(QStringLiteral("nuevo"));
  EXPECT_EQ(e.Count(), 1);
}

TEST(ValorJNode, NestedNodesAreSharedByReference) {
  auto hijo = JNode::Nuevo();
  hijo->SetValue(0, 1);
  JNode padre;
  padre.SetValue(QStringLiteral("a"), QVariant::fromValue(hijo));
  padre.SetValue(QStringLiteral("b"), QVariant::fromValue(hijo));
  // The child changes after both members were set, and both show the new element, so the parent
  // holds the node itself and not a copy.
  hijo->SetValue(1, 2);
  EXPECT_EQ(padre.JSON(), "{\"a\":[1,2],\"b\":[1,2]}");
  EXPECT_EQ(padre.VarType(QStringLiteral("a")), JNode::vbObject);
}

TEST(ValorJNode, MisuseFailsWithItsErrorAndChangesNothing) {
  // The same untyped node takes every failing call, and the last check proves that none of them
  // left it half converted into an object or array.
  JNode vacio;
  EXPECT_EQ(ErrorDe([&] { vacio.SetValue(-1, 1); }), 5);
  EXPECT_EQ(ErrorDe([&] { vacio.SetValue(1.5, 1); }), 5);
  EXPECT_EQ(ErrorDe([&] { vacio.JSON(); }), 5);
  EXPECT_EQ(ErrorDe([&] { vacio.Keys(); }), 5);
  EXPECT_EQ(ErrorDe([&] { vacio.Exists(0); }), 13);
  EXPECT_EQ(ErrorDe([&] { vacio.SetValue(QStringLiteral("a"), QVariant::fromValue(JNodePtr())); }), 5);
  QObject otro;
  EXPECT_EQ(ErrorDe([&] { vacio.SetValue(QStringLiteral("a"), QVariant::fromValue(&otro)); }), 5);
  EXPECT_FALSE(vacio.IsObject() || vacio.IsArray());

  JNode o;
  o.MakeObject();
  EXPECT_EQ(ErrorDe([&] { o.SetValue(1, 1); }), 5);
  EXPECT_EQ(ErrorDe([&] { o.Exists(1); }), 5);
  // Removing an absent name has its own error, 32811, unlike the 5 of an index used on an object.
  EXPECT_EQ(ErrorDe([&] { o.Remove(QStringLiteral("falta")); }), 32811);
  EXPECT_EQ(o.JSON(), "{}");

  JNode a;
  a.MakeArray();
  EXPECT_EQ(ErrorDe([&] { a.SetValue(QStringLiteral("k"), 1); }), 5);
  EXPECT_EQ(ErrorDe([&] { a.SetValue(-1, 1); }), 5);
  // Reading past the end of an array fails with 9, whereas writing past the end extends it.
  EXPECT_EQ(ErrorDe([&] { a.VarType(0); }), 9);
  EXPECT_EQ(ErrorDe([&] { a.Remove(QStringLiteral("k")); }), 5);
  EXPECT_EQ(a.JSON(), "[]");
}

// Without a bound, a few kilobytes of brackets from a peer overflow the stack; a node
// stored inside itself would write forever.
TEST(ProfundidadJNode, NestingPastTheBoundFailsWithError5) {
  const int limite = JNode::ProfundidadMaxima;
  JNode dentro;
  // The root does not count towards the bound, so limite + 1 nested arrays are accepted and one
  // more is refused.
  EXPECT_EQ(ErrorDe([&] { dentro.SetJSON(QString(limite + 1, u'[') + QString(limite + 1, u']')); }), 0);
  JNode fuera;
  EXPECT_EQ(ErrorDe([&] { fuera.SetJSON(QString(limite + 2, u'[') + QString(limite + 2, u']')); }), 5);
  JNode enorme;
  // The closing brackets are missing too, but the point is that the call returns with an error
  // instead of exhausting the stack.
  EXPECT_EQ(ErrorDe([&] { enorme.SetJSON(QString(1000000, u'[')); }), 5);

  auto ciclo = JNode::Nuevo();
  // The node now holds a shared pointer to itself, so writing it could only end at the nesting
  // bound.
  ciclo->SetValue(0, QVariant::fromValue(ciclo));
  EXPECT_EQ(ErrorDe([&] { ciclo->JSON(); }), 5);
  ciclo->MakeArray();  // breaks the cycle so the node is released
}

}  // namespace
