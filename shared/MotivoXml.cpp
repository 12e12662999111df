/*
 * Turns the error state of a parsed tinyxml2 document into one English sentence. The error code
 * picks the wording, the document gives the line, and the element's name is cut out of the
 * library's own error text when it holds one. The raw bytes serve only to count lines when an
 * element is left open to the end.
 */
#include "shared/MotivoXml.h"

#include <QRegularExpression>

namespace {

// The element tinyxml2 was reading, as its own error text names it ("... name=NivDbg").
QString ElementoDelError(const tinyxml2::XMLDocument& documento) {
  // The name runs up to the first white space, so "name=NivDbg" yields "NivDbg". Without a match
  // the result is empty and the caller says "an element" instead.
  static const QRegularExpression kNombre(QStringLiteral("name=(\\S+)"));
  const QRegularExpressionMatch m = kNombre.match(QString::fromUtf8(documento.ErrorStr()));
  return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

QString MotivoErrorXml(const tinyxml2::XMLDocument& documento, const QByteArray& contenido) {
  using namespace tinyxml2;
  if (!documento.Error()) return QString();
  if (documento.ErrorID() == XML_ERROR_EMPTY_DOCUMENT) return QStringLiteral("empty, no XML in it");
  const int linea = documento.ErrorLineNum();
  const QString elemento = ElementoDelError(documento);
  const QString delElemento =
      elemento.isEmpty() ? QStringLiteral("an element") : QStringLiteral("the element ") + elemento;
  QString que;
  switch (documento.ErrorID()) {
    case XML_ERROR_PARSING: {
      // tinyxml2 names the line where the unclosed element began; the file stops at its last line.
      const qsizetype ultima = contenido.count('\n') + (contenido.endsWith('\n') ? 0 : 1);
      return QStringLiteral(
                 "not well-formed XML at line %1: the element of line %2 is not closed by the end of the file")
          .arg(ultima)
          .arg(linea);
    }
    case XML_ERROR_PARSING_ELEMENT:
      que = QStringLiteral("a tag of %1 is not well formed or not closed by \">\"").arg(delElemento);
      break;
    case XML_ERROR_PARSING_ATTRIBUTE:
      que = QStringLiteral("an attribute of %1 is not well formed: each is written once, as name=\"value\"")
                .arg(delElemento);
      break;
    case XML_ERROR_MISMATCHED_ELEMENT:
      que = QStringLiteral("%1 begun here is closed by the end tag of another").arg(delElemento);
      break;
    case XML_ERROR_PARSING_TEXT:
      que = QStringLiteral("text that is not well formed");
      break;
    case XML_ERROR_PARSING_CDATA:
      que = QStringLiteral("a CDATA section is not closed by \"]]>\"");
      break;
    case XML_ERROR_PARSING_COMMENT:
      que = QStringLiteral("a comment is not closed by \"-->\"");
      break;
    case XML_ERROR_PARSING_DECLARATION:
      que = QStringLiteral("the declaration is not closed by \"?>\"");
      break;
    case XML_ERROR_PARSING_UNKNOWN:
      que = QStringLiteral("a \"<!\" construct is not closed by \">\"");
      break;
    // Other codes get the line alone, with no reason after it.
    default:
      return QStringLiteral("not well-formed XML at line %1").arg(linea);
  }
  // The reason goes in last, so a "%" and digit inside an element's name is not taken for a place
  // marker.
  return QStringLiteral("not well-formed XML at line %1: %2").arg(linea).arg(que);
}
