#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// The rows of one query, read whole when the query runs, with a current-row cursor in the
// manner of the database engine's result sets: beginning- and end-of-file flags, moves,
// an exact row count and field values by name or position. Values come back with the same
// types on both engines: Null as a null QVariant, whole numbers as qlonglong, text as
// QString, DATETIME columns as QDateTime and TIME columns as QTime.
class Recordset final {
 public:
  Recordset() = default;
  Recordset(QStringList nombres, std::vector<QVariantList> filas);

  bool Bof() const { return filas_.empty() || pos_ < 0; }
  bool Eof() const { return filas_.empty() || pos_ >= static_cast<int>(filas_.size()); }
  bool Vacio() const { return filas_.empty(); }
  int RecordCount() const { return static_cast<int>(filas_.size()); }

  void MoveFirst();
  // Moving to the last row of an empty set is an error (3021, no current record).
  void MoveLast();
  void MoveNext();
  void MovePrevious();

  // The value of a field of the current row; an unknown name raises 3265 (item not found
  // in this collection), no current row 3021.
  QVariant Campo(const QString& nombre) const;
  QVariant Campo(int indice) const;
  bool TieneCampo(const QString& nombre) const;
  int NumeroCampos() const { return static_cast<int>(nombres_.size()); }
  QString NombreCampo(int indice) const;

  void Close();

 private:
  const QVariantList& FilaActual() const;

  QStringList nombres_;
  std::vector<QVariantList> filas_;
  int pos_ = 0;
};

// Error numbers of the lock database that the callers test for.
namespace ErroresBD {
constexpr int SinRegistroActual = 3021;     // "No current record."
constexpr int ElementoNoEncontrado = 3265;  // "Item not found in this collection."
constexpr int LlamadaFallida = 3146;        // "ODBC--call failed.": no connection to the server
constexpr int TablaNoEncontrada = 3078;     // "Cannot find the input table or query."
constexpr int Reservado = 3000;             // an engine failure that carries no number of its own
constexpr int ProgramaExterno = 3001;       // the SQL script client failed, timed out or could not start
}  // namespace ErroresBD
