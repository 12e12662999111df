#include "pmslink/records/CortadorRegistros.h"

#include "pmslink/records/RegistrosLink.h"

CortadorRegistros::CortadorRegistros(qsizetype limite) : limite_(qMax<qsizetype>(1, limite)) {}

QStringList CortadorRegistros::Anade(QStringView datos) {
  QStringList completos;
  for (Pieza& p : AnadePiezas(datos)) completos.append(std::move(p.cuerpo));
  return completos;
}

QList<CortadorRegistros::Pieza> CortadorRegistros::AnadePiezas(QStringView datos) {
  QList<Pieza> completos;
  qsizetype i = 0;
  const qsizetype n = datos.size();
  while (i < n) {
    if (!abierto_) {
      const qsizetype stx = datos.indexOf(QChar(STX), i);
      const qsizetype fuera = (stx < 0 ? n : stx) - i;
      // The tail of an over-long record is its own, not stray bytes.
      if (!desbordado_) descartados_ += fuera;
      if (stx < 0) break;
      desbordado_ = false;
      abierto_ = true;
      pendiente_.clear();
      i = stx + 1;
      continue;
    }
    // Inside a record: copy up to the next STX or ETX in one go.
    qsizetype fin = i;
    while (fin < n && datos[fin] != QChar(STX) && datos[fin] != QChar(ETX)) ++fin;
    const qsizetype cabe = limite_ - pendiente_.size();
    if (fin - i > cabe) {
      // Over-long: the record is what fits; the rest is dropped up to the next STX.
      pendiente_.append(datos.mid(i, cabe));
      completos.append({pendiente_, Fin::Limite});
      pendiente_.clear();
      abierto_ = false;
      desbordado_ = true;
      i += cabe;
      continue;
    }
    pendiente_.append(datos.mid(i, fin - i));
    if (fin == n) break;
    const bool etx = datos[fin] == QChar(ETX);
    completos.append({pendiente_, etx ? Fin::ETX : Fin::STX});
    pendiente_.clear();
    abierto_ = false;
    // An ETX closes the record; an STX closes it too and opens the next one.
    i = etx ? fin + 1 : fin;
  }
  return completos;
}

std::optional<QString> CortadorRegistros::Vence() {
  if (!abierto_) return std::nullopt;
  QString cuerpo = pendiente_;
  pendiente_.clear();
  abierto_ = false;
  return cuerpo;
}

qsizetype CortadorRegistros::TomaDescartados() {
  const qsizetype n = descartados_;
  descartados_ = 0;
  return n;
}

void CortadorRegistros::Reinicia() {
  pendiente_.clear();
  abierto_ = false;
  desbordado_ = false;
  descartados_ = 0;
}
