#pragma once

#include <QMap>
#include <QString>

// Every file and folder under a folder (the folder too), by its path, with what would show
// a change: a file's bytes (for a file of more than a megabyte, its inode and status-change
// time, which any write to it sets), and the mode and modification time (to the
// nanosecond) of both.
// Folders count by their mode and time only when asked: moving a file in and back out
// changes its folder's time. A pipe or socket is never read (a pipe left open would hold
// the test); its type stands in for its bytes.
QMap<QString, QString> HuellasCarpeta(const QString& raiz, bool carpetas);
