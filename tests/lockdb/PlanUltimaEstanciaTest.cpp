#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/ConsultasHabitacion.h"
#include "lockdb/ZR_DB.h"
#include "shared/Reloj.h"
#include "tests/support/SitioBD.h"

#include <QRegularExpression>
#include <QStringList>

#include <vector>

#include <gtest/gtest.h>

namespace {

// The latest stay of a room is read at every card of a counting lock and at every card
// read, and the stay tables grow with the years a hotel keeps: the read must go along the
// index of the room's stays by day and stop at once, not read the room's stays whole. Each
// engine is asked how it would run the statements (a plan, not a stopwatch).
class PlanUltimaEstancia : public PruebaBD {};
EN_AMBOS_MOTORES(PlanUltimaEstancia);

struct Sentencia {
  QString sql;
  QVariantList parametros;
};

// What is wrong with the plan of one read of a stay table ("" when nothing is). It must
// search the index by room and day with no sort of its own, and end early: at its first row
// (LIMIT) or at the end of one day (the day bounded on both sides).
QString FalloPlan(MotorBD motor, const Sentencia& s) {
  ZR_DB& bd = BaseDatosActual();
  const bool limitada = s.sql.contains(QLatin1String(" LIMIT "), Qt::CaseInsensitive);
  QString fallos;
  if (motor == MotorBD::SQLite) {
    static const QRegularExpression busqueda(QStringLiteral(
        "^SEARCH (checkin|checkinh) USING (COVERING )?INDEX \\1_habitacion_fecha \\(habitacion=\\? AND fecha_in[<>]"));
    static const QRegularExpression dia(QStringLiteral("fecha_in>\\? AND fecha_in<\\?\\)$"));
    Recordset plan = bd.OpenRecordset_Error(QStringLiteral("EXPLAIN QUERY PLAN ") + s.sql, s.parametros);
    for (; !plan.Eof(); plan.MoveNext()) {
      const QString detalle = plan.Campo(QStringLiteral("detail")).toString();
      const bool tabla = detalle.contains(QRegularExpression(QStringLiteral("\\bcheckinh?\\b")));
      if (detalle.contains(QLatin1String("TEMP B-TREE")) ||
          (tabla && (!busqueda.match(detalle).hasMatch() || (!limitada && !dia.match(detalle).hasMatch()))))
        fallos += detalle + QStringLiteral("; ");
    }
  } else {
    // The server's plan shows no bounds: a range on the index after the room's equality is
    // one on the day, and the statement's own text says whether it ends at one day.
    const bool unDia = s.sql.contains(QLatin1String("fecha_in >= ? AND fecha_in < ?"));
    Recordset plan = bd.OpenRecordset_Error(QStringLiteral("EXPLAIN ") + s.sql, s.parametros);
    for (; !plan.Eof(); plan.MoveNext()) {
      const QString tabla = plan.Campo(QStringLiteral("table")).toString();
      const QString tipo = plan.Campo(QStringLiteral("type")).toString();
      const QString clave = plan.Campo(QStringLiteral("key")).toString();
      const QString extra = plan.Campo(QStringLiteral("Extra")).toString();
      if (tabla != QLatin1String("checkin") && tabla != QLatin1String("checkinh")) continue;
      if (tipo != QLatin1String("range") || clave != tabla + QStringLiteral("_habitacion_fecha") ||
          extra.contains(QLatin1String("filesort")) || (!limitada && !unDia))
        fallos += tabla + QStringLiteral(" type ") + tipo + QStringLiteral(" key ") + clave + QStringLiteral(" (") +
                  extra + QStringLiteral("); ");
    }
  }
  return fallos;
}

TEST_P(PlanUltimaEstancia, TheLatestStayIsReadAlongTheIndexAndEndsEarly) {
  const QDate hoy(2026, 3, 10);
  FijaRelojEn(QDateTime(hoy, QTime(12, 0)));
  Ajustes().ControlSecuencia = true;
  // A few hundred stays of the room and of others, one a day, in both tables, so that the
  // server's optimiser (which reads a tiny table whole) weighs its indexes.
  for (const char* tabla : {"checkin", "checkinh"}) {
    QStringList filas;
    QVariantList valores;
    for (int i = 1; i <= 300; ++i) {
      for (const char* hab : {"0105", "0101", "0102"}) {
        filas << QStringLiteral("(?, 0, ?, '14:00', ?)");
        valores << QLatin1String(hab) << hoy.addDays(-i).toString(Qt::ISODate) + QStringLiteral(" 00:00:00")
                << QString::number(i % 255 + 2);
      }
    }
    Ejecuta(QStringLiteral("INSERT INTO %1 (habitacion, camanumero, fecha_in, hora_in, numsec) VALUES ")
                    .arg(QLatin1String(tabla)) +
                filas.join(u','),
            valores);
  }
  if (GetParam() == MotorBD::MariaDB) Ejecuta("ANALYZE TABLE checkin, checkinh");

  std::vector<Sentencia> vistas;
  FijaObservadorSentencias([&](const QString& sql, const QVariantList& p) { vistas.push_back({sql, p}); });
  struct Quita {
    ~Quita() { FijaObservadorSentencias({}); }
  } quita;
  ASSERT_EQ(SecuenciaCheckins("0105").toStdString(), "3");
  FijaObservadorSentencias({});

  static const QRegularExpression estancias(QStringLiteral("\\bFROM checkinh?\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
  int leidas = 0;
  for (const Sentencia& s : vistas) {
    if (!estancias.match(s.sql).hasMatch()) continue;
    ++leidas;
    const QString fallo = FalloPlan(GetParam(), s);
    EXPECT_TRUE(fallo.isEmpty()) << s.sql.toStdString() << "\n  is planned as: " << fallo.toStdString();
  }
  EXPECT_GT(leidas, 0) << "the latest stay was read";
}

}  // namespace
