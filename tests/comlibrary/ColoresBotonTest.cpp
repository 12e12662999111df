/*
 * Checks the pure parts of the button's painting: colour arithmetic, the palette of each scheme,
 * picture drawing and window shapes. Colour and region cases are tables run by one parameterised
 * test each, while palettes and pictures have tests of their own. Nothing here needs a widget:
 * ComputeColors takes a filled EntradaColores, DrawPictureEx paints onto a QImage whose pixels are
 * then read, and MakeButtonRegion returns a QRegion to probe. Expected values are exact, so
 * rounding and clamping are part of what is fixed.
 */
#include "comlibrary/ui/ColoresBoton.h"
#include "comlibrary/ui/DibujoImagen.h"
#include "comlibrary/ui/RegionBoton.h"
#include "tests/support/Comprobaciones.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The calculation is kept as a function so that it runs inside the test, not while the table of
// cases is being built.
struct CasoColor {
  const char* nombre;
  std::function<ColorRGB()> calcula;
  ColorRGB esperado;
};

class Colores : public testing::TestWithParam<CasoColor> {};

TEST_P(Colores, GivesExpectedColour) {
  // The computed colour is added in hexadecimal, since a failed comparison prints the numbers in
  // decimal.
  EXPECT_EQ(GetParam().calcula(), GetParam().esperado) << std::hex << GetParam().calcula();
}

// A plain shift adds the amount to each channel and clamps: 0x40 + 31 = 0x5F. The soft variant
// halves it first, -25 / 2 = -12, so 0x80 becomes 0x74. The blue-scaled variant moves blue by blue
// x amount / 192: 96 - 24 = 72, and for 200 the step of -12.5 is cut to -12, giving 188.
// Lightening moves a channel towards 255 by amount / 255: 0x80 at 128 gains 63 and becomes 0xBF.
INSTANTIATE_TEST_SUITE_P(
    Casos, Colores,
    testing::Values(
        CasoColor{"ShiftUpClampsAtWhite", [] { return ShiftColor(0x808080, 200); }, 0xFFFFFF},
        CasoColor{"ShiftDownClampsAtBlack", [] { return ShiftColor(0x808080, -200); }, 0x000000},
        CasoColor{"ShiftZeroKeeps", [] { return ShiftColor(0x123456, 0); }, 0x123456},
        CasoColor{"ShiftMovesEachChannel", [] { return ShiftColor(0x406080, 31); }, 0x5F7F9F},
        CasoColor{"SoftBevelHalvesTowardsZero", [] { return ShiftColor(0x808080, -25, false, true); }, 0x747474},
        CasoColor{"BlueScaledDown", [] { return ShiftColor(RGBColor(100, 100, 96), -48, true); },
                  RGBColor(52, 52, 72)},
        CasoColor{"BlueScaledDropsFractionTowardsZero", [] { return ShiftColor(RGBColor(0, 0, 200), -12, true); },
                  RGBColor(0, 0, 188)},
        CasoColor{"BlueScaledUpClamps", [] { return ShiftColor(RGBColor(250, 0, 240), 16, true); },
                  RGBColor(255, 16, 255)},
        CasoColor{"LightenBlack", [] { return LightenColor(0x000000, 176); }, 0xB0B0B0},
        CasoColor{"LightenWhiteStaysWhite", [] { return LightenColor(0xFFFFFF, 100); }, 0xFFFFFF},
        CasoColor{"LightenZeroKeeps", [] { return LightenColor(0x123456, 0); }, 0x123456},
        CasoColor{"LightenFullGivesWhite", [] { return LightenColor(0x123456, 255); }, 0xFFFFFF},
        CasoColor{"LightenNavyHalfway", [] { return LightenColor(0x800000, 128); }, 0xBF8080},
        CasoColor{"LightenSelectionTint", [] { return LightenColor(0x6A240A, 176); }, 0xD0BBB3},
        CasoColor{"TranslateRgbAsItIs", [] { return TranslateColor(0x00123456); }, 0x123456},
        CasoColor{"TranslatePaletteRgb", [] { return TranslateColor(0x02123456); }, 0x123456},
        CasoColor{"TranslateButtonFace", [] { return TranslateColor(ColorSistema(15)); }, 0xC8D0D4},
        CasoColor{"TranslateButtonText", [] { return TranslateColor(ColorSistema(18)); }, 0x000000},
        CasoColor{"TranslateUnknownSystemIndexIsBlack", [] { return TranslateColor(ColorSistema(99)); }, 0},
        CasoColor{"TranslatePaletteIndexIsBlack", [] { return TranslateColor(0x01000005); }, 0}),
    NombreDeCaso{});

