#pragma once

#include <QString>

// Whether this process can write where the program must write: its own folder, the lock
// database file and the folder where SQLite makes the database's journal. The permission
// bits do not stop root, so the kernel is asked (it also answers for read-only mounts and
// immutable files) or a real file is made.

// Why no new file can be made in the folder ("" when one can): a file is created there
// and removed again.
QString FalloEscrituraCarpeta(const QString& carpeta);

// Why the existing file cannot be opened for writing ("" when it can). The file itself is
// not opened: closing a second descriptor of a database file would drop the locks that
// SQLite holds on it in this process.
QString FalloEscrituraFichero(const QString& fichero);
