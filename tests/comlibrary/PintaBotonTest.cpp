/*
 * Checks how a button paints itself by putting it into one combination of colour scheme, type and
 * state and comparing sampled pixels with literal colours. Most combinations are rows of two
 * tables, one per scheme, which feed a single parameterised test. The tests after them cover what
 * a row cannot express: stored colours after a hover, the parent showing through, the default
 * button, soft bevels, zero height, the focus rectangle and the caption. Each test builds its own
 * BotonPrueba, so no state passes between them. Where a state is put on with Pon, this comes after
 * the scheme and type are set and Muestra has been called.
 */
#include "tests/comlibrary/BotonPrueba.h"
#include "tests/support/Comprobaciones.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One sampled pixel and the colour it must have. The tables stay within x 0 to 39 and y 0 to 19,
// because the button under test is 40 by 20; a larger coordinate would fall outside its surface.
struct Punto {
  int x, y;
  // Red is in the low byte: the caption test finds its red text as 0x0000FF, so 0x800000 in the
  // tables is a dark blue, not a dark red.
  ColorRGB color;
};

// The rows are brace-initialised by position, so the order of these fields is part of the table
// format. A new field goes at the end unless every row is changed with it.
struct CasoAspecto {
  const char* nombre;
  // Handed to setButtonType as it is. The tables use 0 and 15 to pin down values that paint like
  // type 10, and they leave out 11, whose result depends on the parent and so has a test of its
  // own.
  int tipo;
  BotonPrueba::Aspecto aspecto;
  // Goes to Esquema: false in each row of kEstandar, true in each row of kPersonalizado.
  bool personalizado;
  // Only these pixels are compared, so a wrong colour elsewhere goes unnoticed, and an empty list
  // would pass without checking anything. Typical picks on row 5 are x 0 and 39 for the outer edge
  // and 1 and 38 for the inner one, with (20, 10) for the face.
  std::vector<Punto> puntos;
};

class AspectoBoton : public testing::TestWithParam<CasoAspecto> {};

// For the row ClassicUp this sets the standard scheme and type 2, shows the button in state Up,
// then expects 0xFFFFFF at (0, 5), 0xDFDFDF at (1, 5) and so on through the list.
TEST_P(AspectoBoton, PaintsChosenPixels) {
  const CasoAspecto& c = GetParam();
  BotonPrueba b;
  b.Esquema(c.personalizado);
  b.boton->setButtonType(c.tipo);
  b.Muestra();
  b.Pon(c.aspecto);
  // EXPECT rather than ASSERT, so one run reports every wrong pixel of the row. The coordinates
  // are streamed before std::hex and therefore print in decimal, while the colour after it prints
  // in hexadecimal.
  for (const Punto& p : c.puntos)
    EXPECT_EQ(b.Pixel(p.x, p.y), p.color) << "pixel (" << p.x << ", " << p.y << ") 0x" << std::hex << b.Pixel(p.x, p.y);
}

using A = BotonPrueba::Aspecto;
// Short names keep a table row on one line; the single tests further down use Down and Hover too.
constexpr A Up = A::Arriba, Down = A::Abajo, Off = A::Deshabilitado, Hover = A::Encima;

