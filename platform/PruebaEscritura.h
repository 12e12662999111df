#pragma once

#include <QString>

// Whether this process can write where the program must write: its own folder, the lock
// database file and the folder where SQLite makes the database's journal. The permission
// bits do not stop root, so the kernel is asked, for this process's own rights: it also
// answers for read-only mounts and immutable files. Nothing is made or opened, so a start
// that then fails leaves the folder as it was, its time included.

// Why no new file can be made in the folder ("" when one can).
QString FalloEscrituraCarpeta(const QString& carpeta);

// Why the existing file cannot be opened for writing ("" when it can). The file itself is
// not opened: closing a second descriptor of a database file would drop the locks that
// SQLite holds on it in this process.
QString FalloEscrituraFichero(const QString& fichero);
