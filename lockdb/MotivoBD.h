#pragma once

#include <QString>

class QSqlError;

// A database engine's error in words that a message naming the database can carry.

// What the engine said, in its own words. Qt's driver adds what it was doing ("Unable to
// execute statement", "Error opening database") after the engine's reason: that is left
// out wherever the engine gave one.
QString TextoErrorBD(const QSqlError& error);

// The reason for a failed open or first read of a database, after the place's name: the
// SQLite faults by name (not a database, damaged), a server that does not answer as a
// refused connection; else the engine's text.
QString MotivoErrorBD(bool mysql, int numero, const QString& texto);

// Whether the MariaDB server refused the account or its database (a wrong user, password or
// database name, or grants that do not reach it): a new try fails the same way until a
// person mends the settings or the server's accounts.
bool CuentaRechazadaMySQL(int numero);

// Why the path is no file a database could be read from ("a folder, not a file"), or ""
// when it is a file or nothing is there.
QString NoEsFichero(const QString& ruta);

// Why the file cannot be opened for reading, in words ("cannot be read (Permission
// denied)"), or "" when it can: SQLite itself says only "unable to open database file".
QString NoLegible(const QString& ruta);
