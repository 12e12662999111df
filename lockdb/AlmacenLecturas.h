#pragma once

#include "lockdb/Recordset.h"

#include <QtGlobal>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <optional>

// The reads of the site's configuration (the settings rows, the areas, floors and lifts)
// that every card operation repeats, kept by the database object, and what drops them: a
// write to a table a read names (any write when either statement's tables cannot be
// told), a rollback, a reopen, and a new request after another connection changed the
// database. It holds rows only: the database object reads them and tells it what happens.
class AlmacenLecturas final {
 public:
  // A settings table as one request read it: only that request's own writes through
  // EscribeAjuste change it; any other write to the table drops it.
  struct AjustesPeticion {
    quint64 peticion = 0;
    Recordset filas;
    std::optional<Recordset> fila;  // row codigo = 1, taken from filas at its first use
  };

  // The rows kept for the statement with these values, or nullptr.
  const Recordset* Busca(const QString& sql, const QVariantList& parametros = {}) const;
  // Keeps the rows the statement read with these values; they go with a write to a table
  // it reads.
  const Recordset& Guarda(const QString& sql, const QVariantList& parametros, Recordset filas);
  // Keeps rows taken from other reads (the settings row from its table's rows) under a
  // statement of no values that would read them; they go with a write to any of tablas
  // (lower case; none: with any write).
  const Recordset& GuardaDerivada(const QString& clave, Recordset filas, QStringList tablas);

  // The copy of a settings table (by its name as asked) that this request read, or nullptr.
  AjustesPeticion* AjustesDe(const QString& tabla, quint64 peticion);
  AjustesPeticion& GuardaAjustes(const QString& tabla, quint64 peticion, Recordset filas);
  void OlvidaAjustes(const QString& tabla);
  // The request's own write of a column of the table's row codigo = 1, run by escribe: the
  // request's copy is set aside while it runs (the write would drop it) and comes back
  // holding the value as the engine stores it (guardado). Returns what escribe returns.
  int EscribeAjuste(const QString& tabla, quint64 peticion, const QString& columna, const QVariant& guardado,
                    const std::function<int()>& escribe);

  // A statement that changes data is about to run: what it may change goes.
  void Escritura(const QString& sql);
  // The kept reads go; the requests' settings tables stay.
  void OlvidaLecturas();
  // A rollback: the kept reads and the settings tables go, as they may hold what was undone.
  void Deshecho();
  // The database opened again or closed: everything goes, the data version too.
  void Reinicia();
  // At the start of each request: everything stays while the database's data version is
  // known and the one of the last start (no other connection committed a change since),
  // and the settings tables then belong to this request too; otherwise everything goes.
  void Renueva(std::optional<qint64> version, quint64 peticion);

 private:
  struct Conservada {
    Recordset filas;
    QStringList tablas;  // the tables its statement reads; empty when they cannot be told
  };
  // Node-based, so that a kept read stays where callers point while others are added.
  std::map<QString, Conservada> conservadas_;
  // The settings tables as the requests read them, by the table name as asked.
  std::map<QString, AjustesPeticion> ajustes_;
  // The data version when the kept reads were last known to be current.
  std::optional<qint64> version_;
  // The table each statement that changed data writes ("" when it cannot be told).
  QHash<QString, QString> tablasEscritas_;
};

// The rows of a settings table whose codigo is 1; raises when the table has no codigo.
Recordset FilaUno(const QString& tabla, Recordset todas);
