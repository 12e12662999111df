#include "lockdb/MotivoBD.h"

#include <QFileInfo>
#include <QSqlError>

QString TextoErrorBD(const QSqlError& error) {
  QString texto = error.databaseText().trimmed();
  if (texto.isEmpty()) texto = error.driverText().trimmed();
  if (texto.isEmpty()) texto = QStringLiteral("Database engine error");
  return texto;
}

QString MotivoErrorBD(bool mysql, int numero, const QString& texto) {
  if (mysql) {
    // Nothing listens there: a server that is down, or another host, port or socket.
    if (numero == 2002 || numero == 2003) return QStringLiteral("connection refused (") + texto + u')';
    return texto;
  }
  switch (numero & 0xFF) {  // the primary SQLite result code
    case 26: return QStringLiteral("not a database");  // SQLITE_NOTADB
    case 11: return QStringLiteral("damaged (") + texto + u')';  // SQLITE_CORRUPT
    default: return texto;
  }
}

QString NoEsFichero(const QString& ruta) {
  const QFileInfo info(ruta);
  if (!info.exists() || info.isFile()) return QString();
  return info.isDir() ? QStringLiteral("a folder, not a file") : QStringLiteral("not a regular file");
}
