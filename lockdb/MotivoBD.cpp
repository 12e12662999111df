#include "lockdb/MotivoBD.h"

#include <QFile>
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

bool CuentaRechazadaMySQL(int numero) {
  switch (numero) {
    case 1044:  // access denied for the user to the database (also a database that is not there)
    case 1045:  // access denied for the user (a wrong password, or no such account)
    case 1049:  // unknown database
    case 1698:  // access denied for the user, without a password
      return true;
    default:
      return false;
  }
}

QString NoEsFichero(const QString& ruta) {
  const QFileInfo info(ruta);
  if (!info.exists() || info.isFile()) return QString();
  return info.isDir() ? QStringLiteral("a folder, not a file") : QStringLiteral("not a regular file");
}

QString NoLegible(const QString& ruta) {
  QFile f(ruta);
  if (f.open(QIODevice::ReadOnly)) return QString();
  return QStringLiteral("cannot be read (") + f.errorString() + u')';
}
