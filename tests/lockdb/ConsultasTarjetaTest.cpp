/*
 * Exercises the card, settings and lift look-ups on a demo database, once per engine, after a
 * first test that needs only a folder. The database tests change rows with Ejecuta and then call
 * the function again, so each answer has to follow the stored data. Two kinds of state outside the
 * database steer the results: the Ajustes() values and the library mode set by FijaModoLibreria.
 * Library mode outlives a single call, so the tests that turn it on turn it off again.
 */
#include "lockdb/AjustesSitio.h"
#include "lockdb/AyudasGenericasBD.h"
#include "lockdb/AbreBD.h"
#include "lockdb/ConsultasTarjeta.h"
#include "shared/Generales.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"
#include "tests/support/SitioBD.h"
#include "tests/support/SitioPrueba.h"

namespace {

// The cloud client's failure boxes show only in the card-encoding library, and only when
// it runs from a folder holding its development project: one file of each of five kinds.
TEST(AvisosVyn, OnlyTheLibraryInItsProjectFolderShowsThem) {
  const char* const proyecto[] = {"CMakeLists.txt", "habitalis.code-workspace", "pral.ui", "recursos.qrc", "pral.cpp"};
  struct Caso {
    const char* nombre;
    bool libreria;
    int sinFichero;  // the project file left out; -1: none
    bool muestra;
  };
  // The program shows no boxes even with all five files present, and the library loses them as
  // soon as one file is missing.
  const Caso casos[] = {{"program in its project folder", false, -1, false},
                        {"library in its project folder", true, -1, true},
                        {"library without forms", true, 2, false},
                        {"library without modules", true, 4, false}};
  for (const Caso& c : casos) {
    SitioPrueba sitio{QStringLiteral("InterZRtmp")};
    // sinFichero = -1 matches no index, so those cases get all five files; 2 leaves out pral.ui
    // and 4 leaves out pral.cpp.
    for (int i = 0; i < 5; ++i)
      if (i != c.sinFichero) sitio.Escribe(QLatin1String(proyecto[i]), "");
    FijaModoLibreria(c.libreria);
    EXPECT_EQ(MostrarAvisosVyn(), c.muestra) << c.nombre;
  }
  // The last case leaves library mode on, and later tests would otherwise run as the library.
  FijaModoLibreria(false);
  SitioPrueba vacio;
  EXPECT_FALSE(CarpetaDeProyecto(vacio.Carpeta()));
  // An empty path counts as no project folder rather than as the current one.
  EXPECT_FALSE(CarpetaDeProyecto(QString()));
}

class TarjetasBD : public PruebaBD {};
EN_AMBOS_MOTORES(TarjetasBD);

TEST_P(TarjetasBD, StaffCardColumnsAndSerials) {
  EXPECT_EQ(CampoTarjeta("S001", "usuario").toString(), "Housekeeping 1");
  // An empty serial and an unknown card give the same answer: a QVariant holding an empty string,
  // not an invalid QVariant.
  EXPECT_EQ(CampoTarjeta("S001", "NroSerieRF"), QVariant(QString("")));
  EXPECT_EQ(CampoTarjeta("NOPE", "usuario"), QVariant(QString("")));
  // A column name cannot be bound as a parameter, so text that is no plain name has to fail before
  // it becomes part of the statement.
  EXPECT_THROW(CampoTarjeta("S001", "usuario FROM tarjetas; --"), RtError);

  GuardaSerieTarjeta("tarjetas", "S001", "0A0B0C0D");
  // The second save moves the first serial to nroserierfold, so one earlier serial stays known
  // after a card is encoded again.
  GuardaSerieTarjeta("tarjetas", "S001", "11223344");
  EXPECT_EQ(CampoTarjeta("S001", "nroserierf").toString(), "11223344");
  EXPECT_EQ(CampoTarjeta("S001", "nroserierfold").toString(), "0A0B0C0D");
  GuardaSerieTarjeta("tarjetas", "NOPE", "55667788");  // no row: nothing changes
}

TEST_P(TarjetasBD, GlobalCardsAddASerialRowEach) {
  // The seconds are not zero on purpose: the last check depends on seeing whether they are kept.
  FijaRelojEn(QDateTime(QDate(2026, 3, 10), QTime(9, 30, 45)));
  GuardaSerieTarjeta("Tarjetas", "1", "0F000001");  // any other name than "tarjetas"
  GuardaSerieTarjeta("Globales", "1", "AA000002");
  // A serial already stored for a global card is refused, whereas staff cards just overwrite
  // theirs.
  EXPECT_THROW(GuardaSerieTarjeta("Globales", "1", "AA000002"), RtError);
  EXPECT_EQ(UltimaSerieGlobal(1), "AA000002");
  EXPECT_EQ(UltimaSerieGlobal("7"), "");
  EXPECT_TRUE(CampoTarjeta("S001", "nroserierf").toString().isEmpty());
  const QVariant fecha = BuscaValor("globaleslin", "nroserierf", "AA000002", "fechadesde");
  // MariaDB keeps the whole time, 9:30:45, while the SQLite side stores it to the minute, 9:30.
  EXPECT_EQ(fecha.toDateTime().time(), GetParam() == MotorBD::MariaDB ? QTime(9, 30, 45) : QTime(9, 30));
}

TEST_P(TarjetasBD, BriskOptionsCombineLikeTheDatabaseDoes) {
  EXPECT_FALSE(ConfigModelosBrisk());
  Ejecuta("UPDATE cfg SET rele2gest = 1, briskonline = 1");
  EXPECT_TRUE(ConfigModelosBrisk());
  // NULL follows SQL's three-valued logic: with briskonline = 0 the result is settled as false
  // whatever rele2gest holds. With briskonline = 1 it stays NULL, and a NULL result is an RtError,
  // not false.
  Ejecuta("UPDATE cfg SET rele2gest = NULL, briskonline = 0, brisk2reles = 0");
  EXPECT_FALSE(ConfigModelosBrisk());
  Ejecuta("UPDATE cfg SET briskonline = 1");
  EXPECT_THROW(ConfigModelosBrisk(), RtError);
  Ejecuta("DELETE FROM cfg");
  EXPECT_THROW(ConfigModelosBrisk(), RtError);
}

// A missing row, table or column and a name carrying SQL all end as an empty string. A caller
// therefore cannot tell a failed look-up from an empty value.
TEST_P(TarjetasBD, BuscaValorNeverFails) {
  EXPECT_EQ(BuscaValor("ascensores", "codigo", 2, "descripcion").toString(), "Service lift");
  EXPECT_EQ(BuscaValor("tarjetas", "codigo", "S002", "usuario").toString(), "Housekeeping 2");
  EXPECT_EQ(BuscaValor("areas", "uiddsp", 103, "tipodispositivo").toString(), "C");
  EXPECT_EQ(BuscaValor("ascensores", "codigo", 7, "descripcion"), QVariant(QString("")));
  EXPECT_EQ(BuscaValor("no_such_table", "codigo", 1, "x"), QVariant(QString("")));
  EXPECT_EQ(BuscaValor("ascensores; DROP TABLE cfg", "codigo", 1, "descripcion"), QVariant(QString("")));
  EXPECT_EQ(BuscaValor("ascensores", "codigo", 1, "nothing"), QVariant(QString("")));
}

struct CasoFormato {
  int longitud;
  const char* habitacion;
  const char* esperada;
};

TEST_P(TarjetasBD, RoomNumbersInTheSitesWidth) {
  // Short numbers are padded with zeros and long ones keep their last digits, so 123456 in width 4
  // is 3456. Blanks are dropped before padding, empty text and A1 become zeros, and *ALL passes
  // unchanged.
  const CasoFormato casos[] = {{4, "12", "0012"}, {4, "123456", "3456"}, {4, "", "0000"}, {4, "A1", "0000"},
                               {4, "*ALL", "*ALL"}, {3, "7", "007"}, {4, " 101", "0101"}};
  for (const CasoFormato& c : casos) {
    Ajustes().HabitacionLong = static_cast<quint8>(c.longitud);
    EXPECT_EQ(FormatoHabitacion(c.habitacion), c.esperada) << c.habitacion;
  }
}

TEST_P(TarjetasBD, LiftBaseAddressAndActiveFloors) {
  struct Caso {
    int sector;
    const char* direccion;
  };
  // The addresses are hexadecimal and go up by 40 per sector from 20: sector 2 gives 20 + 80 = A0,
  // and sector 4 gives 20 + 100 = 120, which takes three digits.
  for (const Caso c : {Caso{0, "20"}, Caso{2, "A0"}, Caso{3, "E0"}, Caso{4, "120"}}) {
    Ajustes().SectorAscensor = static_cast<quint8>(c.sector);
    EXPECT_EQ(DireccionBaseAscensores(), c.direccion) << c.sector;
  }
  FijaModoLibreria(true);
  // With sector 0 the answer follows the rows of the lifts: in library mode a new pladirfin
  // changes it, and in program mode a new pladirini does.
  Ajustes().SectorAscensor = 0;
  EXPECT_EQ(DireccionBaseAscensores(), "1F");
  Ejecuta("UPDATE ascensores SET pladirfin = '7F' WHERE codigo = 2");
  EXPECT_EQ(DireccionBaseAscensores(), "7F");
  FijaModoLibreria(false);
  Ejecuta("UPDATE ascensores SET pladirini = 'B0' WHERE codigo = 1");
  EXPECT_EQ(DireccionBaseAscensores(), "B0");
  EXPECT_EQ(PisosActivosAscensor(1), "E0");
  EXPECT_EQ(PisosActivosAscensor(2), "60");
  EXPECT_EQ(PisosActivosAscensor(9), "");
}

}  // namespace
