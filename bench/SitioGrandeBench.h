#pragma once

#include "lockdb/EsquemaBD.h"
#include "lockdb/SitioDemo.h"
#include "shared/CfgXml.h"
#include "shared/CrypDecryp.h"
#include "tests/support/MariaDBPrueba.h"
#include "tests/support/SitioPrueba.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <stdexcept>

// The demo hotel after years of use: its stay, reservation and log tables (current and
// history) hold kFilasGrandes rows each, spread over 400 room numbers (the demo's 20 among
// them) and about seven years of nights. Generating takes a while, so the result is kept:
// the SQLite file in $HAB_BENCH_CACHE (default /tmp/habitalis-bench-cache), the MariaDB
// database on the server under a name of its own; both carry a hash of the schema, the
// seed and this generator, so a change to any of them generates them again.
namespace SitioGrande {

inline constexpr int kFilasGrandes = 1000000;
// Raise when the generated rows change.
inline constexpr int kVersionGenerador = 2;

inline QString Huella(MotorBD motor) {
  QCryptographicHash h(QCryptographicHash::Sha1);
  for (const char* f : {FuenteSql::Esquema, FuenteSql::Demo})
    h.addData(SentenciasFuente(QString::fromLatin1(f), motor).join(u';').toUtf8());
  h.addData(QByteArray::number(kVersionGenerador) + '/' + QByteArray::number(kFilasGrandes));
  return QString::fromLatin1(h.result().toHex().left(12));
}

inline void Corre(QSqlDatabase& bd, const QString& sql) {
  QSqlQuery q(bd);
  if (!q.exec(sql)) throw std::runtime_error((sql.left(120) + ": " + q.lastError().text()).toStdString());
}

// Fills {rooms}, {night} and the other {names} of a statement template.
inline QString Rellena(QString plantilla, const std::initializer_list<std::pair<const char*, QString>>& valores) {
  for (const auto& [nombre, valor] : valores)
    plantilla.replace(u'{' + QLatin1String(nombre) + u'}', valor);
  return plantilla;
}

// Row i (0-based) of each table: room i % 400 (the demo's 20 rooms "0101".."0306", then
// "1000".."1379"), night i / 400 from 2015-01-01, one night each, reservation number
// i + 1 (5,000,001 on in the history tables). The current stay and its reservation share
// room, night and number, as the program writes them. The log holds guest-card rows (their
// card data), lock rows (the card-field array) and, every tenth row, a cylinder row that
// names its card id.
inline QStringList SentenciasSQLite() {
  const QString hab = QStringLiteral(
      "CASE WHEN i % 400 < 20 THEN printf('%02d%02d', (i % 400) / 7 + 1, (i % 400) % 7 + 1) "
      "ELSE printf('%04d', 1000 + i % 400) END");
  const QString serie =
      QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i + 1 < %1) ")
          .arg(kFilasGrandes);
  const std::initializer_list<std::pair<const char*, QString>> comunes = {
      {"hab", hab}, {"noche", QStringLiteral("date('2015-01-01', '+' || (i / 400) || ' days')")}};
  QStringList r;
  for (const auto& [tabla, desfase] : {std::pair{"checkin", "0"}, std::pair{"checkinh", "5000000"}}) {
    r << serie + Rellena(Rellena(QStringLiteral(
                                     "INSERT INTO {tabla} (habitacion, camanumero, fecha_in, hora_in, fecha_out, "
                                     "hora_out, dni, numtarj, estancia, areas, numsec, hab2, hab3, numreserva, "
                                     "emitida, rele2sel) SELECT {hab}, 0, {noche} || ' 00:00:00', '14:00:00', "
                                     "date({noche}, '+1 day') || ' 00:00:00', '12:00:00', ' ', 1, 1, "
                                     "'00000000 000', printf('%08X', i % 100000), '', '', i + 1 + {desfase}, 1, 1 "
                                     "FROM s"),
                                 comunes),
                         {{"tabla", QLatin1String(tabla)}, {"desfase", QLatin1String(desfase)}});
  }
  for (const auto& [tabla, desfase] : {std::pair{"reservas", "0"}, std::pair{"reservash", "5000000"}}) {
    r << serie + Rellena(Rellena(QStringLiteral("INSERT INTO {tabla} (habitacion, camanumero, dia, estado, numreserva) "
                                                "SELECT {hab}, 0, {noche} || ' 00:00:00', 2, i + 1 + {desfase} FROM s"),
                                 comunes),
                         {{"tabla", QLatin1String(tabla)}, {"desfase", QLatin1String(desfase)}});
  }
  r << serie + Rellena(QStringLiteral(
                           "INSERT INTO log (tipo, descripcion, usuario, fecha, hora, cadena) SELECT "
                           "CASE WHEN i % 10 = 9 THEN 'CIL_G' WHEN i % 2 = 0 THEN 'G' ELSE 'LCK_G' END, "
                           "'Guest card (' || {hab} || ') 0 Guest card', 'IFC', {noche}, '14:00', "
                           "CASE WHEN i % 10 = 9 THEN '01|' || {hab} || '|20150101|1400|cardid=' || i || '|' "
                           "WHEN i % 2 = 0 THEN printf('47 %02X %02X %02X %02X 00 00 00 00 00 00 %s %s "
                           "00 00 00 00 00 00 00 00 00 00 00 00 00 00', (i >> 24) & 255, (i >> 16) & 255, "
                           "(i >> 8) & 255, i & 255, substr({hab}, 1, 2), substr({hab}, 3, 2)) "
                           "ELSE '01|' || {hab} || '|20150101|1400|20150102|1200|N|1|1|||||||' END FROM s"),
                       comunes);
  return r;
}

