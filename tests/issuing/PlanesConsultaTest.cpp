#include "issuing/InterpretaTarjeta.h"
#include "lockdb/AbreBD.h"
#include "lockdb/ZR_DB.h"
#include "tests/support/SitioEmision.h"

#include <QRegularExpression>

#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The tables that grow with the years a hotel keeps: a statement that reads one of them
// whole makes every card slower as they grow, so each engine is asked how it would run
// the statements of a guest card and of a card read. A plan, not a stopwatch: the
// fixture is small, and the engine's own plan tells whether an index is used.
const QRegularExpression kTablasGrandes(QStringLiteral("\\b(checkin|checkinh|reservas|reservash|log)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);

struct Sentencia {
  QString sql;
  QVariantList parametros;
};

// A few hundred rows in each large table, spread over the demo's rooms and days, so that
// MariaDB's optimiser (which reads a tiny table whole) weighs its indexes.
void LlenaTablasGrandes(SitioEmision& sitio) {
  static const char* const habitaciones[] = {"0101", "0102", "0103", "0104", "0105", "0106", "0107",
                                             "0201", "0202", "0203", "0204", "0205", "0206", "0207",
                                             "0301", "0302", "0303", "0304", "0305", "0306"};
  ZR_DB& bd = BaseDatosActual();
  bd.Transaccion([&] {
    for (int i = 0; i < 300; ++i) {
      const QString hab = QLatin1String(habitaciones[i % 20]);
      const QDate dia = QDate(2020, 1, 1).addDays(i / 20);
      for (const char* tabla : {"checkin", "checkinh"})
        bd.Execute_Error(QStringLiteral("INSERT INTO ") + QLatin1String(tabla) +
                             QStringLiteral(" (habitacion, camanumero, fecha_in, hora_in, fecha_out, hora_out, numsec, "
                                            "numreserva) VALUES (?, 0, ?, ?, ?, ?, '00000001', ?)"),
                         {hab, dia, QTime(14, 0), dia.addDays(1), QTime(12, 0), 1000 + i});
      for (const char* tabla : {"reservas", "reservash"})
        bd.Execute_Error(QStringLiteral("INSERT INTO ") + QLatin1String(tabla) +
                             QStringLiteral(" (habitacion, camanumero, dia, estado, numreserva) "
                                            "VALUES (?, 0, ?, 2, ?)"),
                         {hab, dia, 1000 + i});
      const QString cadena = i % 3 == 0 ? QStringLiteral("01|%1|cardid=%2|").arg(hab).arg(i)
                                        : QStringLiteral("47 00 01 %1 00 00 00").arg(i % 256, 2, 16, QLatin1Char('0'));
      bd.Execute_Error(QStringLiteral("INSERT INTO log (tipo, descripcion, usuario, fecha, hora, cadena) "
                                      "VALUES (?, 'filler', 'IFC', '2020-01-01', '14:00', ?)"),
                       {i % 3 == 0 ? QStringLiteral("CIL_G") : QStringLiteral("G"), cadena});
    }
    // The stay the guest card replaces: its reservation is removed by number.
    bd.Execute_Error(QStringLiteral("INSERT INTO reservas (habitacion, camanumero, dia, estado, numreserva) "
                                    "VALUES ('0101', 0, ?, 2, 999)"),
                     {QDate(2024, 5, 10)});
    bd.Execute_Error(QStringLiteral("INSERT INTO checkin (habitacion, camanumero, fecha_in, numreserva) "
                                    "VALUES ('0101', 0, ?, 999)"),
                     {QDate(2024, 5, 10)});
  });
  if (sitio.bd.motor == MotorBD::MariaDB)
    sitio.Ejecuta(QStringLiteral("ANALYZE TABLE checkin, checkinh, reservas, reservash, log"));
}

// What is wrong with the plan of one statement ("" when nothing is): a large table read
// whole, or walked whole along an index, by a statement that does not stop at its first
// rows.
QString FalloPlan(MotorBD motor, const Sentencia& s) {
  ZR_DB& bd = BaseDatosActual();
  const bool limitada = s.sql.contains(QLatin1String(" limit "), Qt::CaseInsensitive);
  QString fallos;
  if (motor == MotorBD::SQLite) {
    Recordset plan = bd.OpenRecordset_Error(QStringLiteral("EXPLAIN QUERY PLAN ") + s.sql, s.parametros);
    static const QRegularExpression recorrido(
        QStringLiteral("^SCAN (TABLE )?(checkin|checkinh|reservas|reservash|log)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    for (; !plan.Eof(); plan.MoveNext()) {
      const QString detalle = plan.Campo(QStringLiteral("detail")).toString();
      if (recorrido.match(detalle).hasMatch() && (!detalle.contains(QLatin1String("INDEX")) || !limitada))
        fallos += detalle + QStringLiteral("; ");
    }
  } else {
    Recordset plan = bd.OpenRecordset_Error(QStringLiteral("EXPLAIN ") + s.sql, s.parametros);
    for (; !plan.Eof(); plan.MoveNext()) {
      const QString tabla = plan.Campo(QStringLiteral("table")).toString();
      const QString tipo = plan.Campo(QStringLiteral("type")).toString();
      if (!kTablasGrandes.match(QStringLiteral(" ") + tabla + u' ').hasMatch()) continue;
      if (tipo == QLatin1String("ALL") || (tipo == QLatin1String("index") && !limitada))
        fallos += tabla + QStringLiteral(" type ") + tipo + QStringLiteral(" key ") +
                  plan.Campo(QStringLiteral("key")).toString() + QStringLiteral("; ");
    }
  }
  return fallos;
}

using PlanesConsulta = PruebaEmision;

TEST_P(PlanesConsulta, GuestCardAndCardReadUseIndexesOnTheLargeTables) {
  // With sequence control on, the sequence of an L lock's new card (room 0105) also reads
  // the stays' history.
  Sitio().Ejecuta(QStringLiteral("update cfg set controlsecuencia = 1"));
  Sitio().Recarga();
  LlenaTablasGrandes(Sitio());
  std::vector<Sentencia> vistas;
  const auto observa = [&] {
    FijaObservadorSentencias([&](const QString& sql, const QVariantList& p) { vistas.push_back({sql, p}); });
  };
  struct Quita {
    ~Quita() { FijaObservadorSentencias({}); }
  } quita;

  observa();
  PeticionHuesped kr;
  ASSERT_EQ(kr.Emite(), 0) << "the guest card of the plan's statements";
  PeticionHuesped contada;
  contada.RoomNo = QStringLiteral("105");
  ASSERT_EQ(contada.Emite(), 0) << "the guest card of a counted sequence";
  FijaObservadorSentencias({});
  const QString guest =
      Sitio().Valor(QStringLiteral("SELECT cadena FROM log WHERE tipo = 'G' ORDER BY contador DESC")).toString();
  ASSERT_FALSE(guest.isEmpty());
  observa();
  QString datos = guest, codigo, descripcion, titular, extra;
  InterpretaTarjeta(datos, true, 0, 0, codigo, descripcion, titular, extra);
  EXPECT_EQ(codigo, QStringLiteral("G")) << "the card read found the card's log row";
  InterpretaTarjetaCilindro(3, 0, codigo, descripcion, titular, extra);
  EXPECT_EQ(titular, QStringLiteral("0104")) << "the cylinder look-up found its row";
  QString estado;
  PropietarioTarjeta(QStringLiteral("00000001"), estado, QString());
  PropietarioGlobal(QStringLiteral("00000001"), estado, QString());
  FijaObservadorSentencias({});

  static const QRegularExpression dml(QStringLiteral("^\\s*(SELECT|UPDATE|DELETE)\\b"),
                                      QRegularExpression::CaseInsensitiveOption);
  std::set<std::string> tablasVistas;
  std::set<QString> hechas;
  for (const Sentencia& s : vistas) {
    if (!dml.match(s.sql).hasMatch()) continue;
    auto tablas = kTablasGrandes.globalMatch(s.sql);
    bool grande = false;
    while (tablas.hasNext()) {
      tablasVistas.insert(tablas.next().captured(1).toLower().toStdString());
      grande = true;
    }
    if (!grande || !hechas.insert(s.sql).second) continue;
    const QString fallo = FalloPlan(GetParam(), s);
    EXPECT_TRUE(fallo.isEmpty()) << s.sql.toStdString() << "\n  is planned as: " << fallo.toStdString();
  }
  // The statements of the hot paths were all there to be planned.
  EXPECT_EQ(tablasVistas, (std::set<std::string>{"checkin", "checkinh", "reservas", "log"}));
}

EN_AMBOS_MOTORES(PlanesConsulta);

}  // namespace
