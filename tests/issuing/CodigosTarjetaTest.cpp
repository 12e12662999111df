#include "issuing/CadenaTarjeta.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/CodigosTarjeta.h"
#include "issuing/GrabaTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "shared/EstadoPrograma.h"
#include "shared/RtError.h"
#include "tests/support/SitioEmision.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// One row per code; every class letter an image can carry has its class row, and every
// class row is carried by some code; a route that reads a slot names the slot and its
// values; a code without an image is never written locally.
TEST(CodigosTarjeta, RowsFitTogether) {
  QSet<QString> codigos;
  QSet<QChar> letras;
  for (const CodigoTarjeta& c : CodigosTarjeta()) {
    const QString codigo = QLatin1String(c.codigo);
    EXPECT_FALSE(codigos.contains(codigo)) << "code twice: " << c.codigo;
    codigos.insert(codigo);
    for (QChar letra : QLatin1String(c.clases)) {
      letras.insert(letra);
      EXPECT_EQ(DatosClase(letra).letra, letra) << c.codigo << " carries a class without a row: " << char(letra.unicode());
    }
    const bool leeSlot = c.ruta == RutaServicio::LocalSiSlot || c.ruta == RutaServicio::LocalSalvoSlot;
    EXPECT_EQ(leeSlot, c.slotRuta >= 0) << c.codigo;
    if (leeSlot) {
      EXPECT_LT(c.slotRuta, ArrayCamposTarjeta::NumeroCampos) << c.codigo;
      EXPECT_FALSE(QLatin1String(c.valoresRuta).trimmed().isEmpty()) << c.codigo;
    }
    if (c.genera == nullptr) {
      EXPECT_TRUE(c.ruta == RutaServicio::Servicio && !c.imagenTambien && !c.imagenPorTarjeta && c.clases[0] == 0)
          << c.codigo;
    }
  }
  for (const ClaseTarjeta& k : ClasesTarjeta())
    EXPECT_TRUE(letras.contains(k.letra)) << "no code carries class " << char(k.letra.unicode());
}

using CodigosTarjetaSitio = PruebaEmision;

QChar LetraDe(const QString& registro) {
  bool ok = false;
  const int codigo = registro.left(2).toInt(&ok, 16);
  return ok ? QChar(codigo) : QChar();
}

// The image builder handles every code of the table, here over a guest card's slots: the
// code's class builds an image whose record starts with a letter of the row, or refuses
// slots that do not fit it (or lock data this installation does not compose) with a clear
// error; a code without an image, or outside the table, leaves the buffers empty.
TEST_P(CodigosTarjetaSitio, TheImageBuilderHandlesEveryCode) {
  PeticionHuesped p;
  ASSERT_EQ(p.Emite(), 0) << Estado().ErrorUltimoTexto.toStdString();  // a guest card's slots
  int construidas = 0;
  for (const CodigoTarjeta& c : CodigosTarjeta()) {
    CamposTarjeta[8] = QLatin1String(c.codigo);
    try {
      Genera_CadenaTarjeta();
    } catch (const RtError& e) {
      EXPECT_NE(c.genera, nullptr) << c.codigo;
      EXPECT_FALSE(e.Descripcion.isEmpty()) << c.codigo;
      continue;
    }
    const BuffersTarjeta& b = Buffers();
    const QString registro = !b.CadenaTarjeta.isEmpty() ? b.CadenaTarjeta : b.CadenaAscensor;
    if (c.genera == nullptr) {
      EXPECT_TRUE(registro.isEmpty()) << c.codigo;
      continue;
    }
    ++construidas;
    EXPECT_TRUE(QLatin1String(c.clases).contains(LetraDe(registro))) << c.codigo << ": " << registro.toStdString();
  }
  EXPECT_GE(construidas, 20);
  CamposTarjeta[8] = QStringLiteral("ZZ");
  EXPECT_NO_THROW(Genera_CadenaTarjeta());
  EXPECT_TRUE(Buffers().CadenaTarjeta.isEmpty() && Buffers().CadenaAscensor.isEmpty());
}

// On an encoder-service site the per-card write writes a card locally, builds the image
// again for that card first, or hands the card to the service (which says that it is not
// available yet); the slot that a rule reads decides between the local encoder and the service.
TEST_P(CodigosTarjetaSitio, PerCardRouteOnServiceSites) {
  enum Ruta { Local, Reconstruye, Servicio };
  struct Caso {
    const char* nombre;
    const char* codigo;
    const char* slot6;
    const char* slot9;
    const char* slot18;
    Ruta ruta;
  };
  const Caso casos[] = {
      {"reader card for a lock", "I", "L", "", "", Local},
      {"reader card otherwise", "I", "1", "", "", Servicio},
      {"code 22 for a lock", "22", "L", "", "", Local},
      {"code 22 otherwise", "22", "1", "", "", Servicio},
      {"set-up card for a lock device", "60", "", "", "E", Local},
      {"set-up card for another device", "24", "", "", "C", Servicio},
      {"lift set-up card", "AS", "", "", "", Local},
      {"lift card D", "D", "", "", "", Local},
      {"lift card V", "V", "", "", "", Local},
      {"clock card for a lock", "8", "", "", "S", Local},
      {"clock card otherwise", "8", "", "", "E", Servicio},
      {"configuration card not to a file", "7", "", "COM1", "", Local},
      {"configuration card to a file", "7", "", "file:", "", Servicio},
      {"cards the service never writes", "LC", "", "", "", Local},
      {"cards the service never writes", "7C", "", "", "", Local},
      {"cards the service never writes", "12C", "", "", "", Local},
      {"cards the service never writes", "SR", "", "", "", Local},
      {"cylinder cards", "C3B", "", "", "", Local},
      {"cylinder cards", "C3D", "", "", "", Local},
      {"cylinder cards", "C3S", "", "", "", Local},
      {"a serial for every card", "A", "", "", "", Reconstruye},
      {"a serial for every card", "L", "", "", "", Reconstruye},
      {"guest card", "01", "", "", "", Servicio},
      {"staff card", "3", "", "", "", Servicio},
      {"code outside the table", "zz", "", "", "", Servicio},
  };
  PeticionHuesped p;
  ASSERT_EQ(p.Emite(), 0) << Estado().ErrorUltimoTexto.toStdString();
  Ajustes().SistemaQuilta = true;
  Estado().MostrarMensajes = QStringLiteral("0");
  for (const Caso& c : casos) {
    LimpiaParametros();
    CamposTarjeta[8] = QLatin1String(c.codigo);
    CamposTarjeta[6] = QLatin1String(c.slot6);
    CamposTarjeta[9] = QLatin1String(c.slot9);
    CamposTarjeta[18] = QLatin1String(c.slot18);
    ReiniciaBuffers();
    Estado().ErrorUltimoTexto.clear();
    GrabaTarjeta(1);
    const QString error = Estado().ErrorUltimoTexto;
    // Buffers emptied before the write and full after it: the write built the image again.
    const bool reconstruida = !Buffers().CadenaTarjeta.isEmpty() || !Buffers().CadenaAscensor.isEmpty();
    const Ruta ruta = error.contains(QLatin1String("encoder service")) ? Servicio
                      : reconstruida                                    ? Reconstruye
                                                                        : Local;
    EXPECT_EQ(ruta, c.ruta) << c.nombre << " (" << c.codigo << "): " << error.toStdString();
  }
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Motores, CodigosTarjetaSitio, ::testing::Values(MotorBD::SQLite), NombreMotor);