// The same rows on MariaDB, counted by its sequence engine.
inline QStringList SentenciasMariaDB() {
  const QString hab = QStringLiteral(
      "IF(i % 400 < 20, CONCAT(LPAD((i % 400) DIV 7 + 1, 2, '0'), LPAD((i % 400) % 7 + 1, 2, '0')), "
      "LPAD(1000 + i % 400, 4, '0'))");
  const std::initializer_list<std::pair<const char*, QString>> comunes = {
      {"hab", hab},
      {"noche", QStringLiteral("DATE_ADD('2015-01-01', INTERVAL i DIV 400 DAY)")},
      {"serie", QStringLiteral("FROM (SELECT seq AS i FROM seq_0_to_%1) s").arg(kFilasGrandes - 1)}};
  QStringList r;
  for (const auto& [tabla, desfase] : {std::pair{"checkin", "0"}, std::pair{"checkinh", "5000000"}}) {
    r << Rellena(Rellena(QStringLiteral("INSERT INTO {tabla} (habitacion, camanumero, fecha_in, hora_in, fecha_out, "
                                        "hora_out, dni, numtarj, estancia, areas, numsec, hab2, hab3, numreserva, "
                                        "emitida, rele2sel) SELECT {hab}, 0, {noche}, '14:00:00', "
                                        "DATE_ADD({noche}, INTERVAL 1 DAY), '12:00:00', ' ', 1, 1, '00000000 000', "
                                        "LPAD(HEX(i % 100000), 8, '0'), '', '', i + 1 + {desfase}, 1, 1 {serie}"),
                         comunes),
                 {{"tabla", QLatin1String(tabla)}, {"desfase", QLatin1String(desfase)}});
  }
  for (const auto& [tabla, desfase] : {std::pair{"reservas", "0"}, std::pair{"reservash", "5000000"}}) {
    r << Rellena(Rellena(QStringLiteral("INSERT INTO {tabla} (habitacion, camanumero, dia, estado, numreserva) "
                                        "SELECT {hab}, 0, {noche}, 2, i + 1 + {desfase} {serie}"),
                         comunes),
                 {{"tabla", QLatin1String(tabla)}, {"desfase", QLatin1String(desfase)}});
  }
  r << Rellena(QStringLiteral(
                   "INSERT INTO log (tipo, descripcion, usuario, fecha, hora, cadena) SELECT "
                   "IF(i % 10 = 9, 'CIL_G', IF(i % 2 = 0, 'G', 'LCK_G')), "
                   "CONCAT('Guest card (', {hab}, ') 0 Guest card'), 'IFC', DATE_FORMAT({noche}, '%Y-%m-%d'), '14:00', "
                   "IF(i % 10 = 9, CONCAT('01|', {hab}, '|20150101|1400|cardid=', i, '|'), "
                   "IF(i % 2 = 0, CONCAT('47 ', LPAD(HEX((i >> 24) & 255), 2, '0'), ' ', "
                   "LPAD(HEX((i >> 16) & 255), 2, '0'), ' ', LPAD(HEX((i >> 8) & 255), 2, '0'), ' ', "
                   "LPAD(HEX(i & 255), 2, '0'), ' 00 00 00 00 00 00 ', SUBSTR({hab}, 1, 2), ' ', SUBSTR({hab}, 3, 2), "
                   "' 00 00 00 00 00 00 00 00 00 00 00 00 00 00'), "
                   "CONCAT('01|', {hab}, '|20150101|1400|20150102|1200|N|1|1|||||||'))) {serie}"),
               comunes);
  return r;
}

inline void Informa(const char* que, const QElapsedTimer& t) {
  std::fprintf(stderr, "large site: %s generated in %.1f s (kept for later runs)\n", que, t.elapsed() / 1000.0);
}

