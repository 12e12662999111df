/*
 * Moves a cursor over rows already held in memory and finds field values by name or position. The
 * cursor pos_ runs from -1 (before the first row) to the row count (after the last), and both ends
 * are legal resting places where reading a field raises 3021. Access by name goes through Indice,
 * which changes from a plain search to a hash once a wide row is searched often.
 */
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
  // Stepping off the last row is allowed and sets end-of-file; only a further step fails. From
  // before the first row, this moves to row 0.
  if (Eof()) throw SinRegistro();
  ++pos_;
}

void Recordset::MovePrevious() {
  if (Bof()) throw SinRegistro();
  --pos_;
}

const QVariantList& Recordset::FilaActual() const {
  // Must come before the cast below, which would turn a pos_ of -1 into a huge index.
  if (Bof() || Eof()) throw SinRegistro();
  return filas_[static_cast<size_t>(pos_)];
}

int Recordset::Indice(const QString& nombre) const {
  // A row read for a field or two is searched in place; one searched again and again (the
  // settings row of a request) gets its index.
  constexpr int kCamposSinIndice = 16;
  constexpr int kBusquedasSinIndice = 8;
  // Sets of up to 16 names are not counted and keep the linear search. With 17 or more, the first
  // 8 searches are linear and the ninth builds the index.
  if (!indice_ && (nombres_.size() <= kCamposSinIndice || ++busquedas_ <= kBusquedasSinIndice)) {
    for (int i = 0; i < nombres_.size(); ++i) {
      if (nombres_.at(i).compare(nombre, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
  }
  if (!indice_) {
    auto indice = std::make_shared<QHash<NombreSinCaso, int>>();
    // Filled from the last name back: of two names that differ only in case, the first
    // wins, as in the search above.
    for (int i = static_cast<int>(nombres_.size()) - 1; i >= 0; --i) indice->insert(NombreSinCaso{nombres_.at(i)}, i);
    indice_ = std::move(indice);
  }
  return indice_->value(NombreSinCaso{nombre}, -1);
}

size_t qHash(const Recordset::NombreSinCaso& nombre, size_t semilla) {
  size_t h = semilla;
  // Folding the case makes "Codigo" and "CODIGO" hash alike, as keys that differ only in case must
  // for the index to find them.
  for (const QChar c : nombre.texto) h = h * 31 + c.toCaseFolded().unicode();
  return h;
}

bool Recordset::TieneCampo(const QString& nombre) const { return Indice(nombre) >= 0; }

QVariant Recordset::Campo(const QString& nombre) const {
  // The name is looked up before the row, so an unknown name raises 3265 even on an empty set;
  // access by position checks the row first and raises 3021.
  const int i = Indice(nombre);
  if (i >= 0) return FilaActual().at(i);
  throw RtError(ErroresBD::ElementoNoEncontrado, QStringLiteral("Item not found in this collection: ") + nombre,
                QStringLiteral("Recordset"));
}

void Recordset::FijaCampo(const QString& nombre, const QVariant& valor) {
  // Called only for its check that there is a current row. The new value goes into the rows in
  // memory; no statement is sent to the database.
  FilaActual();
  const int i = Indice(nombre);
  if (i < 0)
    throw RtError(ErroresBD::ElementoNoEncontrado, QStringLiteral("Item not found in this collection: ") + nombre,
                  QStringLiteral("Recordset"));
  filas_[static_cast<size_t>(pos_)][i] = valor;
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
  // The index maps the names just cleared to positions, so it has to go with them.
  indice_.reset();
  pos_ = 0;
}
