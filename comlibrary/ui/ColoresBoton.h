#pragma once

#include <QRgb>
#include <QtGlobal>

// Colours of the owner-drawn button are 32-bit values laid out 0x00BBGGRR (red in the low
// byte), the layout its colour arithmetic and its stored properties use.
using ColorRGB = quint32;

// An OLE colour: an RGB value, or 0x80000000 plus the index of a system colour.
using ColorOLE = quint32;

constexpr ColorOLE ColorSistema(int indice) { return 0x80000000u | quint32(indice); }

// The system colours as one fixed table: the classic desktop scheme (button face
// 0xC8D0D4, text black, light 0xC8D0D4, highlight white, shadow 0x808080, dark shadow
// 0x404040, selection 0x6A240A). The platform's own palette differs between styles and
// desktops; a fixed table keeps the button's look the same on every workstation and in
// tests. Indexes outside 0..30 give -1.
qint64 ColorDeSistema(int indice);

// An OLE colour as RGB: system colours through the table above, RGB values (high byte 0,
// or 2 for a palette-relative RGB) as they are; anything else cannot be translated and
// gives black.
ColorRGB TranslateColor(ColorOLE color);

// Adds amount to each channel (half of it, towards zero, with softBevel); blueScaled adds
// blue x amount / 192 to blue instead. Clamped to 0..255 in the direction of the shift.
ColorRGB ShiftColor(ColorRGB color, int amount, bool blueScaled = false, bool softBevel = false);

// Moves each channel towards white by a/255 of the way (a 0 keeps, a 255 gives white).
ColorRGB LightenColor(ColorRGB color, int amount);

// Between the control's layout and the one QImage stores (0xAARRGGBB).
constexpr QRgb QRgbDe(ColorRGB c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr ColorRGB ColorDeQRgb(QRgb q) {
  return ((q >> 16) & 0xFFu) | (q & 0xFF00u) | ((q & 0xFFu) << 16);
}
constexpr ColorRGB RGBColor(int r, int g, int b) { return ColorRGB(r) | (ColorRGB(g) << 8) | (ColorRGB(b) << 16); }

enum ColorScheme { SchemeSystem = 1, SchemeCustom = 2, SchemeStandard = 3, SchemeContainer = 4 };

// What the colour variables are computed from.
struct EntradaColores {
  int colorScheme = SchemeSystem;
  ColorOLE backColor = 0, backOver = 0, foreColor = 0, foreOver = 0, maskColor = 0;
  bool softBevel = false;
  bool gradient = false;  // ButtonType is TypeGradient: cFaceXP is blue-scaled
  ColorRGB fondoContenedor = 0xFFFFFF, textoContenedor = 0;
};

// The colour variables the button paints with.
struct ColoresBoton {
  ColorRGB cFace = 0, cFaceO = 0, cText = 0, cTextO = 0, cLight = 0, cHighLight = 0, cShadow = 0,
           cDarkShadow = 0, cSel = 0, cSelLight = 0, cMask = 0, cFaceXP = 0;
};

ColoresBoton ComputeColors(const EntradaColores& e);
