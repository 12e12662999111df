/*
 * Exercises reading, saving and changing single columns of the cfg settings row, with the
 * fixture's tests run once per database engine. An unknown column separates the three calls:
 * Lee_CFG returns null, Guarda_CFG leaves its name in the shared Estado() without throwing, and
 * Modifica_CFG throws. The last test stands outside the fixture, so it sets and resets the global
 * settings itself.
 */
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgTablas.h"
#include "lockdb/ZR_DB.h"
#include "shared/EstadoPrograma.h"
#include "shared/RtError.h"
#include "tests/support/SitioBD.h"

#include <QFile>

namespace {

class TablasCfg : public PruebaBD {};
EN_AMBOS_MOTORES(TablasCfg);

TEST_P(TablasCfg, ReadsAColumnOfTheSettingsRow) {
  EXPECT_EQ(Lee_CFG("puerto_socket").toLongLong(), 5071);
  EXPECT_EQ(Lee_CFG("AppNombre").toString(), "HABITALIS");
  EXPECT_TRUE(Lee_CFG("no_such_column").isNull());
  EXPECT_TRUE(Lee_CFG("idioma FROM cfg; DROP TABLE cfg; --").isNull());
  // A column holding NULL reads the same as an unknown column, so a caller cannot tell the two
  // apart.
  Ejecuta("UPDATE cfg SET modclav = NULL");
  EXPECT_TRUE(Lee_CFG("modclav").isNull());
  EXPECT_EQ(Lee_CFG_Especial("prob01").toLongLong(), 0);
  EXPECT_TRUE(Lee_CFG_Especial("nothing").isNull());
  EXPECT_EQ(Lee_CFG("puerto_socket").toLongLong(), 5071);  // the table is still there
}

TEST_P(TablasCfg, OpensTheDatabaseForTheReadWhenNoneIsOpen) {
  // With no database open beforehand, the null BaseDatos() afterwards shows that the read leaves
  // none open.
  CierraBD();
  EXPECT_EQ(Lee_CFG("codigoh").toString(), "1234");
  EXPECT_EQ(BaseDatos(), nullptr);
}

TEST_P(TablasCfg, AValueStaysDataWhateverItHolds) {
  const QString valor = "x'; DROP TABLE cfg; --";
  Guarda_CFG("telhotel", valor);
  EXPECT_EQ(Lee_CFG("telhotel").toString(), valor);
  Guarda_CFG("sectorascensor", 2);
  EXPECT_EQ(Lee_CFG("sectorascensor").toLongLong(), 2);
}

TEST_P(TablasCfg, SavingAnUnknownColumnIsLoggedAndChangesNothing) {
  Guarda_CFG("no_such_column", "42");
  EXPECT_EQ(Estado().ErrorUltimoProcedimiento, "Guarda_CFG");
  Ejecuta("DELETE FROM cfg");
  // The first save left this same name; without clearing it, the next check would pass even if the
  // second save reported nothing.
  Estado().ErrorUltimoProcedimiento.clear();
  Guarda_CFG("telhotel", "1");  // no row 1
  EXPECT_EQ(Estado().ErrorUltimoProcedimiento, "Guarda_CFG");
}

TEST_P(TablasCfg, AnEmptySettingsTableIsAFailureOfTheRead) {
  Ejecuta("DELETE FROM cfg");
  EXPECT_THROW(Lee_CFG("idioma"), RtError);
}

TEST_P(TablasCfg, ModificaCfgStoresWhatTheChangeReturns) {
  // The counter is hexadecimal text padded to eight digits: "0000000F" would become 16, then "10",
  // then "00000010".
  const QVariant nuevo = Modifica_CFG("contadorrf", [](const QVariant& v) {
    return QString::number(v.toString().toUInt(nullptr, 16) + 1, 16).toUpper().rightJustified(8, '0');
  });
  EXPECT_EQ(nuevo.toString(), "00000001");
  EXPECT_EQ(Lee_CFG("contadorrf").toString(), "00000001");
  EXPECT_THROW(Modifica_CFG("contadorrf", [](const QVariant&) -> QVariant { throw RtError(13, "bad counter"); }),
               RtError);
  EXPECT_EQ(Lee_CFG("contadorrf").toString(), "00000001");
  EXPECT_THROW(Modifica_CFG("nothing", [](const QVariant& v) { return v; }), RtError);
}

TEST(TablasCfgSinFichero, FileModeWithoutTheDatabaseFileReadsEmpty) {
  SitioPrueba sitio;
  ReiniciaAjustes();
  Ajustes().FicheroBD = sitio.Ruta("hotel.mdb");
  const QVariant v = Lee_CFG("idioma");
  // Empty but not null, unlike the result for an unknown column.
  EXPECT_FALSE(v.isNull());
  EXPECT_EQ(v.toString(), "");
  EXPECT_EQ(BaseDatos(), nullptr);
  EXPECT_FALSE(QFile::exists(sitio.Ruta("hotel.mdb")));
  ReiniciaAjustes();
}

}  // namespace
