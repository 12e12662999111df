#pragma once

#include <QString>

// The demo site: a small hotel to try the interface program on and to test against.

// Where the demo's lock database lives: the SQLite file hotel.mdb of the site (the
// default), or a database of a MariaDB server (created afresh, dropping an older one).
struct BaseDemoMySQL {
  QString servidor;  // empty: the SQLite file
  QString puerto;
  QString usuario;
  QString password;
  QString base = QStringLiteral("habitalis_demo");
};

// Writes into the folder (created when missing; older demo files are replaced): cfg.xml
// (file mode with DBpath ".", the program folder, so that the site still works when moved;
// or MySQL mode for a server; Encoder1 the encoder type given: 16, the in-memory card
// image, by default, or 17 for an ACR122 reader on the machine's PC/SC), hotel.mdb (schema
// and seed; also written in MySQL mode, unused) and LANG.GLF (the interface texts in
// English and Spanish). Raises RtError on failure, also for another encoder type.
void CreaSitioDemo(const QString& carpeta, const BaseDemoMySQL& mysql = BaseDemoMySQL(), int tipoGrabador = 16);

// The lock database of the demo alone: the schema and the seed in an SQLite file, or in a
// MariaDB database. Raises RtError on failure.
void CreaBaseDemoSQLite(const QString& fichero);
void CreaBaseDemoMySQL(const BaseDemoMySQL& mysql);
// The translations database alone.
void CreaIdiomasDemo(const QString& fichero);
