/*
 * Writes the connection settings as one connect text, reads such a text back into keys and values,
 * and works out the host and port to use. ValorConexion and LeeTextoConexion are two halves of one
 * quoting rule, so a change to either needs the same change in the other.
 */
#include "lockdb/TextoConexionMySQL.h"

namespace {

// ODBC writes a value that holds ";" or a brace in braces, doubling its closing braces.
QString ValorConexion(const QString& valor) {
  // A plain value goes out unchanged; a;b} becomes {a;b}}}.
  if (!valor.contains(u';') && !valor.contains(u'{') && !valor.contains(u'}')) return valor;
  QString v = valor;
  v.replace(QStringLiteral("}"), QStringLiteral("}}"));
  return u'{' + v + u'}';
}

}  // namespace

QString TextoConexionMySQL(const QString& servidor, const QString& puerto, const QString& base,
                           const QString& usuario, const QString& password) {
  return QStringLiteral("Driver={MySQL ODBC 5.2 Unicode Driver};Server=") + ValorConexion(servidor) +
         QStringLiteral(";Port=") + ValorConexion(puerto) + QStringLiteral(";Database=") + ValorConexion(base) +
         QStringLiteral("; User=") + ValorConexion(usuario) + QStringLiteral(";Password=") +
         ValorConexion(password) + QStringLiteral(";Option=4194323;");
}

// Each turn starts at a key and ends just past the next separator. Text without a further "=" is
// ignored, an empty key is dropped, and a repeated key keeps its last value.
QHash<QString, QString> LeeTextoConexion(const QString& texto) {
  QHash<QString, QString> r;
  qsizetype i = 0;
  while (i < texto.size()) {
    const qsizetype igual = texto.indexOf(u'=', i);
    if (igual < 0) break;
    const QString clave = texto.mid(i, igual - i).trimmed().toLower();
    QString valor;
    qsizetype j = igual + 1;
    if (j < texto.size() && texto.at(j) == u'{') {
      ++j;
      while (j < texto.size()) {
        if (texto.at(j) == u'}') {
          // In {a;b}}} the first two closing braces give one "}" and the third ends the value,
          // leaving a;b}.
          if (j + 1 < texto.size() && texto.at(j + 1) == u'}') {
            valor += u'}';
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        valor += texto.at(j++);
      }
      // Anything between the closing brace and the next ";" is skipped.
      const qsizetype fin = texto.indexOf(u';', j);
      i = fin < 0 ? texto.size() : fin + 1;
    } else {
      const qsizetype fin = texto.indexOf(u';', j);
      // An unbraced value keeps its blanks; -1 takes the rest of the text when no ";" follows.
      valor = texto.mid(j, fin < 0 ? -1 : fin - j);
      i = fin < 0 ? texto.size() : fin + 1;
    }
    if (!clave.isEmpty()) r.insert(clave, valor);
  }
  return r;
}

DestinoMySQL DestinoConexionMySQL(const QString& servidor, const QString& puerto) {
  DestinoMySQL d;
  d.servidor = servidor.trimmed();
  d.host = d.servidor;
  bool ok = false;
  const int p = puerto.trimmed().toInt(&ok);
  // "", "abc", "0" and "70000" all leave puerto at 0, so Tcp() is false and host stays as named.
  if (!ok || p <= 0 || p > 65535) return d;
  d.puerto = p;
  if (d.host.isEmpty() || d.host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    d.host = QStringLiteral("127.0.0.1");
  return d;
}

QString DestinoMySQL::Describe() const {
  const QString nombre = servidor.isEmpty() ? QStringLiteral("(none)") : servidor;
  if (!Tcp()) return QStringLiteral("server ") + nombre + QStringLiteral(" at the client's default port or socket");
  QString texto = QStringLiteral("TCP ") + host + u':' + QString::number(puerto);
  if (host != servidor) texto += QStringLiteral(" for server ") + nombre;
  return texto;
}