// One input is reused throughout, so values set for one scheme remain for the next. Each block
// then shows which of the competing sources its scheme reads.
TEST(ComputeColors, SchemesTakeTheirSources) {
  EntradaColores e;
  e.backColor = 0x406080;
  e.foreColor = 0x0000FF;
  e.backOver = 0x204060;
  e.foreOver = 0x00FF00;
  e.maskColor = ColorSistema(15);
  e.fondoContenedor = 0x102030;
  e.textoContenedor = 0x0A0B0C;

  e.colorScheme = SchemeStandard;  // ignores the colour properties
  ColoresBoton c = ComputeColors(e);
  EXPECT_EQ(c.cFace, 0xC0C0C0u);
  EXPECT_EQ(c.cText, 0u);
  EXPECT_EQ(c.cSelLight, 0xD1ADADu);
  EXPECT_EQ(c.cFaceXP, 0xF0F0F0u);
  // The mask colour is a system reference here and comes out resolved to plain RGB, even under the
  // scheme that ignores the other colour properties.
  EXPECT_EQ(c.cMask, 0xC8D0D4u);

  e.colorScheme = SchemeCustom;  // ignores the system colours
  c = ComputeColors(e);
  EXPECT_EQ(c.cFace, 0x406080u);
  EXPECT_EQ(c.cFaceO, 0x204060u);
  EXPECT_EQ(c.cTextO, 0x00FF00u);
  // Each channel of the face drops by 0x40: 0x40 becomes 0, 0x60 becomes 0x20 and 0x80 becomes
  // 0x40.
  EXPECT_EQ(c.cShadow, 0x002040u);
  EXPECT_EQ(c.cSel, 0u);
  EXPECT_EQ(c.cSelLight, 0x406080u);

  e.colorScheme = SchemeContainer;
  c = ComputeColors(e);
  EXPECT_EQ(c.cFace, 0x102030u);
  // The hover face follows the container too; the 0x204060 still set in backOver has no effect.
  EXPECT_EQ(c.cFaceO, 0x102030u);
  EXPECT_EQ(c.cText, 0x0A0B0Cu);
  EXPECT_EQ(c.cSel, 0x6A240Au);

  // The values 0 and 7 give the same colours as SchemeSystem.
  for (int esquema : {int(SchemeSystem), 0, 7}) {
    e.colorScheme = esquema;
    c = ComputeColors(e);
    EXPECT_EQ(c.cFace, 0xC8D0D4u) << esquema;
    EXPECT_EQ(c.cDarkShadow, 0x404040u) << esquema;
    EXPECT_EQ(c.cSelLight, LightenColor(0x6A240A, 176)) << esquema;
  }

  // gradient and softBevel are set last because they stay on in e and would alter the shifted
  // colours checked above.
  e.colorScheme = SchemeStandard;
  e.gradient = true;
  e.softBevel = true;
  c = ComputeColors(e);
  EXPECT_EQ(c.cFaceXP, RGBColor(216, 216, 216));  // +24 on red and green, blue 192 + 192 x 24 / 192
  EXPECT_EQ(c.cShadow, 0x808080u);                // fixed palette, not shifted
}

// ---- pictures

QImage Mapa(std::initializer_list<QRgb> pixeles, int ancho) {
  // The pixel count should be a multiple of ancho. The list fills row by row: with ancho 2, the
  // fourth pixel (i = 3) goes to (1, 1).
  const int alto = int(pixeles.size()) / ancho;
  QImage img(ancho, alto, QImage::Format_RGB32);
  int i = 0;
  for (QRgb p : pixeles) {
    img.setPixel(i % ancho, i / ancho, p);
    ++i;
  }
  return img;
}

QImage Fondo(int w, int h, QRgb color) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(color);
  return img;
}

