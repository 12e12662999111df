/*
 * Gives each object a database name of its own on the server the environment describes, and runs
 * SQL there over one named Qt connection. Ejecuta, Valor and CortaConexiones all go through
 * Conexion, which registers the connection on first use and reopens it when closed. It selects no
 * default database, so statements must name theirs.
 */
#include "tests/support/MariaDBPrueba.h"

#include "tests/support/SitioPrueba.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

std::optional<ServidorMariaDB> ServidorMariaDBPrueba() {
  const QString host = VariableEntorno("HAB_MYSQL_HOST");
  if (host.isEmpty()) return std::nullopt;
  return ServidorMariaDB{host, VariableEntorno("HAB_MYSQL_PORT", QStringLiteral("3306")), VariableEntorno("HAB_MYSQL_USER"),
                         VariableEntorno("HAB_MYSQL_PASSWORD"), VariableEntorno("HAB_MYSQL_SOCKET")};
}

bool MariaDBObligatoria() { return !VariableEntorno("HAB_REQUIRE_MARIADB").isEmpty(); }

BaseMariaDBPrueba::BaseMariaDBPrueba() {
  static std::atomic<int> n{0};
  if (auto s = ServidorMariaDBPrueba()) servidor_ = *s;
  // The process id keeps parallel test processes apart and the counter the objects within one: the
  // second object of process 4711 gets hab_4711_2.
  nombre_ = QStringLiteral("hab_%1_%2").arg(QCoreApplication::applicationPid()).arg(++n);
  conexion_ = QStringLiteral("BaseMariaDBPrueba_") + nombre_;
}

BaseMariaDBPrueba::~BaseMariaDBPrueba() {
  // Has to come before the connection is removed, and may open it just for this. IF EXISTS covers
  // a database that was never created.
  if (!servidor_.host.isEmpty()) Ejecuta(QStringLiteral("DROP DATABASE IF EXISTS `") + nombre_ + u'`');
  if (QSqlDatabase::contains(conexion_)) {
    QSqlDatabase::database(conexion_, false).close();
    QSqlDatabase::removeDatabase(conexion_);
  }
}

QString BaseMariaDBPrueba::Conexion() {
  if (!QSqlDatabase::contains(conexion_)) {
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), conexion_);
    bd.setHostName(servidor_.host);
    bd.setPort(servidor_.puerto.toInt());
    bd.setUserName(servidor_.usuario);
    bd.setPassword(servidor_.password);
  }
  // Passing false keeps database() from opening by itself. A failed open is not reported here; it
  // surfaces as the error of the query that follows.
  QSqlDatabase bd = QSqlDatabase::database(conexion_, false);
  if (!bd.isOpen()) bd.open();
  return conexion_;
}

void BaseMariaDBPrueba::Crea() {
  Ejecuta(QStringLiteral("CREATE DATABASE IF NOT EXISTS `") + nombre_ + QStringLiteral("` CHARACTER SET utf8mb4"));
}

bool BaseMariaDBPrueba::Ejecuta(const QString& sql) {
  QSqlQuery q(QSqlDatabase::database(Conexion(), false));
  const bool ok = q.exec(sql);
  if (!ok) ADD_FAILURE() << "MariaDB: " << sql.toStdString() << ": " << q.lastError().text().toStdString();
  return ok;
}

QVariant BaseMariaDBPrueba::Valor(const QString& sql) {
  QSqlQuery q(QSqlDatabase::database(Conexion(), false));
  if (!q.exec(sql)) {
    ADD_FAILURE() << "MariaDB: " << sql.toStdString() << ": " << q.lastError().text().toStdString();
    return {};
  }
  // A query starts before its first row, so next() must succeed before a value can be read.
  return q.next() ? q.value(0) : QVariant();
}

void BaseMariaDBPrueba::CortaConexiones() {
  QSqlQuery q(QSqlDatabase::database(Conexion(), false));
  // Leaves out its own connection, which has to survive to send the KILLs.
  q.prepare(QStringLiteral("SELECT id FROM information_schema.processlist WHERE db = ? AND id <> CONNECTION_ID()"));
  q.addBindValue(nombre_);
  if (!q.exec()) return;
  QList<qlonglong> ids;
  while (q.next()) ids << q.value(0).toLongLong();
  // Results are ignored: a connection may have ended by itself since the list was read.
  for (qlonglong id : ids) QSqlQuery(QSqlDatabase::database(conexion_, false)).exec(QStringLiteral("KILL %1").arg(id));
}