// The cached SQLite lock database of the large site, generated when missing.
inline QString FicheroSQLite() {
  const QString carpeta =
      VariableEntorno("HAB_BENCH_CACHE", QDir::tempPath() + QStringLiteral("/habitalis-bench-cache"));
  QDir().mkpath(carpeta);
  const QString fichero = carpeta + QStringLiteral("/hotel-grande-") + Huella(MotorBD::SQLite) + QStringLiteral(".mdb");
  if (QFile::exists(fichero)) return fichero;
  QElapsedTimer t;
  t.start();
  const QString temporal = fichero + QStringLiteral(".tmp");
  CreaBaseDemoSQLite(temporal);
  {
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("SitioGrande"));
    bd.setDatabaseName(temporal);
    if (!bd.open()) throw std::runtime_error(bd.lastError().text().toStdString());
    Corre(bd, QStringLiteral("PRAGMA journal_mode = OFF"));
    Corre(bd, QStringLiteral("PRAGMA synchronous = OFF"));
    Corre(bd, QStringLiteral("PRAGMA cache_size = -200000"));
    for (const QString& s : SentenciasSQLite()) Corre(bd, s);
    Corre(bd, QStringLiteral("ANALYZE"));
    bd.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("SitioGrande"));
  QFile::remove(fichero);
  if (!QFile::rename(temporal, fichero)) throw std::runtime_error("cannot keep the large SQLite site");
  Informa("SQLite database", t);
  return fichero;
}

// The cached MariaDB database of the large site on the given server, generated when
// missing (a database left half-made by a stopped run lacks the mark and is made again).
inline QString BaseMariaDB(const ServidorMariaDB& s) {
  const QString nombre = QStringLiteral("habbench_") + Huella(MotorBD::MariaDB);
  const QString conexion = QStringLiteral("SitioGrandeMariaDB");
  bool hecha = false;
  {
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), conexion);
    bd.setHostName(s.host);
    bd.setPort(s.puerto.toInt());
    bd.setUserName(s.usuario);
    bd.setPassword(s.password);
    if (!bd.open()) throw std::runtime_error(bd.lastError().text().toStdString());
    QSqlQuery q(bd);
    hecha = q.exec(QStringLiteral("SELECT 1 FROM `") + nombre + QStringLiteral("`.bench_completo")) && q.next();
    bd.close();
  }
  QSqlDatabase::removeDatabase(conexion);
  if (hecha) return nombre;
  QElapsedTimer t;
  t.start();
  CreaBaseDemoMySQL(BaseDemoMySQL{s.host, s.puerto, s.usuario, s.password, nombre});
  {
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), conexion);
    bd.setHostName(s.host);
    bd.setPort(s.puerto.toInt());
    bd.setUserName(s.usuario);
    bd.setPassword(s.password);
    bd.setDatabaseName(nombre);
    if (!bd.open()) throw std::runtime_error(bd.lastError().text().toStdString());
    Corre(bd, QStringLiteral("SET SESSION unique_checks = 0"));
    for (const QString& sql : SentenciasMariaDB()) {
      Corre(bd, QStringLiteral("START TRANSACTION"));
      Corre(bd, sql);
      Corre(bd, QStringLiteral("COMMIT"));
    }
    Corre(bd, QStringLiteral("ANALYZE TABLE checkin, checkinh, reservas, reservash, log"));
    Corre(bd, QStringLiteral("CREATE TABLE bench_completo (hecho INT)"));
    Corre(bd, QStringLiteral("INSERT INTO bench_completo VALUES (1)"));
    bd.close();
  }
  QSqlDatabase::removeDatabase(conexion);
  Informa("MariaDB database", t);
  return nombre;
}

// Points the site folder's settings file at a MariaDB database.
inline void ApuntaAMariaDB(const QString& carpeta, const ServidorMariaDB& s, const QString& base) {
  const QString cfg = carpeta + QStringLiteral("/cfg.xml");
  DocumentoXml doc;
  if (!CfgXml_Cargar(doc, cfg)) throw std::runtime_error("cannot read the demo cfg.xml");
  CfgXml_Escribir(doc, QStringLiteral("DBmode"), QStringLiteral("1"));
  CfgXml_Escribir(doc, QStringLiteral("Server"), s.host);
  CfgXml_Escribir(doc, QStringLiteral("Port"), s.puerto);
  CfgXml_Escribir(doc, QStringLiteral("Database"), base);
  CfgXml_Escribir(doc, QStringLiteral("User"), s.usuario);
  CfgXml_Escribir(doc, QStringLiteral("Password"), Encriptar(s.password));
  CfgXml_Guardar(doc, cfg);
}

}  // namespace SitioGrande
