#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// Readable Qt texts in GoogleTest failure messages (found by argument-dependent lookup).
inline void PrintTo(const QString& texto, std::ostream* os) {
  QString visible = texto;
  visible.replace(QChar(2), QStringLiteral("<STX>")).replace(QChar(3), QStringLiteral("<ETX>"));
  *os << '"' << visible.toStdString() << '"';
}

inline void PrintTo(const QStringList& lista, std::ostream* os) {
  *os << '{';
  for (qsizetype i = 0; i < lista.size(); ++i) {
    if (i > 0) *os << ", ";
    PrintTo(lista[i], os);
  }
  *os << '}';
}
