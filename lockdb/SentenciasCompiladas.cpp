/*
 * Adds one to a per-apartment counter for each statement text about to be compiled, before the
 * engine answers, so a statement that fails counts too.
 */
#include "lockdb/SentenciasCompiladas.h"

#include "shared/Apartamento.h"

#include <QSqlDriver>

namespace {

struct Compilaciones {
  quint64 cuenta = 0;
};

void Anota() { ++DeApartamento<Compilaciones>().cuenta; }

}  // namespace

quint64 SentenciasCompiladas() { return DeApartamento<Compilaciones>().cuenta; }

bool PreparaSentencia(QSqlQuery& q, const QString& sql) {
  Anota();
  return q.prepare(sql);
}

bool CorreTextoSentencia(QSqlQuery& q, const QString& sql) {
  const QSqlDriver* driver = q.driver();
  // A query without a driver is run uncounted.
  if (driver && driver->dbmsType() == QSqlDriver::SQLite) Anota();
  return q.exec(sql);
}
