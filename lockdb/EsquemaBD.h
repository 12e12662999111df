#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class QSqlDatabase;

// The two engines that stand in for the lock database: an SQLite file (the "ACCESS" mode)
// and a MariaDB/MySQL server (the "MYSQL" mode).
enum class MotorBD { SQLite, MariaDB };

// The SQL sources kept in the library: the lock database's schema, the demo seed, and the
// translations database's schema and texts.
namespace FuenteSql {
inline constexpr const char* Esquema = ":/lockdb/esquema.sql";
inline constexpr const char* Demo = ":/lockdb/demo.sql";
inline constexpr const char* EsquemaIdiomas = ":/lockdb/idiomas.sql";
inline constexpr const char* TextosIdiomas = ":/lockdb/textos.sql";
}  // namespace FuenteSql

// Cuts an SQL text into statements at the semicolons outside quoted text, dropping
// comment lines and empty statements.
QStringList SentenciasSql(const QString& texto);

// The statements of a source, adapted to the engine (auto-increment key; InnoDB tables
// with utf8mb4 on MariaDB).
QStringList SentenciasFuente(const QString& recurso, MotorBD motor);

// Runs every statement of the source on the connection, in one transaction; throws
// RtError (the engine's number and text) on the first failure.
void EjecutaFuente(QSqlDatabase& bd, const QString& recurso, MotorBD motor);

// The kind of the date and time columns of the schema, by (lower-case) column name:
// 'D' for DATETIME, 'T' for TIME. SQLite keeps them as ISO text; readers use this to
// hand back the same types as MariaDB does.
const QHash<QString, char>& ColumnasFechaEsquema();
