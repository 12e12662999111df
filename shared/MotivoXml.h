#pragma once

#include <QByteArray>
#include <QString>

#include <tinyxml2.h>

// Why bytes did not parse as XML, in words for whoever mends the file, to follow its path:
// "empty, no XML in it", or "not well-formed XML at line 3: ..." naming what is wrong there
// (an attribute without quotes, an element closed by another's end tag, a comment left
// open). Empty when the document holds no error.
QString MotivoErrorXml(const tinyxml2::XMLDocument& documento, const QByteArray& contenido);