TEST(DrawPictureEx, MaskColourIsTransparentUnlessUnused) {
  const QImage picture = Mapa({qRgb(0xC0, 0xC0, 0xC0), qRgb(255, 0, 0)}, 2);
  // Larger than the picture, so that an untouched pixel outside the target rectangle can be
  // checked as well.
  QImage destino = Fondo(4, 2, qRgb(0, 0, 255));
  OpcionesImagen o;
  o.maskColour = 0xC0C0C0;
  DrawPictureEx(destino, 1, 1, 2, 1, picture, 0xC0C0C0, o);
  EXPECT_EQ(destino.pixel(1, 1), qRgb(0, 0, 255));
  EXPECT_EQ(destino.pixel(2, 1), qRgb(255, 0, 0));
  EXPECT_EQ(destino.pixel(0, 0), qRgb(0, 0, 255));

  // -1 switches masking off. The 0xC0C0C0 argument of the call is the same both times, so it is
  // maskColour that decides.
  o.maskColour = -1;
  DrawPictureEx(destino, 1, 1, 2, 1, picture, 0xC0C0C0, o);
  EXPECT_EQ(destino.pixel(1, 1), qRgb(0xC0, 0xC0, 0xC0));
}

TEST(DrawPictureEx, DarkOnlyFillPaintsUpTo384) {
  // The three channel sums are 384, 385 and 765: the first is painted, and one more unit is
  // already too bright.
  const QImage picture = Mapa({qRgb(128, 128, 128), qRgb(129, 128, 128), qRgb(255, 255, 255)}, 3);
  QImage destino = Fondo(3, 1, qRgb(0, 0, 255));
  OpcionesImagen o;
  o.fillColour = 0x00FF00;
  o.darkOnly = true;
  DrawPictureEx(destino, 0, 0, 3, 1, picture, 0xC0C0C0, o);
  EXPECT_EQ(destino.pixel(0, 0), qRgb(0, 255, 0));
  EXPECT_EQ(destino.pixel(1, 0), qRgb(0, 0, 255));
  EXPECT_EQ(destino.pixel(2, 0), qRgb(0, 0, 255));
  o.darkOnly = false;  // a plain fill paints every pixel that is not the mask
  DrawPictureEx(destino, 0, 0, 3, 1, picture, 0xC0C0C0, o);
  EXPECT_EQ(destino.pixel(2, 0), qRgb(0, 255, 0));
}

TEST(DrawPictureEx, GreyscaleRoundsHalvesToEven) {
  // White has to give 254, not 255, and pure red 76, so neither a plain average of the channels
  // nor a formula that keeps white intact would pass.
  EXPECT_EQ(GrisDe(255, 255, 255), 254);
  EXPECT_EQ(GrisDe(0, 0, 0), 0);
  EXPECT_EQ(GrisDe(128, 128, 128), 128);
  const QImage picture = Mapa({qRgb(255, 255, 255), qRgb(255, 0, 0)}, 2);
  QImage destino = Fondo(2, 1, qRgb(0, 0, 0));
  OpcionesImagen o;
  o.greyscale = true;
  DrawPictureEx(destino, 0, 0, 2, 1, picture, 0xC0C0C0, o);
  EXPECT_EQ(destino.pixel(0, 0), qRgb(254, 254, 254));
  EXPECT_EQ(destino.pixel(1, 0), qRgb(76, 76, 76));
}

TEST(DrawPictureEx, BlendIsTwoPartsPictureOnePartBackground) {
  const QImage picture = Mapa({qRgb(255, 0, 10)}, 1);
  QImage destino = Fondo(1, 1, qRgb(0, 0, 255));
  OpcionesImagen o;
  o.blend = true;
  DrawPictureEx(destino, 0, 0, 1, 1, picture, 0xC0C0C0, o);
  // Red is (2 x 255 + 0) / 3 = 170. Blue is (2 x 10 + 255) / 3 = 91.67, cut to 91.
  EXPECT_EQ(destino.pixel(0, 0), qRgb(170, 0, 91));
}

TEST(DrawPictureEx, OddWidthRowsStayAligned) {
  // 15 pixels x 3 bytes is not a multiple of 4: each row must still start at its own place.
  QImage picture(15, 3, QImage::Format_RGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 15; ++x) picture.setPixel(x, y, qRgb(x * 10, y * 50, 7));
  // A width and height of -1 take the picture's own size, 15 x 3. Its last pixel (14, 2) lands on
  // (16, 3).
  QImage destino = Fondo(20, 5, qRgb(0, 0, 0));
  DrawPictureEx(destino, 2, 1, -1, -1, picture, 0xC0C0C0, OpcionesImagen{});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 15; ++x) ASSERT_EQ(destino.pixel(x + 2, y + 1), qRgb(x * 10, y * 50, 7)) << x << "," << y;
}

