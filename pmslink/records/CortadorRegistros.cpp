#include "pmslink/records/CortadorRegistros.h"

#include "pmslink/records/RegistrosLink.h"

CortadorRegistros::CortadorRegistros(qsizetype limite) : limite_(qMax<qsizetype>(1, limite)) {}

QStringList CortadorRegistros::Anade(QStringView datos) {
  QStringList completos;
  qsizetype i = 0;
  const qsizetype n = datos.size();
  while (i < n) {
    if (!abierto_) {
      const qsizetype stx = datos.indexOf(QChar(STX), i);
      if (stx < 0) break;
      abierto_ = true;
      pendiente_.clear();
      i = stx + 1;
      continue;
    }
    // Inside a record: copy up to the next STX or ETX in one go.
    qsizetype fin = i;
    while (fin < n && datos[fin] != QChar(STX) && datos[fin] != QChar(ETX)) ++fin;
    const qsizetype cabe = limite_ - pendiente_.size();
    if (fin - i >= cabe) {
      // Over-long: the record is what fits; the rest waits for the next STX.
      pendiente_.append(datos.mid(i, cabe));
      completos.append(pendiente_);
      pendiente_.clear();
      abierto_ = false;
      i += cabe;
      continue;
    }
    pendiente_.append(datos.mid(i, fin - i));
    if (fin == n) break;
    completos.append(pendiente_);
    pendiente_.clear();
    abierto_ = false;
    // An ETX closes the record; an STX closes it too and opens the next one.
    i = datos[fin] == QChar(ETX) ? fin + 1 : fin;
  }
  return completos;
}

std::optional<QString> CortadorRegistros::Vence() {
  if (!abierto_) return std::nullopt;
  QString cuerpo = pendiente_;
  Reinicia();
  return cuerpo;
}

void CortadorRegistros::Reinicia() {
  pendiente_.clear();
  abierto_ = false;
}
