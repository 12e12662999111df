#pragma once

#include <QChar>
#include <QLatin1String>
#include <QString>

#include <initializer_list>

// The exact, case-sensitive comparisons by which the card-issuing steps branch on slot
// texts (operation codes, device kinds) and on card class letters.
inline bool EsUnoDe(const QString& texto, std::initializer_list<const char*> valores) {
  for (const char* v : valores)
    if (texto == QLatin1String(v)) return true;
  return false;
}

// A class letter among the letters given; no letter (an empty record) is among none.
inline bool LetraEntre(QChar letra, const char* letras) {
  return !letra.isNull() && QLatin1String(letras).contains(letra);
}
