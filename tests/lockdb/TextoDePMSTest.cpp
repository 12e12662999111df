/*
 * Checks the text kept from a PMS: card track data is masked first, and the result is then cut to
 * a column's width, counted in characters. A second test compares the widths used for cutting with
 * those the database declares, asking each engine in its own way.
 */
#include "lockdb/AbreBD.h"
#include "lockdb/TextoDePMS.h"
#include "lockdb/ZR_DB.h"
#include "tests/support/SitioBD.h"

#include <QRegularExpression>

namespace {

// The order matters: cut to 10 first, "AB;4912345678901234=2512?" would become "AB;4912345" and
// keep seven card digits; masked first, it is "AB****". Width counts code points, not QChars: nine
// letters and the key sign are 10 characters in 11 units, and at width 9 the sign is dropped
// whole.
TEST(TextoDePMS, MaskedThenCutByCharacters) {
  const QString pista = QStringLiteral(";4912345678901234=2512?");
  const QString clave = QString::fromUcs4(U"\U0001F511");  // two UTF-16 units, one character
  struct Caso {
    const char* nombre;
    QString texto;
    int ancho;
    QString esperado;
  } casos[] = {
      {"short text as it is", QStringLiteral("PC1"), 10, QStringLiteral("PC1")},
      {"cut to the width", QStringLiteral("ABCDEFGHIJKL"), 10, QStringLiteral("ABCDEFGHIJ")},
      {"a track masked before the cut", QStringLiteral("AB") + pista, 10, QStringLiteral("AB****")},
      {"a $2 value masked", QStringLiteral("$2") + pista, 10, QStringLiteral("$2****")},
      {"a track 1 masked before the cut", QStringLiteral("AB%B4912345678901234^DOE/JOHN^2512"), 10,
       QStringLiteral("AB****")},
      {"a track 2 without its sentinel too", QStringLiteral("AB-4912345678901234=2512"), 10, QStringLiteral("AB-****")},
      {"a character of two units counts once", QString(9, u'A') + clave + u'B', 10, QString(9, u'A') + clave},
      {"and is never split", QString(9, u'A') + clave, 9, QString(9, u'A')},
  };
  for (const Caso& c : casos) EXPECT_EQ(TextoDePMS(c.texto, c.ancho), c.esperado) << c.nombre;
}

class AnchosColumna : public PruebaBD {};
EN_AMBOS_MOTORES(AnchosColumna);

// The widths the program cuts to are the widths of the schema on either engine.
TEST_P(AnchosColumna, AreTheSchemasOwn) {
  struct Caso {
    const char* tabla;
    const char* columna;
    int ancho;
  } casos[] = {
      {"log", "usuario", AnchoColumna::LogUsuario},
      {"checkin", "hab2", AnchoColumna::CheckinHabitacion},
      {"checkin", "hab3", AnchoColumna::CheckinHabitacion},
  };
  ZR_DB& bd = BaseDatosActual();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.columna);
    // Stays -1 if the column is not found or declares no length, so the comparison fails instead
    // of passing unnoticed.
    int ancho = -1;
    if (GetParam() == MotorBD::SQLite) {
      for (Recordset r = bd.OpenRecordset_Error(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(c.tabla)));
           !r.Eof(); r.MoveNext()) {
        if (r.Campo(QStringLiteral("name")).toString() != QLatin1String(c.columna)) continue;
        // SQLite reports the type as declared, so the width is the number in its brackets: a type
        // written varchar(10) gives 10.
        const auto m = QRegularExpression(QStringLiteral("\\((\\d+)\\)")).match(r.Campo(QStringLiteral("type")).toString());
        if (m.hasMatch()) ancho = m.captured(1).toInt();
      }
    } else {
      // MariaDB's catalogue covers every database on the server, so the query is limited to the
      // current one.
      const Recordset r = bd.OpenRecordset_Error(
          QStringLiteral("select character_maximum_length from information_schema.columns "
                         "where table_schema = database() and table_name = ? and column_name = ?"),
          {QLatin1String(c.tabla), QLatin1String(c.columna)});
      if (!r.Vacio()) ancho = r.Campo(0).toInt();
    }
    EXPECT_EQ(ancho, c.ancho);
  }
}

}  // namespace