// The standard scheme: face C0C0C0, light DFDFDF, highlight FFFFFF, shadow 808080, dark
// shadow 000000, selection 800000 and its tint D1ADAD, lifted face F0F0F0.
const CasoAspecto kEstandar[] = {
    {"FramedUp", 1, Up, false, {{0, 5, 0}, {1, 5, 0xFFFFFF}, {38, 5, 0x808080}, {20, 10, 0xC0C0C0}}},
    {"FramedDown", 1, Down, false, {{0, 5, 0}, {1, 5, 0x808080}, {38, 5, 0xFFFFFF}}},
    {"FramedDisabled", 1, Off, false, {{1, 5, 0xFFFFFF}, {38, 5, 0x808080}}},
    {"FramedHover", 1, Hover, false, {{1, 5, 0xFFFFFF}, {38, 5, 0x808080}}},
    {"ClassicUp", 2, Up, false, {{0, 5, 0xFFFFFF}, {39, 5, 0}, {1, 5, 0xDFDFDF}, {38, 5, 0x808080}, {5, 19, 0}}},
    {"ClassicDown", 2, Down, false, {{0, 5, 0}, {39, 5, 0xFFFFFF}, {1, 5, 0x808080}, {38, 5, 0xDFDFDF}}},
    {"ClassicDisabled", 2, Off, false, {{0, 5, 0xFFFFFF}, {1, 5, 0xDFDFDF}}},
    {"ClassicHover", 2, Hover, false, {{0, 5, 0xFFFFFF}, {39, 5, 0}}},
    {"GradientUp", 3, Up, false,
     {{0, 5, 0x733C00}, {1, 1, 0x7B4D10}, {20, 10, 0xE1E4E4}, {20, 1, 0xFFFFFF}, {20, 18, 0xB4C0C0}}},
    {"GradientDown", 3, Down, false, {{0, 5, 0x733C00}, {20, 10, 0xBCC4C4}, {20, 1, 0xA7B0B0}}},
    {"GradientDisabled", 3, Off, false, {{20, 10, 0xD2D8D8}, {0, 5, 0x879C9C}, {1, 1, 0x96A8A8}}},
    {"GradientHover", 3, Hover, false,
     {{20, 1, 0xCEF3FF}, {20, 18, 0x0096E7}, {1, 10, 0x31B2FF}, {20, 2, 0x8CDBFF}, {2, 10, 0x6BCBFF}}},
    {"RoundedUp", 4, Up, false,
     {{0, 5, 0}, {1, 1, 0}, {20, 2, 0xFFFFFF}, {20, 10, 0xDFDFDF}, {38, 10, 0x808080}, {37, 10, 0xC0C0C0},
      {20, 18, 0x808080}}},
    {"RoundedDown", 4, Down, false,
     {{20, 10, 0x707070}, {20, 1, 0x404040}, {20, 2, 0x606060}, {37, 10, 0x808080}, {1, 1, 0}}},
    {"RoundedDisabled", 4, Off, false, {{20, 10, 0xDFDFDF}, {38, 10, 0x808080}}},
    {"RoundedHover", 4, Hover, false, {{20, 10, 0xDFDFDF}, {20, 2, 0xFFFFFF}}},
    {"OutlinedUp", 5, Up, false,
     {{20, 10, 0xCCCCCC}, {0, 5, 0x666666}, {39, 5, 0xFFFFFF}, {20, 19, 0xFFFFFF}, {38, 1, 0x9A9A9A}, {20, 0, 0x666666}}},
    {"OutlinedDown", 5, Down, false, {{20, 10, 0x909090}, {0, 5, 0x666666}, {39, 5, 0xFFFFFF}, {20, 19, 0xFFFFFF}}},
    {"OutlinedDisabled", 5, Off, false, {{0, 5, 0x808080}, {39, 5, 0x808080}, {20, 10, 0xC0C0C0}}},
    {"OutlinedHover", 5, Hover, false, {{20, 10, 0xCCCCCC}, {38, 1, 0x9A9A9A}}},
    {"PlainUp", 6, Up, false, {{0, 5, 0xE7E7E7}, {39, 5, 0x808080}, {1, 5, 0xE7E7E7}, {38, 5, 0x808080}}},
    {"PlainDown", 6, Down, false, {{0, 5, 0x808080}, {39, 5, 0xE7E7E7}}},
    {"PlainDisabled", 6, Off, false, {{0, 5, 0xE7E7E7}, {39, 5, 0x808080}}},
    {"PlainHover", 6, Hover, false, {{0, 5, 0xE7E7E7}}},
    {"ThinUp", 7, Up, false, {{0, 5, 0xFFFFFF}, {39, 5, 0x808080}, {1, 5, 0xC0C0C0}}},
    {"ThinDown", 7, Down, false, {{0, 5, 0x808080}, {39, 5, 0xFFFFFF}}},
    {"ThinDisabled", 7, Off, false, {{0, 5, 0xFFFFFF}, {39, 5, 0x808080}}},
    {"ThinHover", 7, Hover, false, {{0, 5, 0xFFFFFF}}},
    {"FlatUpHasNoBevel", 8, Up, false, {{0, 5, 0xC0C0C0}, {39, 5, 0xC0C0C0}}},
    {"FlatDown", 8, Down, false, {{0, 5, 0x808080}, {39, 5, 0xFFFFFF}}},
    {"FlatDisabled", 8, Off, false, {{0, 5, 0xC0C0C0}}},
    {"FlatHoverShowsBevel", 8, Hover, false, {{0, 5, 0xFFFFFF}, {39, 5, 0x808080}}},
    {"SelectUp", 9, Up, false, {{0, 5, 0xC0C0C0}, {20, 10, 0xC0C0C0}}},
    {"SelectDown", 9, Down, false, {{0, 5, 0x800000}, {20, 10, 0xC0C0C0}}},
    {"SelectDisabled", 9, Off, false, {{0, 5, 0xC0C0C0}}},
    {"SelectHover", 9, Hover, false, {{0, 5, 0x800000}, {20, 10, 0xD1ADAD}}},
    {"NoneUp", 10, Up, false, {{0, 5, 0xC0C0C0}, {20, 10, 0xC0C0C0}}},
    {"NoneDown", 10, Down, false, {{0, 5, 0xC0C0C0}}},
    {"NoneDisabled", 10, Off, false, {{0, 5, 0xC0C0C0}}},
    {"NoneHover", 10, Hover, false, {{0, 5, 0xC0C0C0}}},
    {"TypeZeroPaintsLikeNone", 0, Down, false, {{0, 5, 0xC0C0C0}, {39, 5, 0xC0C0C0}}},
    {"TypeFifteenPaintsLikeNone", 15, Down, false, {{0, 5, 0xC0C0C0}, {39, 5, 0xC0C0C0}}},
    {"PopupUpHasNoBevel", 12, Up, false, {{0, 5, 0xC0C0C0}}},
    {"PopupDown", 12, Down, false, {{0, 5, 0}, {39, 5, 0xFFFFFF}, {1, 5, 0x808080}}},
    {"PopupDisabled", 12, Off, false, {{0, 5, 0xC0C0C0}}},
    {"PopupHover", 12, Hover, false, {{0, 5, 0xFFFFFF}, {39, 5, 0}, {1, 5, 0xDFDFDF}}},
    {"OvalUp", 13, Up, false, {{20, 0, 0xC0C0C0}, {20, 10, 0xC0C0C0}}},
    {"OvalDown", 13, Down, false, {{20, 0, 0}, {20, 10, 0xA0A0A0}}},
    {"OvalDisabledHasNoOutline", 13, Off, false, {{20, 0, 0xC0C0C0}}},
    {"OvalHover", 13, Hover, false, {{20, 0, 0x808080}, {20, 10, 0xC0C0C0}}},
    {"ShadedUp", 14, Up, false,
     {{0, 5, 0x4E4E4E}, {1, 5, 0xB7B7B7}, {20, 2, 0xFFFFFF}, {2, 10, 0xFFFFFF}, {20, 10, 0xE2E2E2}}},
    {"ShadedDown", 14, Down, false, {{20, 10, 0xB7B7B7}, {0, 5, 0x505050}, {20, 18, 0xFFFFFF}, {38, 10, 0xFFFFFF}}},
    {"ShadedDisabled", 14, Off, false, {{20, 10, 0xE2E2E2}, {0, 5, 0x4E4E4E}}},
    {"ShadedHover", 14, Hover, false, {{20, 10, 0xDFDFDF}, {0, 5, 0x4E4E4E}}},
};

