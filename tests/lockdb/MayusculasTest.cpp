#include "lockdb/CadenasAreas.h"
#include "lockdb/ConsultasHabitacion.h"
#include "lockdb/ConsultasTarjeta.h"
#include "lockdb/GruposCamas.h"
#include "lockdb/PisosAscensores.h"
#include "tests/support/SitioBD.h"

namespace {

// Text compares without regard to case on both engines, as the original database does:
// a front desk or another program that writes a room, alias, area kind or card code in
// another case finds the same rows.
class Mayusculas : public PruebaBD {};
EN_AMBOS_MOTORES(Mayusculas);

TEST_P(Mayusculas, LookUpsIgnoreTheCaseOfStoredAndAskedText) {
  Ejecuta(QStringLiteral("INSERT INTO habitacion (numhab, secuencia, tipodispositivo, ifcalias, piso) "
                         "VALUES ('0A01', '00000000', 'C', 'Garden-Suite', 1)"));
  Ejecuta(QStringLiteral("INSERT INTO gruposhablin (codgrh, numhab) VALUES (1, '0a01')"));
  // Another program wrote the area kinds in lower case.
  const QString areas101 = Areas_Habitacion(QStringLiteral("0101"));
  ASSERT_NE(areas101.indexOf(u'1'), -1);
  Ejecuta(QStringLiteral("UPDATE areas SET tipodispkey = lower(tipodispkey)"));
  Ejecuta(QStringLiteral("UPDATE areashabitacion SET tipodispkey = lower(tipodispkey)"));

  QString hab;
  EXPECT_TRUE(HabitacionDeAlias(QStringLiteral("suite201"), hab)) << "alias stored in upper case";
  EXPECT_EQ(hab, "0201");
  EXPECT_TRUE(HabitacionDeAlias(QStringLiteral("GARDEN-SUITE"), hab)) << "alias stored in mixed case";
  EXPECT_EQ(hab, "0A01");
  EXPECT_TRUE(ExisteHabitacion(QStringLiteral("0a01"))) << "room number";
  EXPECT_EQ(PisoHabitacion(QStringLiteral("0a01")), 1);
  EXPECT_EQ(GrupoDeHabitacion(QStringLiteral("0A01")), 1) << "group row written in lower case";
  EXPECT_EQ(Areas_Habitacion(QStringLiteral("0101")), areas101) << "area kinds in lower case";

  EXPECT_EQ(Cuenta_Areas_C(), 3) << "area kind 'c' counted as 'C'";
  EXPECT_EQ(Cuenta_Areas_L(), 2) << "area kind 'l' counted as 'L'";
  EXPECT_EQ(DescripcionAreasTarjeta(QStringLiteral("5"), 0), "Spa");

  EXPECT_EQ(CampoTarjeta(QStringLiteral("s001"), QStringLiteral("usuario")).toString(), "Housekeeping 1")
      << "card holder by code";
  EXPECT_EQ(BuscaValor(QStringLiteral("tarjetas"), QStringLiteral("codigo"), QStringLiteral("e001"),
                       QStringLiteral("usuario"))
                .toString(),
            "Night security");
}

}  // namespace