TEST(DrawPictureEx, IconTransparencyShowsTheMaskColour) {
  QImage icono(2, 1, QImage::Format_ARGB32);
  icono.setPixel(0, 0, qRgba(0, 0, 0, 0));
  icono.setPixel(1, 0, qRgba(255, 0, 0, 255));
  QImage destino = Fondo(2, 1, qRgb(0, 0, 255));
  OpcionesImagen o;
  o.maskColour = 0x00FF00;
  // The colour argument is what a fully transparent icon pixel turns into. It is green here, equal
  // to maskColour, so the pixel is then masked out; with masking off the green itself is painted.
  DrawPictureEx(destino, 0, 0, 2, 1, icono, 0x00FF00, o);
  EXPECT_EQ(destino.pixel(0, 0), qRgb(0, 0, 255));  // transparent through the mask
  EXPECT_EQ(destino.pixel(1, 0), qRgb(255, 0, 0));
  o.maskColour = -1;
  DrawPictureEx(destino, 0, 0, 2, 1, icono, 0x00FF00, o);
  EXPECT_EQ(destino.pixel(0, 0), qRgb(0, 255, 0));  // the mask colour itself
}

// ---- window shapes

struct CasoRegion {
  const char* nombre;
  int tipo;
  std::vector<QPoint> fuera;
  std::vector<QPoint> dentro;
};

class Regiones : public testing::TestWithParam<CasoRegion> {};

TEST_P(Regiones, RemovesOnlyItsPixels) {
  const CasoRegion& c = GetParam();
  const QRegion r = MakeButtonRegion(c.tipo, 40, 20);
  for (const QPoint& p : c.fuera) EXPECT_FALSE(r.contains(p)) << p.x() << "," << p.y();
  for (const QPoint& p : c.dentro) EXPECT_TRUE(r.contains(p)) << p.x() << "," << p.y();
  // Coordinates run from 0 to 39 and from 0 to 19, so these two points lie just beyond the right
  // and bottom edges: no shape may exceed the button.
  EXPECT_FALSE(r.contains(QPoint(40, 10)));
  EXPECT_FALSE(r.contains(QPoint(20, 20)));
}

const std::vector<QPoint> kEsquinas = {{0, 0}, {39, 0}, {0, 19}, {39, 19}};
// The direct neighbours of the corners, which show that a shape cutting one pixel per corner cuts
// no more.
const std::vector<QPoint> kJuntoEsquinas = {{1, 0}, {0, 1}, {38, 0}, {39, 1}, {0, 18}, {1, 19}, {38, 19}, {39, 18}};

// Type 5 is not symmetrical: it loses only the bottom left and top right corners. Types 3 and 4
// lose the corner and its two neighbours but keep the diagonal one, (1, 1). For the oval, the
// centre of pixel (3, 2) gives (16.5 / 20)² + (7.5 / 10)² = 1.24, above 1 and so outside, whereas
// (20, 0) gives about 0.9 and is inside.
INSTANTIATE_TEST_SUITE_P(
    Casos, Regiones,
    testing::Values(
        CasoRegion{"FramedDropsFourCorners", 1, kEsquinas, kJuntoEsquinas},
        CasoRegion{"ShadedDropsFourCorners", 14, kEsquinas, kJuntoEsquinas},
        CasoRegion{"OutlinedDropsTwoCorners", 5, {{0, 19}, {39, 0}}, {{0, 0}, {39, 19}, {1, 19}}},
        CasoRegion{"GradientDropsThreePerCorner", 3,
                   {{0, 0}, {1, 0}, {0, 1}, {38, 0}, {39, 0}, {39, 1}, {0, 19}, {1, 19}, {0, 18}, {38, 19}, {39, 19},
                    {39, 18}},
                   {{2, 0}, {1, 1}, {0, 2}, {37, 0}, {38, 1}, {38, 18}}},
        CasoRegion{"RoundedDropsThreePerCorner", 4, {{1, 0}, {0, 1}, {39, 18}}, {{1, 1}, {2, 0}}},
        CasoRegion{"OvalIsTheInscribedEllipse", 13, {{0, 0}, {39, 0}, {0, 19}, {39, 19}, {3, 2}},
                   {{20, 0}, {20, 19}, {0, 10}, {39, 10}, {20, 10}}},
        CasoRegion{"ClassicIsFullRectangle", 2, {}, kEsquinas},
        CasoRegion{"TypeZeroIsFullRectangle", 0, {}, kEsquinas},
        CasoRegion{"TypeFifteenIsFullRectangle", 15, {}, kEsquinas}),
    NombreDeCaso{});

}  // namespace