// The custom scheme with face 0x406080: light 5F7F9F, highlight 6F8FAF, shadow 002040, dark
// shadow and selection 000000; hovered, the face is 0x204060 and so are its derived colours
// (light 3F5F7F, highlight 4F6F8F, shadow 000020).
const CasoAspecto kPersonalizado[] = {
    {"FramedUp", 1, Up, true, {{1, 5, 0x6F8FAF}, {38, 5, 0x002040}, {20, 10, 0x406080}}},
    {"FramedDown", 1, Down, true, {{1, 5, 0x002040}, {38, 5, 0x6F8FAF}}},
    {"FramedDisabled", 1, Off, true, {{1, 5, 0x6F8FAF}}},
    {"FramedHover", 1, Hover, true, {{1, 5, 0x4F6F8F}, {20, 10, 0x204060}}},
    {"ClassicUp", 2, Up, true, {{1, 5, 0x5F7F9F}}},
    {"ClassicDown", 2, Down, true, {{1, 5, 0x002040}}},
    {"ClassicDisabled", 2, Off, true, {{1, 5, 0x5F7F9F}}},
    {"ClassicHover", 2, Hover, true, {{1, 5, 0x3F5F7F}}},
    {"GradientUp", 3, Up, true, {{20, 18, 0x3C6080}}},
    {"GradientDown", 3, Down, true, {{20, 10, 0x3F6484}}},
    {"GradientDisabled", 3, Off, true, {{20, 10, 0x467898}}},
    {"GradientHover", 3, Hover, true, {{20, 10, 0x266484}, {20, 1, 0xCEF3FF}}},
    {"RoundedUp", 4, Up, true, {{20, 10, 0x5F7F9F}, {37, 10, 0x406080}}},
    {"RoundedDown", 4, Down, true, {{20, 10, 0x001030}}},
    {"RoundedDisabled", 4, Off, true, {{20, 10, 0x5F7F9F}}},
    {"RoundedHover", 4, Hover, true, {{20, 10, 0x3F5F7F}}},
    {"OutlinedUp", 5, Up, true, {{20, 10, 0x4C6C8C}}},
    {"OutlinedDown", 5, Down, true, {{20, 10, 0x103050}}},
    {"OutlinedDisabled", 5, Off, true, {{0, 5, 0x002040}}},
    {"OutlinedHover", 5, Hover, true, {{20, 10, 0x2C4C6C}}},
    {"PlainUp", 6, Up, true, {{0, 5, 0x6787A7}}},
    {"PlainDown", 6, Down, true, {{0, 5, 0x002040}}},
    {"PlainDisabled", 6, Off, true, {{0, 5, 0x6787A7}}},
    {"PlainHover", 6, Hover, true, {{0, 5, 0x476787}}},
    {"ThinUp", 7, Up, true, {{0, 5, 0x6F8FAF}}},
    {"ThinDown", 7, Down, true, {{0, 5, 0x002040}}},
    {"ThinDisabled", 7, Off, true, {{0, 5, 0x6F8FAF}}},
    {"ThinHover", 7, Hover, true, {{0, 5, 0x4F6F8F}}},
    {"FlatUp", 8, Up, true, {{0, 5, 0x406080}}},
    {"FlatDown", 8, Down, true, {{0, 5, 0x002040}}},
    {"FlatDisabled", 8, Off, true, {{0, 5, 0x406080}}},
    {"FlatHover", 8, Hover, true, {{0, 5, 0x4F6F8F}}},
    {"SelectUp", 9, Up, true, {{20, 10, 0x406080}}},
    {"SelectDown", 9, Down, true, {{0, 5, 0}}},
    {"SelectDisabled", 9, Off, true, {{20, 10, 0x406080}}},
    {"SelectHover", 9, Hover, true, {{20, 10, 0x204060}, {0, 5, 0}}},
    {"NoneUp", 10, Up, true, {{20, 10, 0x406080}}},
    {"NoneDown", 10, Down, true, {{20, 10, 0x406080}}},
    {"NoneDisabled", 10, Off, true, {{20, 10, 0x406080}}},
    {"NoneHoverShowsBackOver", 10, Hover, true, {{20, 10, 0x204060}}},
    {"PopupUp", 12, Up, true, {{0, 5, 0x406080}}},
    {"PopupDown", 12, Down, true, {{0, 5, 0}}},
    {"PopupDisabled", 12, Off, true, {{0, 5, 0x406080}}},
    {"PopupHover", 12, Hover, true, {{1, 5, 0x3F5F7F}}},
    {"OvalUp", 13, Up, true, {{20, 10, 0x406080}}},
    {"OvalDown", 13, Down, true, {{20, 10, 0x204060}}},
    {"OvalDisabled", 13, Off, true, {{20, 0, 0x406080}}},
    {"OvalHover", 13, Hover, true, {{20, 0, 0x000020}}},
    {"ShadedUp", 14, Up, true, {{20, 10, 0x527292}}},
    {"ShadedDown", 14, Down, true, {{20, 10, 0x375777}}},
    {"ShadedDisabled", 14, Off, true, {{20, 10, 0x527292}}},
    {"ShadedHover", 14, Hover, true, {{20, 10, 0x3F5F7F}}},
};

