/*
 * Rows live in two maps: plain reads under a key made of the statement and its values, and
 * settings tables under their name, stamped with the number of the request that read them.
 * Escritura works out from the SQL which entries a change makes stale, and Renueva decides at the
 * start of a request, by comparing data versions, whether both maps survive. References handed out
 * last until their entry is dropped.
 */
#include "lockdb/AlmacenLecturas.h"

#include "lockdb/TextoSentencia.h"
#include "shared/RtError.h"

#include <utility>
#include <vector>

namespace {

// A program writes with a few statements, again and again: enough for all of them.
constexpr int kMaximoEscrituras = 200;

// A statement with its values. A Null (a null text too, which binds as one) is marked apart
// from an empty text: in SQL they select different rows.
QString Clave(const QString& sql, const QVariantList& parametros) {
  QString clave = sql;
  for (const QVariant& p : parametros) {
    const QString texto = p.toString();
    // The type id closes each value, so the number 1 and the text "1" get different keys although
    // both read as the same text.
    clave += QChar(0x1F) + (p.isNull() || texto.isNull() ? QString(QChar(0x1D)) : texto) + QChar(0x1E) +
             QString::number(p.typeId());
  }
  return clave;
}

bool EsFilaUno(const Recordset& rs) {
  const QVariant codigo = rs.Campo(QStringLiteral("codigo"));
  return !codigo.isNull() && codigo.toLongLong() == 1;
}

}  // namespace

const Recordset* AlmacenLecturas::Busca(const QString& sql, const QVariantList& parametros) const {
  const auto it = conservadas_.find(Clave(sql, parametros));
  return it == conservadas_.end() ? nullptr : &it->second.filas;
}

const Recordset& AlmacenLecturas::Guarda(const QString& sql, const QVariantList& parametros, Recordset filas) {
  return conservadas_.insert_or_assign(Clave(sql, parametros), Conservada{std::move(filas), TablasLeidas(sql)})
      .first->second.filas;
}

const Recordset& AlmacenLecturas::GuardaDerivada(const QString& clave, Recordset filas, QStringList tablas) {
  // With no values the key is the bare statement text, so a later Busca for it finds these rows as
  // if it had been run.
  return conservadas_.insert_or_assign(Clave(clave, {}), Conservada{std::move(filas), std::move(tablas)})
      .first->second.filas;
}

AlmacenLecturas::AjustesPeticion* AlmacenLecturas::AjustesDe(const QString& tabla, quint64 peticion) {
  const auto it = ajustes_.find(tabla);
  return it == ajustes_.end() || it->second.peticion != peticion ? nullptr : &it->second;
}

AlmacenLecturas::AjustesPeticion& AlmacenLecturas::GuardaAjustes(const QString& tabla, quint64 peticion,
                                                                 Recordset filas) {
  return ajustes_.insert_or_assign(tabla, AjustesPeticion{peticion, std::move(filas), std::nullopt}).first->second;
}

void AlmacenLecturas::OlvidaAjustes(const QString& tabla) { ajustes_.erase(tabla); }

int AlmacenLecturas::EscribeAjuste(const QString& tabla, quint64 peticion, const QString& columna,
                                   const QVariant& guardado, const std::function<int()>& escribe) {
  // Taking the node out keeps it beyond the reach of Escritura while escribe runs. If escribe
  // throws, the node dies with this call and AjustesDe finds no copy.
  auto copia = ajustes_.extract(tabla);
  const int filas = escribe();
  if (copia.empty() || copia.mapped().peticion != peticion) return filas;
  const auto cambia = [&](Recordset& rs, bool todas) {
    if (rs.Vacio()) return;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
      // The full table may hold other rows, which must keep their values; fila was already reduced
      // to codigo 1.
      if (todas && !EsFilaUno(rs)) continue;
      rs.FijaCampo(columna, guardado);
    }
    rs.MoveFirst();
  };
  cambia(copia.mapped().filas, true);
  if (copia.mapped().fila) cambia(*copia.mapped().fila, false);
  ajustes_.insert(std::move(copia));
  return filas;
}

void AlmacenLecturas::Escritura(const QString& sql) {
  // Each statement is looked at once.
  auto conocida = tablasEscritas_.constFind(sql);
  if (conocida == tablasEscritas_.constEnd()) {
    if (tablasEscritas_.size() >= kMaximoEscrituras) tablasEscritas_.clear();
    conocida = tablasEscritas_.insert(sql, TablaEscrita(sql));
  }
  const QString escrita = conocida.value();
  // Names are kept as asked, so " CFG " is trimmed and lowered to match cfg. When the written
  // table is unknown, this map is emptied too.
  std::erase_if(ajustes_, [&](const auto& par) { return escrita.isEmpty() || par.first.trimmed().toLower() == escrita; });
  if (escrita.isEmpty()) {
    conservadas_.clear();
    return;
  }
  std::erase_if(conservadas_, [&](const auto& par) {
    return par.second.tablas.isEmpty() || par.second.tablas.contains(escrita);
  });
}

void AlmacenLecturas::OlvidaLecturas() { conservadas_.clear(); }

void AlmacenLecturas::Deshecho() {
  conservadas_.clear();
  ajustes_.clear();
}

void AlmacenLecturas::Reinicia() {
  Deshecho();
  version_.reset();
}

void AlmacenLecturas::Renueva(std::optional<qint64> version, quint64 peticion) {
  // An unknown version never matches, not even a stored unknown one: 7 then 7 keeps the rows,
  // while 7 then 8, or two unknowns in a row, drops them.
  if (version && version == version_) {
    for (auto& [tabla, ajustes] : ajustes_) ajustes.peticion = peticion;
    return;
  }
  Deshecho();
  version_ = version;
}

Recordset FilaUno(const QString& tabla, Recordset todas) {
  QStringList nombres;
  for (int i = 0; i < todas.NumeroCampos(); ++i) nombres << todas.NombreCampo(i);
  std::vector<QVariantList> filas;
  // Tested before the loop, so that a table without rows fails too when it lacks codigo.
  if (!todas.TieneCampo(QStringLiteral("codigo")))
    throw RtError(ErroresBD::ElementoNoEncontrado, QStringLiteral("The table ") + tabla + QStringLiteral(" has no column codigo"),
                  QStringLiteral("ZR_DB.FilaAjustes"));
  for (todas.MoveFirst(); !todas.Eof(); todas.MoveNext()) {
    if (!EsFilaUno(todas)) continue;
    QVariantList fila;
    for (int i = 0; i < todas.NumeroCampos(); ++i) fila << todas.Campo(i);
    filas.push_back(std::move(fila));
  }
  // Without a row of codigo 1 the result is empty but keeps the column names.
  return Recordset(std::move(nombres), std::move(filas));
}
