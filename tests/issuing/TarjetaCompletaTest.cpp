#include "encoders/ClavesTarjeta.h"
#include "tests/support/SitioEmision.h"

#include <gtest/gtest.h>

namespace {

// Whole guest cards as the in-memory encoder holds them after a request on the demo site,
// block by block, against the cards worked out by hand in tests/issuing/imagenes;
// HAB_REGENERA_IMAGENES=1 rewrites the files instead (only on purpose, after checking).
class TarjetaCompleta : public PruebaEmision {
 protected:
  static QString Texto(const std::map<int, QString>& bloques) {
    QString t;
    for (const auto& [bloque, datos] : bloques) t += QStringLiteral("%1=%2\n").arg(bloque, 3, 10, QLatin1Char('0')).arg(datos);
    return t;
  }

  static void Compara(const char* nombre, PeticionHuesped& peticion) {
    ASSERT_EQ(peticion.Emite(), 0);
    ComparaConImagenGuardada(QStringLiteral("tarjeta_") + QLatin1String(nombre), Texto(BloquesImagen(peticion.StringToWrite)));
  }
};

TEST_P(TarjetaCompleta, PlainRoom) {
  PeticionHuesped p;
  // The pool and the main entrance (key kind C), besides the garage (kind L).
  p.CommonDoors = QStringLiteral("101100");
  Compara("habitacion_normal", p);
}

TEST_P(TarjetaCompleta, RoomWithLiftAccess) {
  PeticionHuesped p;
  p.RoomNo = QStringLiteral("202");
  // No area of key kind L, two of kind C, then the second floor on both lifts: the main
  // lift and the service lift both serve it, so both floor maps hold floor 2.
  p.CommonDoors = QStringLiteral("00") + QStringLiteral("110") + QStringLiteral("010") + QStringLiteral("010");
  Compara("habitacion_ascensores", p);
}

TEST_P(TarjetaCompleta, RoomOfDeviceTypeL) {
  PeticionHuesped p;
  p.RoomNo = QStringLiteral("105");
  Compara("habitacion_tipo_L", p);
}

TEST_P(TarjetaCompleta, GroupRoom) {
  PeticionHuesped p;
  p.RoomNo = QStringLiteral("302");
  p.RoomNo2 = QStringLiteral("303");
  Compara("grupo_habitaciones", p);
}

TEST_P(TarjetaCompleta, RoomWithBeds) {
  PeticionHuesped p;
  p.RoomNo = QStringLiteral("306");
  Compara("habitacion_camas", p);
}

INSTANTIATE_TEST_SUITE_P(Motores, TarjetaCompleta, ::testing::Values(MotorBD::SQLite, MotorBD::MariaDB), NombreMotor);

}  // namespace
