/*
 * Checks the conversions at the database border: ValorParaMotor turns a program value into what an
 * engine is given, and ValorLeido turns what a read returned into what the program sees. Both run
 * over tables of cases, and Texto reduces result and expectation to type name plus text, so the
 * right content in the wrong type still fails. ValorLeido also works with a byte the caller keeps
 * for the column, which must start at -1.
 */
#include "lockdb/ValoresMotor.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <string>

#include <gtest/gtest.h>

namespace {

// A value with its type, compared and shown in one text.
std::string Texto(const QVariant& v) {
  // A null keeps its type name, so a null QDateTime differs from a null QString. An invalid
  // QVariant has no type name (a null pointer), which would break the string concatenation, so it
  // shows as "null " alone.
  if (v.isNull()) return std::string("null ") + (v.typeName() ? v.typeName() : "");
  return std::string(v.typeName()) + '(' + v.toString().toStdString() + ')';
}

const QDateTime kMomento(QDate(2026, 3, 10), QTime(9, 30, 15));

struct CasoValor {
  const char* nombre;
  MotorBD motor;
  QVariant valor;
  QVariant esperado;
};

TEST(ValoresMotor, WhatABoundValueBecomesForEachEngine) {
  // The type counts as much as the value: true for SQLite must come out as int(1), and bool(true)
  // would not match.
  const CasoValor casos[] = {
      {"TruthIsOneOnSQLite", MotorBD::SQLite, true, 1},
      {"FalseIsZeroOnMariaDB", MotorBD::MariaDB, false, 0},
      {"ADateTimeIsIsoTextOnSQLite", MotorBD::SQLite, kMomento, QStringLiteral("2026-03-10 09:30:15")},
      {"ADateTimeStaysOnMariaDB", MotorBD::MariaDB, kMomento, kMomento},
      {"ADateIsMidnightTextOnSQLite", MotorBD::SQLite, QDate(2026, 3, 10), QStringLiteral("2026-03-10 00:00:00")},
      {"ADateIsMidnightOnMariaDB", MotorBD::MariaDB, QDate(2026, 3, 10), QDateTime(QDate(2026, 3, 10), QTime(0, 0))},
      {"ATimeIsTextOnSQLite", MotorBD::SQLite, QTime(14, 5), QStringLiteral("14:05:00")},
      {"ATimeStaysOnMariaDB", MotorBD::MariaDB, QTime(14, 5), QTime(14, 5)},
      {"TextStays", MotorBD::SQLite, QStringLiteral("0101"), QStringLiteral("0101")},
      {"NullStaysNull", MotorBD::SQLite, QVariant(QMetaType(QMetaType::QDateTime)), QVariant(QMetaType(QMetaType::QDateTime))},
  };
  for (const CasoValor& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(Texto(ValorParaMotor(c.motor, c.valor)), Texto(c.esperado));
  }
}

struct CasoLeido {
  const char* nombre;
  MotorBD motor;
  const char* columna;
  QVariant valor;
  QVariant esperado;
};

TEST(ValoresMotor, WhatAReadHandsBackIsTheSameOnBothEngines) {
  // On SQLite the column's name, in either letter case, decides whether text is tried as a date or
  // time; text that does not parse comes back unchanged.
  const CasoLeido casos[] = {
      {"WholeNumbersAreLongLong", MotorBD::MariaDB, "codigo", QVariant(static_cast<short>(7)), QVariant(qlonglong(7))},
      {"UnsignedToo", MotorBD::SQLite, "codigo", QVariant(7u), QVariant(qlonglong(7))},
      {"ADateTimeColumnOnSQLite", MotorBD::SQLite, "fechadesde", QStringLiteral("2026-03-10 09:30:15"), kMomento},
      {"ADateOnlyIsMidnight", MotorBD::SQLite, "FECHA_IN", QStringLiteral("2026-03-10"),
       QDateTime(QDate(2026, 3, 10), QTime(0, 0))},
      {"ATimeColumnOnSQLite", MotorBD::SQLite, "hora_in", QStringLiteral("14:05"), QTime(14, 5)},
      {"ATimeWithSeconds", MotorBD::SQLite, "hora_in", QStringLiteral("14:05:09"), QTime(14, 5, 9)},
      {"TextThatIsNoDateStaysText", MotorBD::SQLite, "fecha_in", QStringLiteral("soon"), QStringLiteral("soon")},
      {"ADateShapedTextInAnotherColumnStaysText", MotorBD::SQLite, "idioma", QStringLiteral("2026-03-10"),
       QStringLiteral("2026-03-10")},
      {"MariaDBTextIsNeverTakenForADate", MotorBD::MariaDB, "fecha_in", QStringLiteral("2026-03-10"),
       QStringLiteral("2026-03-10")},
      {"NullIsNull", MotorBD::SQLite, "fecha_in", QVariant(QMetaType(QMetaType::QString)), QVariant()},
  };
  for (const CasoLeido& c : casos) {
    SCOPED_TRACE(c.nombre);
    // A fresh -1 for each case makes the lookup run for its own column instead of reusing the
    // previous one's kind.
    signed char tipo = -1;
    EXPECT_EQ(Texto(ValorLeido(c.motor, QLatin1String(c.columna), tipo, c.valor)), Texto(c.esperado));
  }
}

// The column's kind is looked up once and kept by the caller for the rest of the column.
TEST(ValoresMotor, TheColumnsDateKindIsLookedUpOnce) {
  signed char tipo = -1;
  EXPECT_EQ(Texto(ValorLeido(MotorBD::SQLite, "hora_in", tipo, QStringLiteral("08:00"))), Texto(QTime(8, 0)));
  EXPECT_EQ(tipo, 'T');
  tipo = 0;  // kept as "no date" for this column
  // The name still says hora_in, yet the text stays text: the kept 0 wins and the name is not
  // looked at again.
  EXPECT_EQ(Texto(ValorLeido(MotorBD::SQLite, "hora_in", tipo, QStringLiteral("08:00"))), Texto(QStringLiteral("08:00")));
}

}  // namespace
