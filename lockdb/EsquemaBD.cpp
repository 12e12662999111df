/*
 * Turns an SQL text resource into statements fit for one engine and runs them on a connection. The
 * text is first cut into statements and then rewritten one statement at a time, so each rewrite
 * can judge a statement by its opening words. The map of date columns is taken from the raw schema
 * text instead, before any rewriting, and so does not depend on the engine.
 */
#include "lockdb/EsquemaBD.h"

#include "shared/RtError.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

QString LeeRecurso(const QString& recurso) {
  QFile f(recurso);
  if (!f.open(QIODevice::ReadOnly))
    throw RtError(Errores::ErrorInterno, QStringLiteral("SQL source not found: ") + recurso, QStringLiteral("EsquemaBD"));
  return QString::fromUtf8(f.readAll());
}

}  // namespace

// A single pass with two flags, one for quoted text and one for comments. The newline that ends a
// comment is dropped with it, so a comment placed after code joins the next line to that code.
// Column definitions are later recognised by their line start, which is why comments in a source
// belong on lines of their own.
QStringList SentenciasSql(const QString& texto) {
  QStringList sentencias;
  QString actual;
  bool enCadena = false;
  bool enComentario = false;
  for (qsizetype i = 0; i < texto.size(); ++i) {
    const QChar c = texto.at(i);
    if (enComentario) {
      if (c == u'\n') enComentario = false;
      continue;
    }
    // Two dashes inside quotes are data and stay in the statement.
    if (!enCadena && c == u'-' && i + 1 < texto.size() && texto.at(i + 1) == u'-') {
      enComentario = true;
      continue;
    }
    if (c == u'\'') enCadena = !enCadena;  // a doubled quote toggles twice
    if (c == u';' && !enCadena) {
      if (!actual.trimmed().isEmpty()) sentencias << actual.trimmed();
      actual.clear();
      continue;
    }
    actual += c;
  }
  if (!actual.trimmed().isEmpty()) sentencias << actual.trimmed();
  return sentencias;
}

QStringList SentenciasFuente(const QString& recurso, MotorBD motor) {
  // A text column's type, outside the quoted defaults and expressions.
  static const QRegularExpression tipoTexto(
      QStringLiteral("^(\\s*[a-z0-9_]+\\s+(?:VARCHAR\\(\\d+\\)|CHAR\\(\\d+\\)|LONGTEXT|TEXT))(?=[\\s,]|$)"),
      QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression prefijoIndice(QStringLiteral("\\b([a-z0-9_]+)\\(\\d+\\)"),
                                                QRegularExpression::CaseInsensitiveOption);
  QStringList sentencias = SentenciasSql(LeeRecurso(recurso));
  for (QString& s : sentencias) {
    const bool tabla = s.startsWith(QStringLiteral("CREATE TABLE"), Qt::CaseInsensitive);
    if (motor == MotorBD::SQLite) {
      // With tipoTexto, a line "nombre VARCHAR(20) NOT NULL" becomes "nombre VARCHAR(20) COLLATE
      // NOCASE NOT NULL".
      s.replace(QStringLiteral("@AUTOINC_PK@"), QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"));
      // SQLite compares text case-sensitively unless the column says otherwise.
      if (tabla) s.replace(tipoTexto, QStringLiteral("\\1 COLLATE NOCASE"));
      // SQLite has no index prefix lengths, so "nombre(20)" is cut to "nombre".
      if (s.startsWith(QStringLiteral("CREATE INDEX"), Qt::CaseInsensitive))
        s.replace(prefijoIndice, QStringLiteral("\\1"));
    } else {
      s.replace(QStringLiteral("@AUTOINC_PK@"), QStringLiteral("INT NOT NULL AUTO_INCREMENT PRIMARY KEY"));
      if (tabla) s += QStringLiteral(" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci");
    }
  }
  return sentencias;
}

void EjecutaFuente(QSqlDatabase& bd, const QString& recurso, MotorBD motor) {
  const QStringList sentencias = SentenciasFuente(recurso, motor);
  // MariaDB ends a transaction at every CREATE TABLE, so only the inserts gain from it.
  bd.transaction();
  QSqlQuery q(bd);
  for (const QString& s : sentencias) {
    if (!q.exec(s)) {
      const QSqlError e = q.lastError();
      bd.rollback();
      bool ok = false;
      // A native code that is not a number, or is 0, is reported as ErrorInterno, still with the
      // engine's text.
      const int numero = e.nativeErrorCode().toInt(&ok);
      throw RtError(ok && numero != 0 ? numero : Errores::ErrorInterno, e.text(), QStringLiteral("EsquemaBD"));
    }
  }
  bd.commit();
}

// Built on the first call and kept. The key has no table name, so a column name used in several
// tables must have the same kind in all of them.
const QHash<QString, char>& ColumnasFechaEsquema() {
  static const QHash<QString, char> columnas = [] {
    QHash<QString, char> r;
    static const QRegularExpression re(QStringLiteral("^\\s*([a-z0-9_]+)\\s+(DATETIME|TIME)\\b"),
                                       QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    auto it = re.globalMatch(LeeRecurso(QString::fromLatin1(FuenteSql::Esquema)));
    while (it.hasNext()) {
      const auto m = it.next();
      r.insert(m.captured(1).toLower(), m.captured(2).compare(QLatin1String("TIME"), Qt::CaseInsensitive) == 0 ? 'T' : 'D');
    }
    return r;
  }();
  return columnas;
}
