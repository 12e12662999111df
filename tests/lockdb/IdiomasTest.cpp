/*
 * Checks which text a number gives in the site's language, what stands in for a missing one, and
 * which character set goes with a language. The text tests run on a SQLite site of their own,
 * whose language file PonTexto edits directly to make rows with gaps. TextoIdioma depends on the
 * language tables being open, which the fixture's loading takes care of.
 */
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/EsquemaBD.h"
#include "lockdb/Idiomas.h"
#include "shared/RtError.h"
#include "tests/support/SitioBD.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace {

class TextosIdioma : public ::testing::Test {
 protected:
  void SetUp() override {
    sitio = std::make_unique<SitioBD>(MotorBD::SQLite);
    sitio->Carga();
  }
  void TearDown() override { sitio.reset(); }
  // Passing an invalid QVariant stores NULL, which is how a test makes a missing translation. The
  // edit goes through a connection with its own name, apart from those of the program.
  void PonTexto(int n, const QVariant& ingles, const QVariant& espanol) {
    QSqlDatabase bd = QSqlDatabase::addDatabase("QSQLITE", "editaIdiomas");
    bd.setDatabaseName(sitio->sitio.Ruta("LANG.GLF"));
    ASSERT_TRUE(bd.open());
    QSqlQuery q(bd);
    q.prepare("REPLACE INTO idiomas (codigo, ingles, espanol) VALUES (?, ?, ?)");
    q.addBindValue(n);
    q.addBindValue(ingles);
    q.addBindValue(espanol);
    ASSERT_TRUE(q.exec());
    q.finish();
    bd.close();
    // QSqlDatabase handles must be gone before removeDatabase, or Qt warns that the connection is
    // still in use.
    bd = QSqlDatabase();
    QSqlDatabase::removeDatabase("editaIdiomas");
  }
  std::unique_ptr<SitioBD> sitio;
};

TEST_F(TextosIdioma, TextsComeInTheSiteLanguageWithEnglishAndNoTextAsFallbacks) {
  EXPECT_EQ(TextoIdioma(1003), "Key OK");
  EXPECT_EQ(TextoIdioma(1003, "espanol"), "Llave correcta");
  // The setting is matched to its column without regard to case, and it counts only when the call
  // names no language.
  Ajustes().Idioma = "Espanol";
  EXPECT_EQ(TextoIdioma(1004), "Habitación rechazada");
  PonTexto(4000, "Only English", QVariant());
  PonTexto(4001, QVariant(), QVariant());
  // Text 4000 has no Spanish, so English stands in; 4001 has neither language and 32000 is
  // expected to have no text, and both give the fixed NO TEXT!! instead of failing.
  EXPECT_EQ(TextoIdioma(4000), "Only English");
  EXPECT_EQ(TextoIdioma(4001), "NO TEXT!!");
  EXPECT_EQ(TextoIdioma(4001, "ingles"), "NO TEXT!!");
  EXPECT_EQ(TextoIdioma(32000), "NO TEXT!!");
}

TEST_F(TextosIdioma, ALanguageThatIsNoColumnIsAFailure) {
  EXPECT_THROW(TextoIdioma(1003, "klingon"), RtError);
  EXPECT_THROW(TextoIdioma(1003, "ingles FROM idiomas; --"), RtError);
  // codigo is a real column of the table but no language, so a check that the column exists would
  // not be enough.
  EXPECT_THROW(TextoIdioma(1003, "codigo"), RtError);
}

TEST_F(TextosIdioma, BeforeTheTablesAreOpenEveryTextIsMissing) {
  // With the tables closed a text is reported missing instead of throwing, so messages can be
  // built even then.
  CierraTablasIdiomas();
  EXPECT_EQ(TextoIdioma(1003), "NO TEXT!!");
}

TEST_F(TextosIdioma, EveryTextNumberThatTheProgramUsesHasBothLanguages) {
  // The list is kept by hand: a number that the program starts to use is checked only once it is
  // added here.
  const int usados[] = {1,    2,    7,    15,   24,   25,   27,   46,   48,   81,   90,   91,   92,   105,  106,
                        107,  111,  138,  182,  185,  187,  189,  190,  192,  193,  237,  244,  253,  254,  255,
                        295,  298,  299,  300,  375,  412,  1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1020,
                        1021, 1034, 1042, 1045, 1046, 1050, 1055, 1092, 1093, 1127, 1129, 1131, 1132, 1153, 1170,
                        1173, 1174, 2022, 2027, 2034, 2035, 2036, 2042, 2045, 2048, 2070, 2071, 2079, 2080, 2081,
                        2082, 2083, 2101, 2177, 2187, 2191, 2197, 2204, 2209, 2210, 2225, 2226, 2230, 2238, 2246,
                        2278, 2287, 2301, 2302, 2303, 2314, 2316, 2317, 2318, 2319, 2320, 2321, 2322, 2325, 2328,
                        2347, 2348, 2350, 2353, 2354, 2355};
  for (int n : usados) {
    EXPECT_NE(TextoIdioma(n, "ingles"), "NO TEXT!!") << n;
    EXPECT_NE(TextoIdioma(n, "espanol"), "NO TEXT!!") << n;
  }
}

TEST(JuegoCaracteres, FollowsTheLanguageWhateverItsCase) {
  // Different languages may share a set, as Ruso1 and bulgaro do, and ingles gets 0.
  EXPECT_EQ(JuegoCaracteresIdioma("Ruso1"), 204);
  EXPECT_EQ(JuegoCaracteresIdioma("bulgaro"), 204);
  EXPECT_EQ(JuegoCaracteresIdioma("chino"), 134);
  EXPECT_EQ(JuegoCaracteresIdioma("POLACO"), 238);
  EXPECT_EQ(JuegoCaracteresIdioma("arabe"), 178);
  EXPECT_EQ(JuegoCaracteresIdioma("ingles"), 0);
}

}  // namespace
