/*
 * Rewrites statements and picks table names out of them by text search and regular expressions,
 * without a full SQL parse. Table names come back in lower case, so callers can compare them
 * directly.
 */
#include "lockdb/TextoSentencia.h"

#include "shared/FechaHora.h"

#include <QRegularExpression>

QString ReescribeSentencia(const QString& sentencia, bool cambiarFormatoFecha) {
  QString s = sentencia;
  if (s.contains(QLatin1String("delete *"), Qt::CaseInsensitive)) {
    // The replacements below are case-sensitive, so they match only once the text is lowered. The
    // first takes the blank after the star along, turning "delete * from t" into "delete from t";
    // the second catches a star with no blank after it.
    s = s.toLower();
    s.replace(QLatin1String("delete * "), QLatin1String("delete "));
    s.replace(QLatin1String("delete *"), QLatin1String("delete "));
  }
  if (!cambiarFormatoFecha) return s;
  qsizetype abre = s.indexOf(u'#');
  // Noted now because the loop moves abre on. The "#" marks stay in place until every pair is
  // found, and only then become quotes.
  const bool literales = abre >= 0;
  while (abre >= 0) {
    const qsizetype cierra = s.indexOf(u'#', abre + 1);
    if (cierra < 0) break;
    // Year first keeps the same number of characters, so the positions stay valid.
    const QString fecha = s.mid(abre + 1, cierra - abre - 1);
    s.replace(abre + 1, fecha.size(), FechaAMD(fecha));
    abre = s.indexOf(u'#', cierra + 1);
  }
  if (literales) s.replace(u'#', u'\'');
  return s;
}

QStringList TablasLeidas(const QString& sql) {
  static const QRegularExpression tabla(QStringLiteral("\\b(?:from|join)\\s+[`\"]?([A-Za-z0-9_]+)"),
                                        QRegularExpression::CaseInsensitiveOption);
  QStringList tablas;
  // Names keep their order and repeats: "from a join b join a" gives a, b, a.
  for (auto it = tabla.globalMatch(sql); it.hasNext();) tablas << it.next().captured(1).toLower();
  return tablas;
}

QString TablaEscrita(const QString& sql) {
  static const QRegularExpression tabla(
      QStringLiteral("^\\s*(?:insert(?:\\s+or\\s+\\w+)?(?:\\s+ignore)?\\s+into|replace\\s+into|update|delete\\s+from)"
                     "\\s+[`\"]?([A-Za-z0-9_]+)[`\"]?(?:\\s|\\(|$)"),
      QRegularExpression::CaseInsensitiveOption);
  // A statement that joins tables (MySQL's multi-table UPDATE and DELETE) may write any of them.
  static const QRegularExpression conJoin(QStringLiteral("\\bjoin\\b"), QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = tabla.match(sql);
  // "INSERT OR REPLACE INTO Checkin (" gives "checkin"; a SELECT gives "".
  if (!m.hasMatch() || conJoin.match(sql).hasMatch()) return QString();
  return m.captured(1).toLower();
}

QString CitaIdentificador(MotorBD motor, const QString& identificador) {
  QString s = identificador;
  // Doubling the quote character keeps it inside the name: a`b becomes `a``b`.
  if (motor == MotorBD::MariaDB) return u'`' + s.replace(QStringLiteral("`"), QStringLiteral("``")) + u'`';
  return u'"' + s.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}
