/*
 * Parses the text and walks its nodes depth first, siblings in a loop and children by recursion,
 * appending to one shared string; text nodes and declarations add no line.
 */
#include "tests/encoderservice/ArbolXml.h"

#include <tinyxml2.h>

namespace {

void Nodo(const tinyxml2::XMLNode* n, int nivel, QString& r) {
  for (; n; n = n->NextSibling()) {
    const QString sangria(nivel, u' ');
    if (const tinyxml2::XMLComment* c = n->ToComment()) {
      r += sangria + QStringLiteral("<!--") + QString::fromUtf8(c->Value()) + QStringLiteral("-->\n");
    } else if (const tinyxml2::XMLElement* e = n->ToElement()) {
      r += sangria + QString::fromUtf8(e->Name());
      for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next())
        r += u' ' + QString::fromUtf8(a->Name()) + u'=' + QString::fromUtf8(a->Value());
      r += u'\n';
      // Without children this passes null and the loop ends at once.
      Nodo(e->FirstChild(), nivel + 1, r);
    }
  }
}

}  // namespace

QString ArbolXml(const QString& xml) {
  tinyxml2::XMLDocument d;
  // Unparsable text comes back whole, so a failed comparison shows it.
  if (d.Parse(xml.toUtf8().constData()) != tinyxml2::XML_SUCCESS) return QStringLiteral("(not XML) ") + xml;
  QString r;
  Nodo(d.FirstChild(), 0, r);
  return r;
}