// ValuesIn takes the length from the array, so a new row becomes a test with no other change.
// GoogleTest needs the generated names to be unique within an instantiation and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Estandar, AspectoBoton, testing::ValuesIn(kEstandar), NombreDeCaso{});
// FramedUp and other names occur in both tables without a clash because the instantiation prefix
// differs. The expected colours here follow the face channel by channel and stop at zero: the
// shadow is 0x40 lower, so 0x406080 gives 0x002040, but the hovered 0x204060 gives 0x000020.
INSTANTIATE_TEST_SUITE_P(Personalizado, AspectoBoton, testing::ValuesIn(kPersonalizado), NombreDeCaso{});

// The hover face may be used for painting but must not be stored. If it replaced the face colour,
// the button would have lost its normal colour once the pointer left.
TEST(PintaBoton, CustomHoverLeavesBackColorItsOwnValue) {
  BotonPrueba b;
  b.Esquema(true);
  // Type 10 has no bevel or tint in the tables, so the centre pixel is the plain face colour.
  b.boton->setButtonType(10);
  b.Muestra();
  b.Pon(Hover);
  EXPECT_EQ(b.Pixel(20, 10), 0x204060u);
  EXPECT_EQ(b.boton->backColor(), 0x406080u);
  EXPECT_EQ(b.boton->Colores().cFace, 0x406080u);
}

