#pragma once

#include "pmslink/records/RegistrosLink.h"

#include <QString>

#include <string>

// Test notation of framed records: "<" stands for STX and ">" for ETX.
inline QString M(const std::string& texto) {
  QString s = QString::fromLatin1(texto.data(), static_cast<qsizetype>(texto.size()));
  s.replace(u'<', QChar(STX)).replace(u'>', QChar(ETX));
  return s;
}
inline QString M(const char* texto) { return M(std::string(texto)); }
