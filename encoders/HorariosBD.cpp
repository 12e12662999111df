// Table horarios read for the schedule builders.
#include "encoders/Horarios.h"
#include "lockdb/AbreBD.h"
#include "lockdb/Recordset.h"
#include "lockdb/ZR_DB.h"
#include "shared/RtError.h"

namespace {
const QString Columnas = QStringLiteral(
    "SELECT codigo, diassemana, horaini1, horafin1, horaini2, horafin2, horaini3, horafin3, horaini4, horafin4 "
    "FROM horarios");

std::unique_ptr<Recordset> Consulta(const QString& sql, const QVariantList& parametros, const QString& origen) {
  ZR_DB& bd = BaseDatosActual();
  auto filas = bd.OpenRecordset(sql, parametros);
  if (!filas) throw RtError(bd.UltimoErrorNumber(), bd.UltimoErrorDescription(), origen);
  return filas;
}

// A Null stays a missing time for the builders to refuse; a value that is no date-time is
// a type mismatch at once.
QDateTime Hora(const QVariant& valor) {
  if (valor.isNull()) return {};
  const QDateTime hora = valor.toDateTime();
  if (!hora.isValid()) throw ErrorEstandar(Errores::TiposNoCoinciden, QStringLiteral("Genera_CadenaHorarios"));
  return hora;
}

FilaHorario Fila(const Recordset& rs) {
  FilaHorario f;
  bool ok = false;
  f.Codigo = rs.Campo(0).toInt(&ok);
  if (!ok) throw ErrorEstandar(Errores::TiposNoCoinciden, QStringLiteral("Genera_CadenaHorarios"));
  f.DiasSemana = rs.Campo(1).toString();
  for (int i = 0; i < 4; ++i) {
    f.HoraIni[static_cast<size_t>(i)] = Hora(rs.Campo(2 + 2 * i));
    f.HoraFin[static_cast<size_t>(i)] = Hora(rs.Campo(3 + 2 * i));
  }
  return f;
}
}  // namespace

QStringList Genera_CadenaHorarios() {
  auto rs = Consulta(Columnas, {}, QStringLiteral("Genera_CadenaHorarios"));
  std::vector<FilaHorario> filas;
  // Rows after the 24th are never used.
  for (; !rs->Eof() && filas.size() < 24; rs->MoveNext()) filas.push_back(Fila(*rs));
  return RegistrosHorarios(filas);
}

QString HorarioACadena(int codigo) {
  auto rs = Consulta(Columnas + QStringLiteral(" WHERE codigo = ?"), {codigo}, QStringLiteral("HorarioACadena"));
  if (rs->Eof()) return {};
  return HorarioCorto(Fila(*rs));
}
