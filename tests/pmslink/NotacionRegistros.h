#pragma once

#include "pmslink/records/RegistrosLink.h"

#include <QString>

// Test notation of framed records: "<" stands for STX and ">" for ETX.
inline QString M(const char* texto) {
  QString s = QString::fromLatin1(texto);
  s.replace(u'<', QChar(STX)).replace(u'>', QChar(ETX));
  return s;
}