TEST(PintaBoton, TransparentShowsTheParentUnderIt) {
  BotonPrueba b;
  QPalette pal = b.padre->palette();
  // Three different channel values, so that a mix-up of red and blue would fail the comparison.
  pal.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
  b.padre->setPalette(pal);
  // Makes Qt fill the parent with the Window colour of its palette, which gives the button a known
  // background to show.
  b.padre->setAutoFillBackground(true);
  b.Esquema(false);
  b.boton->setButtonType(11);
  b.Muestra();
  EXPECT_EQ(b.Pixel(20, 10), RGBColor(0x12, 0x34, 0x56));
  // Pressing must not bring in a face colour either: the centre still has to be the parent's.
  b.Pon(Down);
  EXPECT_EQ(b.Pixel(20, 10), RGBColor(0x12, 0x34, 0x56));
}

// No type is set, so this relies on the button starting out as the classic type.
TEST(PintaBoton, ClassicAsDefaultShowsDarkOuterFrame) {
  BotonPrueba b;
  b.Esquema(false);
  b.boton->setAmbienteDefecto(true);
  b.Muestra();
  // Compared with the row ClassicUp, the frame pushes the bevel inwards by one pixel: the
  // highlight 0xFFFFFF moves from x 0 to x 1, and black takes its place.
  EXPECT_EQ(b.Pixel(0, 5), 0u);
  EXPECT_EQ(b.Pixel(1, 5), 0xFFFFFFu);
  b.Pon(Down);
  // Pressed, these two pixels have the same colours as in the row ClassicDown, where the button is
  // not the default.
  EXPECT_EQ(b.Pixel(0, 5), 0u);
  EXPECT_EQ(b.Pixel(1, 5), 0x808080u);
}

