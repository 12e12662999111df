/*
 * Exercises the card operations with encoder type 16, where blocks are written to an image in
 * memory and not to a card. SetUp fixes the card kind and keys and then starts the image, and each
 * test writes through RF_ or RAW_ calls and looks at the stored blocks. The rules covered are the
 * size of the image, which trailer goes with a data write, which trailers are refused, and the
 * limits on sector and block. The finished image is then turned into text with RAW_ObtenerImagen.
 */
#include "encoders/ImagenTarjeta.h"

#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/OperacionesTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "shared/RtError.h"
#include "tests/support/SitioBD.h"

#include "tests/encoders/EstadoTarjetaLimpio.h"
#include "tests/support/Comprobaciones.h"

#include <gtest/gtest.h>

namespace {

const QString ClaveSitio = QStringLiteral("12 34 3A 91 C4 5E");
const QString DatosBloque = QStringLiteral("47 00 00 01 2A FF FF FF FF 00 00 00 01 01 00 00");
// The site key as key A, the access bytes, and FF throughout as key B. A data write puts this in
// the last block of a sector that has no trailer of its own.
const QString TrailerPorDefecto = ClaveSitio + QStringLiteral(" FF 07 80 69 FF FF FF FF FF FF");

class ImagenTarjeta : public EstadoTarjetaLimpio {
 protected:
  void SetUp() override {
    EstadoTarjetaLimpio::SetUp();
    Ajustes().TipoGrabador = 16;
    Grabador().TipoTarjetaEsperada = EstadoGrabador::Mifare1K;
    Claves().ClaveNueva = ClaveSitio;
    ClavesSegunVersionCon(true);
    // Comes last because it sizes the image from TipoTarjetaEsperada.
    RAW_IniciarImagen();
  }

