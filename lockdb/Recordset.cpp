#include "lockdb/Recordset.h"

#include "shared/RtError.h"

namespace {

RtError SinRegistro() {
  return RtError(ErroresBD::SinRegistroActual, QStringLiteral("No current record."), QStringLiteral("Recordset"));
}

}  // namespace

Recordset::Recordset(QStringList nombres, std::vector<QVariantList> filas)
    : nombres_(std::move(nombres)), filas_(std::move(filas)) {}

void Recordset::MoveFirst() {
  if (filas_.empty()) throw SinRegistro();
  pos_ = 0;
}

void Recordset::MoveLast() {
  if (filas_.empty()) throw SinRegistro();
  pos_ = static_cast<int>(filas_.size()) - 1;
}

void Recordset::MoveNext() {
  if (Eof()) throw SinRegistro();
  ++pos_;
}

void Recordset::MovePrevious() {
  if (Bof()) throw SinRegistro();
  --pos_;
}

const QVariantList& Recordset::FilaActual() const {
  if (Bof() || Eof()) throw SinRegistro();
  return filas_[static_cast<size_t>(pos_)];
}

bool Recordset::TieneCampo(const QString& nombre) const {
  return nombres_.contains(nombre, Qt::CaseInsensitive);
}

QVariant Recordset::Campo(const QString& nombre) const {
  for (int i = 0; i < nombres_.size(); ++i) {
    if (nombres_.at(i).compare(nombre, Qt::CaseInsensitive) == 0) return FilaActual().at(i);
  }
  throw RtError(ErroresBD::ElementoNoEncontrado, QStringLiteral("Item not found in this collection: ") + nombre,
                QStringLiteral("Recordset"));
}

QVariant Recordset::Campo(int indice) const {
  const QVariantList& fila = FilaActual();
  if (indice < 0 || indice >= fila.size())
    throw RtError(ErroresBD::ElementoNoEncontrado, QStringLiteral("Item not found in this collection."),
                  QStringLiteral("Recordset"));
  return fila.at(indice);
}

QString Recordset::NombreCampo(int indice) const {
  if (indice < 0 || indice >= nombres_.size())
    throw RtError(ErroresBD::ElementoNoEncontrado, QStringLiteral("Item not found in this collection."),
                  QStringLiteral("Recordset"));
  return nombres_.at(indice);
}

void Recordset::Close() {
  filas_.clear();
  nombres_.clear();
  pos_ = 0;
}