TEST(PintaBoton, SoftBevelHalvesTheShifts) {
  BotonPrueba b;
  b.Esquema(false);
  b.boton->setSoftBevel(true);
  b.boton->setButtonType(6);
  // With the full shift this pixel is 0xE7E7E7, as in the row PlainUp: 0xDF + 8 = 0xE7, against
  // 0xDF + 4 = 0xE3 here.
  b.Muestra();
  // Plain's light edge is ShiftColor(light, +8), halved to +4.
  EXPECT_EQ(b.Pixel(0, 5), 0xE3E3E3u);
}

TEST(PintaBoton, ZeroHeightPaintsNothing) {
  BotonPrueba b;
  b.Esquema(false);
  b.Muestra();
  // The button is shown at its normal size first, so this also covers a surface that existed and
  // then lost its height.
  b.boton->resize(40, 0);
  // Either form of an empty image is accepted; a QImage created with a zero height is null.
  EXPECT_TRUE(b.boton->Superficie().isNull() || b.boton->Superficie().height() == 0);
  // A press on the empty button has to leave LastState at 0.
  b.boton->OnMouseDown(1, 0, 1, 1);
  EXPECT_EQ(b.boton->LastState(), 0);
}

TEST(PintaBoton, FocusRectangleIsInsetPerType) {
  BotonPrueba b;
  b.Muestra();
  // The parentheses are needed because the macro would split the braced list at its commas. On a
  // 40 by 20 button this rectangle is inset by 4 on each side: 40 - 4 = 36 and 20 - 4 = 16.
  EXPECT_EQ(b.boton->rcFocus(), (RectBoton{4, 4, 36, 16}));
  b.boton->setButtonType(7);
  EXPECT_EQ(b.boton->rcFocus(), (RectBoton{3, 3, 37, 17}));
  b.boton->setButtonType(14);
  // The inset is uneven for this type: 6 at the left and top, 4 at the right and bottom.
  EXPECT_EQ(b.boton->rcFocus(), (RectBoton{6, 6, 36, 16}));
}

// Two passes are needed: the count proves that a caption was drawn at all, and the second loop
// proves that nothing but text and face colour is present.
TEST(PintaBoton, CaptionIsDrawnInItsColour) {
  BotonPrueba b;
  b.Esquema(true);
  b.boton->setButtonType(8);  // flat: up and not hovered it draws the caption alone
  b.boton->setCaption("MMMM");
  b.Muestra();
  const QImage& s = b.boton->Superficie();
  // Each comparison adds 0 or 1. The limit of 10 is low on purpose, since the exact count depends
  // on the font.
  int rojos = 0;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) rojos += ColorDeQRgb(s.pixel(x, y)) == 0x0000FF;
  EXPECT_GT(rojos, 10);  // ForeColor red, no antialiased edge colours in between
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) {
      const ColorRGB c = ColorDeQRgb(s.pixel(x, y));
      // ASSERT stops at the first stray colour; otherwise a wrong face could print a message for
      // each of the 800 pixels.
      ASSERT_TRUE(c == 0x0000FF || c == 0x406080) << x << "," << y;
    }
}

}  // namespace

namespace {

TEST(PintaBotonDefecto, ShadedDefaultCaptionLeavesTheFontAndPaintingAsTheyWere) {
  BotonPrueba b;
  b.Esquema(false);
  b.boton->setAmbienteDefecto(true);
  b.boton->setButtonType(14);
  b.boton->setCaption("Ok");
  b.Muestra();
  // The bold face is only borrowed for drawing the caption, so the font property must read as not
  // bold afterwards.
  EXPECT_FALSE(b.boton->FontBold());
  EXPECT_EQ(b.Pixel(0, 5), 0x4E4E4Eu);
  b.Pon(BotonPrueba::Abajo);  // painting is on again after the bold caption
  // Differs from the 0x4E4E4E of the raised state, so a button that had stopped repainting would
  // fail here. Both values equal those of the rows ShadedUp and ShadedDown.
  EXPECT_EQ(b.Pixel(0, 5), 0x505050u);
}

}  // namespace