  // Gives empty text for a block that was never written, which the tests use to tell it from one
  // written with zeros.
  static QString Bloque(int sector, int bloque) {
    return Imagen().ImagenTarjeta[static_cast<size_t>(BloqueAbsoluto(sector, bloque))].TipoHexSep();
  }
};

TEST_F(ImagenTarjeta, SizeFollowsTheExpectedCardKind) {
  EXPECT_EQ(Imagen().ImagenTarjeta.size(), 64u);
  Grabador().TipoTarjetaEsperada = EstadoGrabador::CualquierTarjeta;
  RAW_IniciarImagen();
  EXPECT_EQ(Imagen().ImagenTarjeta.size(), 256u);
  RAW_Grabar_Bloque_HEX(1, 0, DatosBloque, 0);
  // This kind brings no size of its own: the image keeps its 256 blocks but loses their content.
  // After ReiniciaImagen there is no earlier size to keep, and the same call raises an error.
  Grabador().TipoTarjetaEsperada = EstadoGrabador::Ultralight;
  RAW_IniciarImagen();
  EXPECT_EQ(Imagen().ImagenTarjeta.size(), 256u);
  EXPECT_EQ(RAW_ObtenerImagen(), QStringLiteral(";"));
  // The kind of this card decides, whatever the previous card expected.
  RAW_IniciarImagen(EstadoGrabador::Mifare1K);
  EXPECT_EQ(Imagen().ImagenTarjeta.size(), 64u);
  ReiniciaImagen();
  EXPECT_EQ(NumeroDeError([] { RAW_IniciarImagen(); }), Errores::FueraDeIntervalo);
}

TEST_F(ImagenTarjeta, ConnectReportsTheImageAsACardOfItsKind) {
  EXPECT_EQ(RAW_Conectar(), 0);
  EXPECT_EQ(Grabador().TipoTarjetaDetectada, EstadoGrabador::Mifare1K);
  RAW_IniciarImagen(EstadoGrabador::Mifare4K);
  RAW_Conectar();
  EXPECT_EQ(Grabador().TipoTarjetaDetectada, EstadoGrabador::Mifare4K);
  ReiniciaImagen();
  RAW_Conectar();
  EXPECT_EQ(Grabador().TipoTarjetaDetectada, EstadoGrabador::NoReconocida) << "no image, no card";
}

TEST_F(ImagenTarjeta, BlockWriteStoresDataAndTheDefaultTrailer) {
  EXPECT_EQ(RF_GrabarBloque(0, 1, DatosBloque, 0), 0);
  EXPECT_EQ(Bloque(0, 1), DatosBloque);
  EXPECT_EQ(Bloque(0, 3), TrailerPorDefecto);
  EXPECT_TRUE(Bloque(0, 0).isEmpty()) << "the manufacturer block is never written";
  EXPECT_EQ(Grabador().CodigoTipoClave, TipoClave::A);
  EXPECT_EQ(Claves().SectoresGrabados, QStringLiteral("00,"));
}

TEST_F(ImagenTarjeta, TrailersNeedPermissionOutsideTheMadSectors) {
  const QString trailer = QStringLiteral("C9 E9 B1 E0 E0 C7 78 77 88 C1 11 22 33 44 55 66");
  // A trailer without permission is skipped and still reports 0, so only the block itself shows
  // that nothing was stored. Sector 8 takes one with the same argument, and -1 gives permission
  // elsewhere.
  EXPECT_EQ(RAW_Grabar_Bloque_HEX(5, 3, trailer, 0), 0);
  EXPECT_TRUE(Bloque(5, 3).isEmpty());
  EXPECT_EQ(RAW_Grabar_Bloque_HEX(8, 3, trailer, 0), 0);
  EXPECT_EQ(Bloque(8, 3), trailer);
  EXPECT_EQ(RAW_Grabar_Bloque_HEX(5, 3, trailer, -1), 0);
  EXPECT_EQ(Bloque(5, 3), trailer);
  // A later data write in the sector puts the default trailer back.
  RAW_Grabar_Bloque_HEX(5, 0, DatosBloque, 0);
  EXPECT_EQ(Bloque(5, 3), TrailerPorDefecto);
}

TEST_F(ImagenTarjeta, TrailersThatWouldLockTheSectorAreRefused) {
  // The access bytes are 49 83 73. MIFARE Classic stores each access bit twice, once inverted: the
  // high half of 83 is 8, so the low half of the first byte would have to be 7, but it is 9.
  const QString bloqueante = QStringLiteral("C9 E9 B1 E0 E0 C7 49 83 73 D0 11 22 33 44 55 66");
  EXPECT_EQ(RAW_Grabar_Bloque_HEX(5, 3, bloqueante, -1), ResultadoTarjeta::TrailerNoValido);
  EXPECT_EQ(Bloque(5, 3), TrailerPorDefecto) << "the sector keeps a sound trailer";
  // A key pair that is not a key cannot make a trailer either.
  Claves().ClaveNueva.clear();
  EXPECT_EQ(RAW_Grabar_Bloque_HEX(6, 0, DatosBloque, 0), ResultadoTarjeta::TrailerNoValido);
  EXPECT_TRUE(Bloque(6, 0).isEmpty());
  EXPECT_EQ(Imagen().RawUltimoResultado, ResultadoTarjeta::TrailerNoValido);
}

TEST_F(ImagenTarjeta, ChecksumBlockBringsTheStoredTrailerOfItsSector) {
  EXPECT_EQ(RF_GrabarBloqueChecksum(QStringLiteral("01 02"), 9, 0), 0);
  EXPECT_EQ(Bloque(9, 0), QStringLiteral("01 02 03 00 00 00 00 00 00 00 00 00 00 00 00 00"));
  EXPECT_EQ(Bloque(9, 3), TrailerAlmacenado(9));
  EXPECT_TRUE(TrailerCumpleReglaAcceso(TrailerAlmacenado(9)));
  // The last argument selects the directory trailer for sector 0. Sector 4, with neither that nor
  // a stored trailer, gets the default one.
  EXPECT_EQ(RF_GrabarBloqueChecksum(QStringLiteral("01 02"), 0, 1), 0);
  EXPECT_EQ(Bloque(0, 3), Claves().TrailerMAD1);
  EXPECT_EQ(RF_GrabarBloqueChecksum(QStringLiteral("01 02"), 4, 0), 0);
  EXPECT_EQ(Bloque(4, 3), TrailerPorDefecto);
}

TEST_F(ImagenTarjeta, RecordAtBlockTwoKeepsOnlyItsFirstHalf) {
  // The second half would fall on block 3, the sector's trailer, so it is dropped.
  EXPECT_EQ(RF_GrabarRegistro32(QStringLiteral("47 01"), 3, 2), 0);
  EXPECT_EQ(Bloque(3, 2), QStringLiteral("47 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
  EXPECT_EQ(RF_GrabarRegistro32(QStringLiteral("47 01"), 4, 0), 0);
  const QString registro = PreparaRegistroCRC8(QStringLiteral("47 01"), 31);
  EXPECT_EQ(Bloque(4, 0) + u' ' + Bloque(4, 1), registro);
}

TEST_F(ImagenTarjeta, ScheduleTableFollowsATRecord) {
  SitioBD demo(MotorBD::SQLite);
  demo.Carga();
  // Set again after Carga, so that the writes below go to the image whatever encoder the loaded
  // site uses.
  Ajustes().TipoGrabador = 16;
  demo.Ejecuta(QStringLiteral("DELETE FROM horarios"));
  EXPECT_EQ(RF_GrabarRegistro32(QStringLiteral("54 00 00 00 01"), 1, 0), 0);
  // Entry 1 of an empty schedule table opens at every hour of every day.
  EXPECT_TRUE(Bloque(2, 0).startsWith(QStringLiteral("01 FF FF FF FF FF FF FF FF FF FF FF FF 7F 00")));
  // Three records fit in a sector, so the 24 fill sectors 2 to 9, and the last one (18 hex) lands
  // in sector 2 + 23 / 3 = 9, block 2.
  EXPECT_TRUE(Bloque(9, 2).startsWith(QStringLiteral("18 00")));
  EXPECT_TRUE(Bloque(10, 0).isEmpty());
  // From sector 8 on the table would run past a 1K card: that is an error, not a wrap.
  EXPECT_EQ(NumeroDeError([] { RF_GrabarRegistro32(QStringLiteral("54"), 8, 0); }), Errores::FueraDeIntervalo);
}

TEST_F(ImagenTarjeta, EveryIndexIsBoundsChecked) {
  EXPECT_EQ(NumeroDeError([] { RF_GrabarBloque(16, 0, DatosBloque, 0); }), Errores::FueraDeIntervalo);
  EXPECT_EQ(NumeroDeError([] { RF_GrabarBloque(1, 4, DatosBloque, 0); }), Errores::FueraDeIntervalo);
  // Sector 16 lies past this 1K image but exists on a 4K card; 40 is past both, and raises a
  // different error.
  EXPECT_EQ(NumeroDeError([] { RF_GrabarBloque(40, 0, DatosBloque, 0); }), Errores::Desbordamiento);
  QString datos;
  EXPECT_EQ(NumeroDeError([&] { RF_LeerBloque(20, 0, datos); }), Errores::FueraDeIntervalo);
  EXPECT_TRUE(Bloque(0, 0).isEmpty());
}

TEST_F(ImagenTarjeta, ReadGivesOneCharacterPerByte) {
  QString datos;
  EXPECT_EQ(RF_LeerBloque(2, 1, datos), 0);
  // An unwritten block reads as sixteen zero characters with result 0, not as a failure.
  EXPECT_EQ(datos, QString(16, QChar(0)));
  RF_GrabarBloque(2, 1, DatosBloque, 0);
  RF_LeerBloque(2, 1, datos);
  EXPECT_EQ(datos.size(), 16);
  EXPECT_EQ(datos.at(0), QChar(u'G'));
  EXPECT_EQ(datos.at(4).unicode(), 0x2A);
}

TEST_F(ImagenTarjeta, SectorWriteFillsThreeBlocks) {
  EXPECT_EQ(RF_GrabarSectorB(QStringLiteral("AA BB"), 6), 0);
  EXPECT_EQ(Bloque(6, 0), QStringLiteral("AA BB 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
  EXPECT_EQ(Bloque(6, 2), QStringLiteral("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
  EXPECT_EQ(Claves().SectoresGrabados, QStringLiteral("06,"));
}

TEST_F(ImagenTarjeta, SerialisationXorsEveryByteWithTheVariantByte) {
  EXPECT_EQ(RAW_ObtenerImagen(), QStringLiteral(";"));
  Claves().VarianteClave = 0x3A;
  RF_GrabarBloque(0, 1, DatosBloque, 0);
  // Each entry is sector, block and data, and only written blocks appear. The first data byte, 47,
  // becomes 47 xor 3A = 7D; the sector and block numbers are left as they are.
  const QString esperado = QStringLiteral(";0,1,") + XorCadenaHex(QString(DatosBloque).remove(u' '), 0x3A) +
                           QStringLiteral(";0,3,") + XorCadenaHex(QString(TrailerPorDefecto).remove(u' '), 0x3A) + u';';
  EXPECT_EQ(RAW_ObtenerImagen(), esperado);
  EXPECT_EQ(XorCadenaHex(QStringLiteral("0a1b"), 0), QStringLiteral("0A1B"));
  EXPECT_EQ(XorCadenaHex(QStringLiteral("0A1B"), 0xFF), QStringLiteral("F5E4"));
}

TEST_F(ImagenTarjeta, FourKImageGoesBlockByBlockAndStopsAtTheFirstFailure) {
  Grabador().TipoTarjetaEsperada = EstadoGrabador::Mifare4K;
  RAW_IniciarImagen();
  QString texto;
  // The text holds data blocks only: 16 sectors of 3 from sector 16 and 8 of 15 from sector 32
  // make 168. Each block is filled with its own index, so sector 32 starts with 48 (30 hex) and
  // the last data block holds 167 (A7).
  for (int k = 0; k < 168; ++k) texto += QString::asprintf("%02X ", k).repeated(16);
  EXPECT_EQ(RF_GrabarImagen4K(texto), 0);
  EXPECT_TRUE(Bloque(16, 0).startsWith(QStringLiteral("00 00")));
  EXPECT_TRUE(Bloque(32, 0).startsWith(QStringLiteral("30 30")));
  EXPECT_TRUE(Bloque(39, 14).startsWith(QStringLiteral("A7 A7")));
  EXPECT_TRUE(Bloque(39, 15).startsWith(ClaveSitio));
}

}  // namespace
