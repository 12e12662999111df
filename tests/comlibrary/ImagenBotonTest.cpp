/*
 * Checks where the button puts its picture and which colours it gives it in each state. The
 * ImagenBoton tests prepare a type, change a state or a property, and then read single pixels
 * chosen at the picture's edges, where a shift of one pixel shows. The PosicionImagen cases
 * instead compare the picture's corner with the caption's rectangle, on a larger button with a
 * parent of its own.
 */
#include "tests/comlibrary/BotonPrueba.h"

#include <gtest/gtest.h>

namespace {

// A 4 x 4 red bitmap whose top-left pixel is the mask colour (green); on a 40 x 20 button
// with no caption it sits centred at (18, 8).
QImage Rojo(QRgb color = qRgb(255, 0, 0)) {
  QImage img(4, 4, QImage::Format_RGB32);
  img.fill(color);
  img.setPixel(0, 0, qRgb(0, 255, 0));
  return img;
}

struct ImagenBoton : testing::Test {
  void Prepara(int tipo) {
    b.Esquema(false);
    b.boton->setMaskColor(0x00FF00);
    b.boton->setButtonType(tipo);
    b.boton->setPictureNormal(Rojo());
    b.Muestra();
  }
  BotonPrueba b;
};

// ColorRGB values hold red in the low byte, the reverse of qRgb: qRgb(255, 0, 0) is read back as
// 0x0000FF.
constexpr ColorRGB kCara = 0xC0C0C0, kRojo = 0x0000FF;

TEST_F(ImagenBoton, UpDrawsPictureWithMaskTransparent) {
  Prepara(10);
  // (40 - 4) / 2 = 18 and (20 - 4) / 2 = 8, so the picture covers 18 to 21 by 8 to 11 and (22, 11)
  // is the first pixel past it.
  EXPECT_EQ(b.boton->PicX(), 18);
  EXPECT_EQ(b.boton->PicY(), 8);
  EXPECT_EQ(b.Pixel(18, 8), kCara);
  EXPECT_EQ(b.Pixel(19, 8), kRojo);
  EXPECT_EQ(b.Pixel(21, 11), kRojo);
  EXPECT_EQ(b.Pixel(22, 11), kCara);
  b.boton->setUseMaskColor(false);
  EXPECT_EQ(b.Pixel(18, 8), 0x00FF00u);
}

TEST_F(ImagenBoton, GreyscaleOnlyWhileNotHovered) {
  Prepara(10);
  b.boton->setUseGreyscale(true);
  EXPECT_EQ(b.Pixel(19, 9), 0x4C4C4Cu);  // red 255 gives grey 76
  b.Pon(BotonPrueba::Encima);
  EXPECT_EQ(b.Pixel(19, 9), kRojo);
}

TEST_F(ImagenBoton, DownMovesPictureByOnePixel) {
  Prepara(10);
  b.Pon(BotonPrueba::Abajo);
  // The moved picture covers 19 to 22 by 9 to 12, leaving column 18 to the face.
  EXPECT_EQ(b.Pixel(18, 9), kCara);
  EXPECT_EQ(b.Pixel(22, 12), kRojo);
}

TEST_F(ImagenBoton, DisabledIsEngraved) {
  Prepara(10);
  b.Pon(BotonPrueba::Deshabilitado);
  EXPECT_EQ(b.Pixel(19, 9), 0x808080u);   // dark copy in the shadow colour
  EXPECT_EQ(b.Pixel(22, 12), 0xFFFFFFu);  // light copy one pixel down and right
  EXPECT_EQ(b.Pixel(18, 8), kCara);
}

TEST_F(ImagenBoton, DisabledGradientIsGreyMovedByOne) {
  Prepara(3);
  b.Pon(BotonPrueba::Deshabilitado);
  EXPECT_EQ(b.Pixel(22, 12), 0x4C4C4Cu);
  // The masked corner has moved to (19, 9), so (20, 9) is the first grey pixel of the top row.
  EXPECT_EQ(b.Pixel(20, 9), 0x4C4C4Cu);
}

TEST_F(ImagenBoton, DisabledOutlinedIsOneShadowSilhouette) {
  Prepara(5);
  b.Pon(BotonPrueba::Deshabilitado);
  EXPECT_EQ(b.Pixel(19, 9), 0x808080u);
  // A second copy one pixel down and right would colour this pixel.
  EXPECT_EQ(b.Pixel(22, 12), kCara);
}

TEST_F(ImagenBoton, HoverShowsPictureOver) {
  Prepara(10);
  b.boton->setPictureOver(Rojo(qRgb(0, 0, 255)));
  EXPECT_EQ(b.Pixel(19, 9), kRojo);
  b.Pon(BotonPrueba::Encima);
  EXPECT_EQ(b.Pixel(19, 9), 0xFF0000u);
}

TEST_F(ImagenBoton, SelectHoveredLooksLifted) {
  Prepara(9);
  b.Pon(BotonPrueba::Encima);
  // Row 7 lies above the unmoved picture, so red here proves the lift.
  EXPECT_EQ(b.Pixel(18, 7), kRojo);       // picture up and left
  EXPECT_EQ(b.Pixel(22, 12), 0x808080u);  // shadow down and right
}

TEST_F(ImagenBoton, RaisedEffectAddsRims) {
  Prepara(10);
  b.boton->setSpecialEffect(1);
  // 192 - 40 = 152 (0x98) and 192 + 40 = 232 (0xE8) in each channel.
  EXPECT_EQ(b.Pixel(22, 12), 0x989898u);  // face -40 down and right
  EXPECT_EQ(b.Pixel(17, 8), 0xE8E8E8u);   // face +40 up and left
  EXPECT_EQ(b.Pixel(19, 9), kRojo);
}

TEST(ImagenBotonSinNormal, PictureOverAloneDrawsNothing) {
  BotonPrueba b;
  b.Esquema(false);
  b.boton->setButtonType(10);
  b.boton->setPictureOver(Rojo());
  b.Muestra();
  b.Pon(BotonPrueba::Encima);
  // Row 10 would cross the picture at columns 18 to 21 if it were drawn.
  for (int x = 0; x < 40; ++x) ASSERT_EQ(b.Pixel(x, 10), kCara) << x;
}

struct CasoPosicion {
  const char* nombre;
  int posicion;
};

class PosicionImagen : public testing::TestWithParam<CasoPosicion> {};

TEST_P(PosicionImagen, LeavesItsGapToTheCaption) {
  QWidget padre;
  auto* boton = new chameleonButton(&padre);
  boton->setGeometry(0, 0, 120, 60);
  boton->setCaption("Ab");
  boton->setPicturePosition(GetParam().posicion);
  // The pixels are left unset because only the 10 x 8 size matters here.
  boton->setPictureNormal(QImage(10, 8, QImage::Format_RGB32));
  padre.show();
  const RectBoton r = boton->rcCaption();
  // PicX and PicY are the picture's top-left corner, so its own size is subtracted only on the
  // left and above. The gap is 4 pixels sideways and 2 vertically.
  switch (GetParam().posicion) {
    case 0:
      EXPECT_EQ(boton->PicX(), r.left - 10 - 4);
      EXPECT_EQ(boton->PicY(), (60 - 8) / 2);
      break;
    case 1:
      EXPECT_EQ(boton->PicX(), r.right + 4);
      break;
    case 2:
      EXPECT_EQ(boton->PicY(), r.top - 8 - 2);
      EXPECT_EQ(boton->PicX(), (120 - 10) / 2);
      break;
    case 3:
      EXPECT_EQ(boton->PicY(), r.bottom + 2);
      break;
    case 4:
      // Centred on the button: (120 - 10) / 2 = 55 and (60 - 8) / 2 = 26.
      EXPECT_EQ(boton->PicX(), 55);
      EXPECT_EQ(boton->PicY(), 26);
      break;
  }
  // A blank caption centres the picture whatever the position says.
  boton->setCaption("   ");
  EXPECT_EQ(boton->PicX(), 55);
  EXPECT_EQ(boton->PicY(), 26);
}

// Each nombre becomes part of a test's name, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Casos, PosicionImagen,
                         testing::Values(CasoPosicion{"Left", 0}, CasoPosicion{"Right", 1}, CasoPosicion{"Top", 2},
                                         CasoPosicion{"Bottom", 3}, CasoPosicion{"Behind", 4}),
                         [](const auto& info) { return std::string(info.param.nombre); });

}  // namespace
