/*
 * Checks the functions that work on SQL as text, without a database: rewriting old-style
 * statements, telling which tables a statement reads and writes, and quoting identifiers for an
 * engine. Each table row pairs a statement with its expected result.
 */
#include "lockdb/TextoSentencia.h"

#include "shared/FechaHora.h"
#include "tests/support/ImprimeQt.h"

#include <gtest/gtest.h>

namespace {

struct CasoReescritura {
  const char* nombre;
  const char* sentencia;
  // Whether #...# date literals are to be rewritten.
  bool fechas;
  const char* esperada;
};

// "DELETE *" loses its star and the whole statement becomes lower case; other statements keep
// their case. Dates are read month first and are not padded: #1/5/2026 10:30# gives '2026-1-5
// 10:30'.
const CasoReescritura kReescrituras[] = {
    {"DeleteStarIsLowerCased", "DELETE * FROM ReservasH WHERE NumReserva=7", false,
     "delete from reservash where numreserva=7"},
    {"WithoutDeleteStarTheCaseStays", "UPDATE Cfg SET Idioma = ?", false, "UPDATE Cfg SET Idioma = ?"},
    {"DateLiteralWithTheFlag", "UPDATE x SET d = #12/31/2024# WHERE e = #1/5/2026 10:30#", true,
     "UPDATE x SET d = '2024-12-31' WHERE e = '2026-1-5 10:30'"},
    {"DateLiteralWithoutTheFlagStays", "UPDATE x SET d = #12/31/2024#", false, "UPDATE x SET d = #12/31/2024#"},
};

TEST(TextoSentencia, ExecuteRewritesTheStatementTextOnly) {
  // The date settings are global, so they are reset here in case an earlier test changed them.
  ReiniciaAjustesFecha();
  for (const CasoReescritura& c : kReescrituras) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(ReescribeSentencia(c.sentencia, c.fechas), c.esperada);
  }
}

// What the kept reads go by: a write drops the reads of the table it writes, and every
// read when its table cannot be told; a read whose tables cannot be told goes with any write.
struct CasoTablas {
  const char* nombre;
  const char* sentencia;
  // In lower case, without quotes and in the order they appear; the test compares them joined, so
  // order counts.
  QStringList leidas;
  // Empty when the statement writes nothing or its table cannot be told.
  const char* escrita;
};

// A delete names its table after FROM, so it counts as read and written. The update with a join
// lists only the joined table as read and gives no written table, since either could change.
const CasoTablas kTablas[] = {
    {"APlainQuery", "SELECT idioma FROM cfg WHERE codigo = 1", {"cfg"}, ""},
    {"QuotedAndJoinedInAnyCase", "select * from `Habitacion` h JOIN \"areashabitacion\" a on a.numhab = h.numhab",
     {"habitacion", "areashabitacion"}, ""},
    {"NoTableToTell", "PRAGMA data_version", {}, ""},
    {"AnInsert", "INSERT INTO log (tipo) VALUES (?)", {}, "log"},
    {"SQLitesInsertOrIgnore", "insert or ignore into reservas (habitacion) values (?)", {}, "reservas"},
    {"MariaDBsInsertIgnore", "INSERT IGNORE INTO Reservas(habitacion) VALUES (?)", {}, "reservas"},
    {"AReplace", "REPLACE INTO cfg_quilta (codigo) VALUES (1)", {}, "cfg_quilta"},
    {"AnUpdateOfAQuotedTable", "  UPDATE `cfg` SET idioma = ? WHERE codigo = 1", {}, "cfg"},
    {"ADelete", "delete from checkin where numreserva = ?", {"checkin"}, "checkin"},
    {"AnUpdateThatJoinsMayWriteEitherTable", "UPDATE checkin JOIN reservas ON 1 = 1 SET estado = 2", {"reservas"}, ""},
    {"ACommentBeforeTheVerbHidesTheTable", "/* x */ update log set tipo = tipo", {}, ""},
    {"ATableNameThatOnlyBeginsLikeAnother", "UPDATE cfg_especial SET prob01 = 1", {}, "cfg_especial"},
};

TEST(TextoSentencia, TheTablesAStatementReadsAndWrites) {
  for (const CasoTablas& c : kTablas) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(TablasLeidas(QLatin1String(c.sentencia)).join(u','), c.leidas.join(u','));
    EXPECT_EQ(TablaEscrita(QLatin1String(c.sentencia)), QLatin1String(c.escrita));
  }
}

// A quote character inside the name is doubled so that it does not end the name: a"b becomes
// "a""b" for SQLite.
TEST(TextoSentencia, AnIdentifierIsQuotedForItsEngine) {
  EXPECT_EQ(CitaIdentificador(MotorBD::SQLite, "cfg"), "\"cfg\"");
  EXPECT_EQ(CitaIdentificador(MotorBD::MariaDB, "cfg"), "`cfg`");
  EXPECT_EQ(CitaIdentificador(MotorBD::SQLite, "a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(CitaIdentificador(MotorBD::MariaDB, "a`b"), "`a``b`");
}

}  // namespace
