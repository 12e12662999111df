/*
 * Checks the sentence that MotivoErrorXml makes from a failed tinyxml2 parse. A row is parsed
 * first, and the failed document is then handed over together with the bytes it came from, so both
 * must belong to the same text.
 */
#include "shared/MotivoXml.h"

#include <gtest/gtest.h>

namespace {

// A settings file that does not parse is refused in words: the line, and what is wrong there.
TEST(MotivoXml, AFileThatDoesNotParseIsSaidInWordsWithItsLine) {
  const struct {
    const char* nombre;
    const char* contenido;
    const char* motivo;
  } filas[] = {
      {"empty", "", "empty, no XML in it"},
      {"blanks only", " \n ", "empty, no XML in it"},
      {"an attribute without quotes", "<Kestrel>\n<NivDbg Scr=9/>\n</Kestrel>",
       "not well-formed XML at line 2: an attribute of the element NivDbg is not well formed: each is written "
       "once, as name=\"value\""},
      {"an attribute twice", "<Kestrel>\n<a b=\"1\" b=\"2\"/></Kestrel>",
       "not well-formed XML at line 2: an attribute of the element a is not well formed: each is written once, as "
       "name=\"value\""},
      {"a tag left open", "<Kestrel>\n<NivDbg Scr=\"9\"\n</Kestrel>",
       "not well-formed XML at line 2: a tag of an element is not well formed or not closed by \">\""},
      {"an element closed by another's end tag", "<Kestrel>\n<PrtSrv port=\"5070\">\n</Kestrel>\n",
       "not well-formed XML at line 2: the element PrtSrv begun here is closed by the end tag of another"},
      {"a comment left open", "<Kestrel>\n<!-- x\n</Kestrel>",
       "not well-formed XML at line 2: a comment is not closed by \"-->\""},
      {"cut short", "<Kestrel>\n<PrtSrv port=\"5070\"/>\n",
       "not well-formed XML at line 2: the element of line 1 is not closed by the end of the file"},
  };
  for (const auto& f : filas) {
    SCOPED_TRACE(f.nombre);
    tinyxml2::XMLDocument documento;
    const QByteArray contenido(f.contenido);
    // The function explains an error, so a row that parsed would leave nothing to check; ASSERT
    // stops there.
    ASSERT_NE(documento.Parse(contenido.constData(), static_cast<size_t>(contenido.size())), tinyxml2::XML_SUCCESS);
    const QString motivo = MotivoErrorXml(documento, contenido);
    EXPECT_EQ(motivo, QString::fromUtf8(f.motivo));
    // The library's own error names must not reach the reader of the message.
    EXPECT_FALSE(motivo.contains(u"XML_ERROR")) << motivo.toStdString();
  }
}

}  // namespace
