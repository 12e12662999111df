/*
 * Checks how the database's settings row becomes settings. The conversions are tried first on
 * single values; the FilaCfg tests then change the cfg table with Ejecuta, read its row and hand
 * it to the Ajusta functions, which store what they read in the shared Ajustes(). A value that
 * cannot be converted raises RtError, so the order in which columns are read decides what is
 * already stored by then.
 */
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/ZR_DB.h"
#include "shared/RtError.h"
#include "tests/support/SitioBD.h"

namespace {

struct CasoNumero {
  const char* nombre;
  QVariant valor;
  qint64 esperado;  // -99999 stands for a failure
};

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4. Null, empty text and letters give 0
// instead of failing; 40000 fails because it is over the INT16_MAX of 32767.
TEST(ConversionCfg, NumbersReadTheNumberAtTheStartOfTheText) {
  const CasoNumero casos[] = {
      {"Null", QVariant(), 0},           {"Text", QVariant("17"), 17},       {"TrailingBlank", QVariant("17 "), 17},
      {"LeadingBlank", QVariant(" 17"), 17}, {"Letters", QVariant("abc"), 0},  {"NumberThenText", QVariant("12ab"), 12},
      {"HalfToEven", QVariant("2.5"), 2},    {"HalfToEvenUp", QVariant(3.5), 4}, {"Empty", QVariant(""), 0},
      {"TooLarge", QVariant("40000"), -99999},
  };
  for (const CasoNumero& c : casos) {
    SCOPED_TRACE(c.nombre);
    // The marker lies below INT16_MIN (-32768), so no value within the asked range can be mistaken
    // for it.
    if (c.esperado == -99999) {
      EXPECT_THROW(ConversionCfg::Numero(c.valor, INT16_MIN, INT16_MAX), RtError);
    } else {
      EXPECT_EQ(ConversionCfg::Numero(c.valor, INT16_MIN, INT16_MAX), c.esperado);
    }
  }
}

// Where Numero turns Null and bad text into 0, these conversions throw. Verdad takes -1 as true
// just like 1, and the text "True" but not "yes".
TEST(ConversionCfg, WholeNumbersAndTruthValuesFailOnNullAndBadText) {
  EXPECT_EQ(ConversionCfg::Entero(QVariant(4), 0, 255), 4);
  EXPECT_EQ(ConversionCfg::Entero(QVariant(" 4 "), 0, 255), 4);
  EXPECT_THROW(ConversionCfg::Entero(QVariant(300), 0, 255), RtError);
  EXPECT_THROW(ConversionCfg::Entero(QVariant(), 0, 255), RtError);
  EXPECT_THROW(ConversionCfg::Entero(QVariant("four"), 0, 255), RtError);
  EXPECT_TRUE(ConversionCfg::Verdad(QVariant(1)));
  EXPECT_TRUE(ConversionCfg::Verdad(QVariant(-1)));
  EXPECT_FALSE(ConversionCfg::Verdad(QVariant(0)));
  EXPECT_TRUE(ConversionCfg::Verdad(QVariant("True")));
  EXPECT_THROW(ConversionCfg::Verdad(QVariant()), RtError);
  EXPECT_THROW(ConversionCfg::Verdad(QVariant("yes")), RtError);
  EXPECT_THROW(ConversionCfg::Texto(QVariant()), RtError);
}

class FilaCfg : public PruebaBD {
 protected:
  // Runs the query anew at each call, so a test calls it after its UPDATE to get the changed row.
  Recordset Fila() { return BaseDatosActual().OpenRecordset_Error("SELECT * FROM cfg"); }
};
EN_AMBOS_MOTORES(FilaCfg);

TEST_P(FilaCfg, TheDemoRowGivesSaneSettings) {
  const AjustesSitio& a = Ajustes();
  EXPECT_EQ(a.Idioma, "ingles");
  EXPECT_EQ(a.TipoGrabador, 16);  // Encoder1 of cfg.xml
  EXPECT_EQ(a.AppNombre, "HABITALIS");
  EXPECT_EQ(a.PuertoSocket, 5071);
  EXPECT_EQ(a.HabitacionLong, 4);
  EXPECT_EQ(a.MascaraHabitacion, "0000");
  EXPECT_EQ(a.OldPIN, " ");
  EXPECT_EQ(a.SectorCerradura, 1);
  EXPECT_EQ(a.BloqueCerradura, 0);
  EXPECT_EQ(a.ClaveLector, "8E 47 D9 02 B6 3F");
  EXPECT_EQ(a.NumAreasComunesC, 3);
  EXPECT_EQ(a.NumAreasComunesL, 2);
  EXPECT_TRUE(a.QuiltaGrupos);
  EXPECT_TRUE(a.QuiltaCamas);
}

TEST_P(FilaCfg, TheSettingsFileWinsOverTheRowForTheEncoder) {
  Ejecuta("UPDATE cfg SET reader = NULL, comunica = NULL, dispositivo = 5, habitacionlong = 0, sectorcerradura = 0");
  const Recordset fila = Fila();
  AjustaTipoGrabador(fila, 17);
  EXPECT_EQ(Ajustes().TipoGrabador, 17);
  // With -1 the settings file gives no encoder and the row decides; its reader is NULL here, so
  // the 17 stored just before gives way to 0.
  AjustaTipoGrabador(fila, -1);
  EXPECT_EQ(Ajustes().TipoGrabador, 0);
  AjustaPuertoComunica(fila, -1);
  EXPECT_EQ(Ajustes().PuertoComunica, 0);
  AjustaRestoCfg(fila);
  // These two take no row, so AjustaRestoCfg has to store the row's values first. Sector 0 gives
  // block 1, where the demo row's sector 1 gives block 0.
  AjustaClaveLector();
  AjustaBloqueCerradura();
  EXPECT_EQ(Ajustes().ClaveLector, "71 2C B8 E5 49 0D");
  EXPECT_EQ(Ajustes().MascaraHabitacion, "");
  EXPECT_EQ(Ajustes().BloqueCerradura, 1);
}

TEST_P(FilaCfg, AFailingColumnKeepsTheSettingsBeforeItAndStopsThere) {
  Ejecuta("UPDATE cfg SET dispositivo = 3, appnombre = 'QUORVEL', puerto_socket = NULL, sectorascensor = 7");
  EXPECT_THROW(AjustaRestoCfg(Fila()), RtError);
  EXPECT_EQ(Ajustes().Dispositivo, 3);
  EXPECT_EQ(Ajustes().AppNombre, "QUORVEL");
  EXPECT_EQ(Ajustes().PuertoSocket, 5071);  // old value
  EXPECT_EQ(Ajustes().SectorAscensor, 3);   // old value
  // Each update mends the column that failed before, so that only the new bad value can stop the
  // read: 300 here, then the NULL in stowmax.
  Ejecuta("UPDATE cfg SET puerto_socket = 5071, habitacionlong = 300");
  EXPECT_THROW(AjustaRestoCfg(Fila()), RtError);
  Ejecuta("UPDATE cfg SET habitacionlong = 4, stowmax = NULL");
  EXPECT_THROW(AjustaRestoCfg(Fila()), RtError);
  Ejecuta("UPDATE cfg SET idioma = NULL");
  EXPECT_THROW(AjustaIdioma(Fila()), RtError);
}

TEST_P(FilaCfg, AnEmptySettingsTableHasNoRowToRead) {
  Ejecuta("DELETE FROM cfg");
  EXPECT_THROW(AjustaIdioma(Fila()), RtError);
}

}  // namespace
