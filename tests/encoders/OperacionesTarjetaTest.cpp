/*
 * Checks the card helpers that the encoder drivers share: block numbering, check bytes, sector
 * trailers, and the RF_ functions that pick a driver from Ajustes().TipoGrabador. The arithmetic
 * and trailer tests pass values in and compare the returned number or spaced hex text, with no
 * encoder involved. The last two tests set the encoder type first and then call the RF_ functions,
 * whose results and sector trace depend on that shared state. The fixture is EstadoTarjetaLimpio
 * under another name.
 */
#include "encoders/OperacionesTarjeta.h"

#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "lockdb/AjustesSitio.h"
#include "shared/RtError.h"

#include "tests/encoders/EstadoTarjetaLimpio.h"

#include <gtest/gtest.h>

namespace {

using OperacionesTarjeta = EstadoTarjetaLimpio;

// Sectors 0 to 31 hold 4 blocks and sectors 32 to 39 hold 16, so sector 33 block 2 is 128 + 16 + 2
// = 146. The cases sit on both sides of the change at block 128.
TEST_F(OperacionesTarjeta, BlockArithmeticCoversBothSectorSizes) {
  struct Caso {
    int sector, bloque, absoluto;
  } casos[] = {{0, 1, 1}, {31, 3, 127}, {32, 0, 128}, {39, 15, 255}, {33, 2, 146}};
  for (const auto& c : casos) {
    EXPECT_EQ(BloqueAbsoluto(c.sector, c.bloque), c.absoluto) << c.sector << "/" << c.bloque;
    // Starts at a value no block has, so an output left unset fails the check.
    int bloque = -1;
    EXPECT_EQ(SectorDeBloque(c.absoluto, bloque), c.sector);
    EXPECT_EQ(bloque, c.bloque);
  }
  // Block 0 of sector 0 holds the manufacturer data, so data starts at block 1 there.
  EXPECT_EQ(PrimerBloqueDatos(0), 1);
  EXPECT_EQ(PrimerBloqueDatos(5), 20);
  EXPECT_EQ(GrupoInicialSector(5), 5);
  // Groups count four blocks: sector 33 starts at block 144, and 144 / 4 = 36.
  EXPECT_EQ(GrupoInicialSector(33), 36);
}

TEST_F(OperacionesTarjeta, BlocksPastTheLastOneFailInsteadOfWrapping) {
  try {
    // Sector 40 would start at 128 + 8 * 16 = 256, which a single byte would hold as 0.
    BloqueAbsoluto(40, 0);
    FAIL() << "sector 40 must not wrap onto sector 0";
  } catch (const RtError& e) {
    EXPECT_EQ(e.Numero, Errores::Desbordamiento);
  }
  int b = 0;
  EXPECT_THROW(SectorDeBloque(256, b), RtError);
  EXPECT_THROW(BloqueAbsoluto(-1, 0), RtError);
}

TEST_F(OperacionesTarjeta, CrcRecordIsPaddedOrCutBeforeItsCheckByte) {
  EXPECT_EQ(PreparaRegistroCRC8(QStringLiteral("01 02"), 3), QStringLiteral("01 02 00 3A"));
  // Cut to n bytes first: the CRC is that of the kept bytes.
  EXPECT_EQ(PreparaRegistroCRC8(QStringLiteral("01 02 00 FF"), 3), PreparaRegistroCRC8(QStringLiteral("01 02"), 3));
  EXPECT_EQ(PreparaRegistroCRC8(QString(), 31).split(u' ').size(), 32);
}

TEST_F(OperacionesTarjeta, ChecksumBlockCarriesTheXorOfItsData) {
  // 01 xor 02 xor 04 is 07; zeros fill the block after the check byte.
  EXPECT_EQ(PreparaBloqueChecksum(QStringLiteral("01 02 04")),
            QStringLiteral("01 02 04 07 00 00 00 00 00 00 00 00 00 00 00 00"));
  const QString quince = QStringLiteral("01 01 01 01 01 01 01 01 01 01 01 01 01 01 01");
  EXPECT_EQ(PreparaBloqueChecksum(quince), quince + QStringLiteral(" 01"));
  const QString trailer = QStringLiteral("FF FF FF FF FF FF FF 07 80 69 FF FF FF FF FF FF");
  // Sixteen bytes leave no room for a check byte, so a full trailer passes unchanged.
  EXPECT_EQ(PreparaBloqueChecksum(trailer), trailer);
}

// The first three access bytes store each access bit both plain and inverted. FF 07 81 fails
// because the low digit 1 of 81 needs E, not F, as the high digit of the first byte. The fourth
// byte takes no part.
TEST_F(OperacionesTarjeta, TrailerAccessBitsMustBeComplemented) {
  struct Caso {
    const char* acceso;
    bool valido;
  } casos[] = {
      {"FF 07 80 69", true},  {"78 77 88 C1", true},  {"08 77 8F 00", true},
      {"49 83 73 D0", false}, {"5E 84 DB DB", false}, {"1A 33 EB FD", false},
      {"DC 59 77 74", false}, {"FF 07 81 69", false},
  };
  for (const auto& c : casos) {
    const QString trailer = QStringLiteral("C9 E9 B1 E0 E0 C7 ") + QLatin1String(c.acceso) + QStringLiteral(" B7 3E 68 F1 0C 59");
    EXPECT_EQ(TrailerCumpleReglaAcceso(trailer), c.valido) << c.acceso;
  }
  EXPECT_FALSE(TrailerCumpleReglaAcceso(QStringLiteral("FF 07 80 69 FF FF FF FF FF FF")));
  EXPECT_FALSE(TrailerCumpleReglaAcceso(QString()));
}

// Every driver re-keys with this trailer: sixteen single-spaced bytes a card accepts,
// whichever key type the new key goes in as.
TEST_F(OperacionesTarjeta, ReKeyTrailerIsAValidSixteenByteTrailerForBothKeyTypes) {
  ClavesSegunVersionCon(true);
  const QString clave = QStringLiteral("12 34 56 78 9A BC");
  const QString conA = TrailerRecodificacion(5, clave, true);
  EXPECT_TRUE(conA.startsWith(clave + QStringLiteral(" FF 07 80 69 "))) << conA.toStdString();
  for (int sector : {0, 5}) {
    const QString conB = TrailerRecodificacion(sector, clave, false);
    // Ten spaced bytes take 10 * 2 + 9 = 29 characters: key A and the access bytes stay, and only
    // key B is replaced.
    const QString almacenado = AjustaBytes(sector == 0 ? Claves().TrailerMAD1 : Claves().TrailerMAD2, 16);
    EXPECT_EQ(conB, almacenado.left(29) + u' ' + clave) << sector;
  }
  for (const QString& t : {conA, TrailerRecodificacion(0, clave, false), TrailerRecodificacion(5, clave, false)}) {
    EXPECT_EQ(t.split(u' ').size(), 16) << t.toStdString();  // no empty group: a hex text parses
    EXPECT_TRUE(TrailerCumpleReglaAcceso(t)) << t.toStdString();
  }
}

TEST_F(OperacionesTarjeta, UnknownEncoderOffersNothingButStillTracesWrittenSectors) {
  Ajustes().TipoGrabador = 99;
  QString datos;
  EXPECT_EQ(RF_Conectar(0), ResultadoTarjeta::NoOfrecida);
  EXPECT_EQ(RF_DetectaTarjeta(), ResultadoTarjeta::NoOfrecida);
  EXPECT_EQ(RF_LeerBloque(1, 0, datos), ResultadoTarjeta::NoOfrecida);
  EXPECT_EQ(RF_GrabarBloque(1, 0, QStringLiteral("00"), 0), ResultadoTarjeta::NoOfrecida);
  EXPECT_EQ(RF_GrabarRegistro32(QStringLiteral("00"), 3, 0), ResultadoTarjeta::NoOfrecida);
  EXPECT_EQ(RF_GrabarBloqueChecksum(QStringLiteral("00"), 12, 0), ResultadoTarjeta::NoOfrecida);
  EXPECT_EQ(RF_GrabarSector(QStringLiteral("00"), 4), ResultadoTarjeta::NoOfrecida);
  EXPECT_EQ(RF_Desconectar(), 0);
  // Sectors are traced in call order as two digits and a comma, even though the writes were
  // refused; the read of sector 1 adds nothing.
  EXPECT_EQ(Claves().SectoresGrabados, QStringLiteral("01,03,12,04,"));
}

TEST_F(OperacionesTarjeta, TapwellWorksOnTheImageWithoutTheSecondSectorFunction) {
  Ajustes().TipoGrabador = 14;
  EXPECT_EQ(RF_GrabarSectorB(QStringLiteral("00"), 4), ResultadoTarjeta::NoOfrecida);
  EXPECT_EQ(RF_DetectaTarjeta(), ResultadoTarjeta::NoOfrecida);
  // No peer is started here, so a result of 0 does not show that a link is open.
  EXPECT_EQ(RF_Conectar(0), 0);
}

}  // namespace
