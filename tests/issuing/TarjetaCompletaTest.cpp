#include "encoders/ClavesTarjeta.h"
#include "tests/support/MariaDBPrueba.h"
#include "tests/support/SitioEmision.h"

#include <memory>
#include <tuple>

#include <gtest/gtest.h>

namespace {

// One guest card of the demo site: the request's room fields and the file of the card
// worked out by hand (tests/issuing/imagenes/tarjeta_<fichero>.txt). A new card class
// adds a row.
struct CasoTarjeta {
  const char* nombre;
  const char* fichero;
  const char* habitacion;
  const char* habitacion2;  // RoomNo2; nullptr: the request's default
  const char* puertas;      // CommonDoors; nullptr: the request's default
};

const CasoTarjeta kTarjetas[] = {
    // The pool and the main entrance (key kind C), besides the garage (kind L).
    {"PlainRoom", "habitacion_normal", "101", nullptr, "101100"},
    // No area of key kind L, two of kind C, then the second floor on both lifts: the main
    // lift and the service lift both serve it, so both floor maps hold floor 2.
    {"RoomWithLiftAccess", "habitacion_ascensores", "202", nullptr, "00" "110" "010" "010"},
    {"RoomOfDeviceTypeL", "habitacion_tipo_L", "105", nullptr, nullptr},
    {"GroupRoom", "grupo_habitaciones", "302", "303", nullptr},
    {"RoomWithBeds", "habitacion_camas", "306", nullptr, nullptr},
};

// The serialised image as the in-memory encoder hands it over, one line per block.
QString Texto(const std::map<int, QString>& bloques) {
  QString t;
  for (const auto& [bloque, datos] : bloques) t += QStringLiteral("%1=%2\n").arg(bloque, 3, 10, QLatin1Char('0')).arg(datos);
  return t;
}

// Whole guest cards as the in-memory encoder holds them after a request on the demo site,
// block by block, against the cards worked out by hand; HAB_REGENERA_IMAGENES=1 rewrites
// the files instead (only on purpose, after checking).
class TarjetaCompleta : public ::testing::TestWithParam<std::tuple<MotorBD, CasoTarjeta>> {
 protected:
  void SetUp() override {
    if (std::get<0>(GetParam()) == MotorBD::MariaDB) SALTA_SIN_MARIADB();
    sitio_ = std::make_unique<SitioEmision>(std::get<0>(GetParam()));
  }
  void TearDown() override { sitio_.reset(); }

 private:
  std::unique_ptr<SitioEmision> sitio_;
};

TEST_P(TarjetaCompleta, MatchesTheCardWorkedOutByHand) {
  const CasoTarjeta& c = std::get<1>(GetParam());
  PeticionHuesped p;
  p.RoomNo = QLatin1String(c.habitacion);
  if (c.habitacion2) p.RoomNo2 = QLatin1String(c.habitacion2);
  if (c.puertas) p.CommonDoors = QLatin1String(c.puertas);
  ASSERT_EQ(p.Emite(), 0);
  ComparaConImagenGuardada(QStringLiteral("tarjeta_") + QLatin1String(c.fichero), Texto(BloquesImagen(p.StringToWrite)));
}

std::string NombreTarjeta(const ::testing::TestParamInfo<std::tuple<MotorBD, CasoTarjeta>>& info) {
  return std::string(std::get<1>(info.param).nombre) + '_' +
         NombreMotor(::testing::TestParamInfo<MotorBD>(std::get<0>(info.param), info.index));
}

INSTANTIATE_TEST_SUITE_P(Tarjetas, TarjetaCompleta,
                         ::testing::Combine(::testing::Values(MotorBD::SQLite, MotorBD::MariaDB),
                                            ::testing::ValuesIn(kTarjetas)),
                         NombreTarjeta);

// The serialised image itself, as the PMS receives it, at the demo site's key-variant
// byte 3A: every byte of the plain room's card XOR 3A, worked out apart from the code's own
// scrambling, block by block in the order the card holds them.
using ImagenSerializada = PruebaEmision;

TEST_P(ImagenSerializada, PlainRoomAtVariantByte3A) {
  PeticionHuesped p;
  p.CommonDoors = QStringLiteral("101100");
  ASSERT_EQ(p.Emite(), 0);
  ASSERT_EQ(Claves().VarianteClave, 0x3A);
  const QString esperada = QStringLiteral(
      ";"
      "1,0,7D3A3A3A3B3AF941983A3B3A3B3B3A3A;"
      "1,1,3A3A3A393B3A282A3F1E3A28283F1E46;"
      "1,3,280E00ABFE64C53DBA53C5C5C5C5C5C5;"
      "2,0,3A3A3A3A3A3A3A3A3A3A3A3A3A3A3A3A;"
      "2,1,3A3A3A3A3A3A3A3A3A3A3A3A3A3A3A3A;"
      "2,3,C5C5C5C5C5C5C53DBA53C5C5C5C5C5C5;"
      "3,0,7D3A3A3A3B3A3A3A3A3A3A3A3A3A3A3A;"
      "3,1,3A3A3A3ADA3A282A3F1E3A28283F1E1C;"
      "3,2,3A3A3A3A3A3A3A3A3A3A3A3A3A3A3A3A;"
      "3,3,280E00ABFE64C53DBA53C5C5C5C5C5C5;"
      "4,0,3A3A3A3A3A3A3A3A3A3A3A3A3A3A3A3A;"
      "4,3,280E00ABFE64C53DBA53C5C5C5C5C5C5;"
      "5,0,3A3A3A3A3A3A3A3A3A3A3A3A3A3A3A3A;"
      "5,1,3A3A3A3A3A3A3A3A3A3A3A3A3A3A3A3A;"
      "5,3,C5C5C5C5C5C5C53DBA53C5C5C5C5C5C5;"
      "15,0,280E00ABFE643A3A3A3A3A3A3A3A3A3A;"
      "15,1,3A3A3A3A3A3A3A3A3A3A3A3A3A3A3A3A;"
      "15,2,3A3A3A3A3A3A3A3A3A3A3A3A3A3A3A3A;"
      "15,3,17A0F96DD22CC53DBA53C5C5C5C5C5C5;");
  EXPECT_EQ(p.StringToWrite.toStdString(), esperada.toStdString());
}

EN_AMBOS_MOTORES(ImagenSerializada);

}  // namespace
