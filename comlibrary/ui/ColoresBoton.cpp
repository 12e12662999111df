/*
 * Turns a button's colour settings into the concrete set of shades it is painted with.
 * ComputeColors picks the base colours by scheme, from stored properties, fixed constants, the
 * container or the system table, and derives the remaining shades by shifting or lightening them.
 * Stored properties pass through TranslateColor first, because the channel arithmetic works on
 * plain 0x00BBGGRR values. Nothing here keeps state: the same input gives the same colours.
 */
#include "comlibrary/ui/ColoresBoton.h"

#include <array>

namespace {

// The position is the system colour index, so entries cannot be reordered or dropped. Blue comes
// first: 0x6A240A is red 0x0A, green 0x24, blue 0x6A.
constexpr std::array<ColorRGB, 31> kSistema = {
    0xC8D0D4,  // 0 scroll bar
    0xA56E3A,  // 1 desktop
    0x6A240A,  // 2 active caption
    0x808080,  // 3 inactive caption
    0xC8D0D4,  // 4 menu
    0xFFFFFF,  // 5 window
    0x000000,  // 6 window frame
    0x000000,  // 7 menu text
    0x000000,  // 8 window text
    0xFFFFFF,  // 9 caption text
    0xC8D0D4,  // 10 active border
    0xC8D0D4,  // 11 inactive border
    0x808080,  // 12 application workspace
    0x6A240A,  // 13 highlight
    0xFFFFFF,  // 14 highlight text
    0xC8D0D4,  // 15 button face
    0x808080,  // 16 button shadow
    0x808080,  // 17 grey text
    0x000000,  // 18 button text
    0xC8D0D4,  // 19 inactive caption text
    0xFFFFFF,  // 20 button highlight
    0x404040,  // 21 3-D dark shadow
    0xC8D0D4,  // 22 3-D light
    0x000000,  // 23 tooltip text
    0xE1FFFF,  // 24 tooltip background
    0xB5B5B5,  // 25 (unused)
    0x800000,  // 26 hot-tracking
    0xF0CAA6,  // 27 active caption gradient
    0xC0C0C0,  // 28 inactive caption gradient
    0x6A240A,  // 29 menu highlight
    0xC8D0D4,  // 30 menu bar
};

int Canal(ColorRGB c, int desplaza) { return int((c >> desplaza) & 0xFF); }

}  // namespace

// The signed 64-bit result leaves room for -1 beside every 32-bit colour.
qint64 ColorDeSistema(int indice) {
  if (indice < 0 || indice >= int(kSistema.size())) return -1;
  return kSistema[size_t(indice)];
}

ColorRGB TranslateColor(ColorOLE color) {
  switch (color >> 24) {
    case 0x00:
    case 0x02:
      return color & 0xFFFFFF;
    case 0x80: {
      // Only the low 16 bits form the index: 0x8000000F reads entry 15 and gives 0xC8D0D4, while
      // 0x80000020 is past the table and becomes black.
      const qint64 c = ColorDeSistema(int(color & 0xFFFF));
      return c < 0 ? 0 : ColorRGB(c);
    }
    default:
      return 0;
  }
}

ColorRGB ShiftColor(ColorRGB color, int amount, bool blueScaled, bool softBevel) {
  const int n = softBevel ? amount / 2 : amount;
  int r = Canal(color, 0) + n;
  int g = Canal(color, 8) + n;
  int b = Canal(color, 16);
  // Scaling is proportional, so a blue of 0 stays 0; 200 shifted by 48 gives 200 + 9600 / 192 =
  // 250.
  b = blueScaled ? b + (b * n) / 192 : b + n;
  auto limita = [n](int x) {
    if (n > 0 && x > 255) return 255;
    if (n < 0 && x < 0) return 0;
    return x;
  };
  r = limita(r);
  g = limita(g);
  b = limita(b);
  // The sums need channels within 0..255, or one would spill into its neighbour.
  return ColorRGB(b) * 65536u + ColorRGB(g) * 256u + ColorRGB(r);
}

ColorRGB LightenColor(ColorRGB color, int a) {
  // With a = 176, a channel of 10 becomes 10 * 79 / 255 + 176 = 179.
  auto aclara = [a](int x) { return qMin(255, x * (255 - a) / 255 + a); };
  return ColorRGB(aclara(Canal(color, 16))) * 65536u + ColorRGB(aclara(Canal(color, 8))) * 256u +
         ColorRGB(aclara(Canal(color, 0)));
}

ColoresBoton ComputeColors(const EntradaColores& e) {
  auto shift = [&](ColorRGB c, int n, bool azul = false) { return ShiftColor(c, n, azul, e.softBevel); };
  auto sistema = [](int i) { return ColorRGB(ColorDeSistema(i)); };
  ColoresBoton c;
  switch (e.colorScheme) {
    case SchemeCustom:
      c.cFace = TranslateColor(e.backColor);
      c.cFaceO = TranslateColor(e.backOver);
      c.cText = TranslateColor(e.foreColor);
      c.cTextO = TranslateColor(e.foreOver);
      // The shades derive from cFace, so it must be set before them.
      c.cLight = shift(c.cFace, 31);
      c.cHighLight = shift(c.cFace, 47);
      c.cShadow = shift(c.cFace, -64);
      c.cDarkShadow = shift(c.cFace, -192);
      c.cSel = shift(c.cFace, -128);
      c.cSelLight = c.cFace;
      break;
    case SchemeStandard:
      c.cFace = c.cFaceO = 0xC0C0C0;
      c.cText = c.cTextO = 0x000000;
      c.cLight = 0xDFDFDF;
      c.cHighLight = 0xFFFFFF;
      c.cShadow = 0x808080;
      c.cDarkShadow = 0x000000;
      c.cSel = 0x800000;
      c.cSelLight = 0xD1ADAD;
      break;
    case SchemeContainer:
      // Taken untranslated, so the caller must supply RGB, not a system colour index.
      c.cFace = c.cFaceO = e.fondoContenedor;
      c.cText = c.cTextO = e.textoContenedor;
      c.cLight = shift(c.cFace, 31);
      c.cHighLight = shift(c.cFace, 47);
      c.cShadow = shift(c.cFace, -64);
      c.cDarkShadow = shift(c.cFace, -192);
      c.cSel = sistema(13);
      c.cSelLight = LightenColor(c.cSel, 176);
      break;
    default:  // SchemeSystem and any value not listed
      c.cFace = c.cFaceO = sistema(15);
      c.cText = c.cTextO = sistema(18);
      c.cLight = sistema(22);
      c.cHighLight = sistema(20);
      c.cShadow = sistema(16);
      c.cDarkShadow = sistema(21);
      c.cSel = sistema(13);
      c.cSelLight = LightenColor(c.cSel, 176);
      break;
  }
  c.cMask = TranslateColor(e.maskColor);
  // Computed after the switch since it needs the chosen face: 0xC8D0D4 with gradient and no soft
  // bevel gives 0xFAFFFF.
  c.cFaceXP = shift(c.cFace, 48, e.gradient);
  return c;
}
