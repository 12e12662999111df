#pragma once

#include "comlibrary/ui/ColoresBoton.h"

#include <QImage>
#include <QString>

class QFont;

// A rectangle as the button's layout keeps it: right and bottom are one past the last pixel.
struct RectBoton {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Ancho() const { return right - left; }
  int Alto() const { return bottom - top; }
  RectBoton Movido(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  bool operator==(const RectBoton&) const = default;
};

// True when the pixel (px, py) belongs to the ellipse inscribed in a w x h box at (0, 0):
// its centre lies inside the ellipse. The oval's face and its window region both use it, so
// the painted oval and the window shape agree to the pixel.
bool DentroDeElipse(int w, int h, int px, int py);

// The pixel primitives the button draws with, on its own off-screen image, with the rules
// its drawing was written for: no antialiasing, lines without their end point, fills
// without their right and bottom edge, one-pixel frames, "&" marking the access key in
// captions. Pixels outside the image are clipped.
class LienzoBoton final {
 public:
  explicit LienzoBoton(QImage& imagen) : img_(imagen) {}

  void PutPixel(int x, int y, ColorRGB c);
  ColorRGB Pixel(int x, int y) const;
  // Fills (x, y)-(x+w, y+h), right and bottom excluded; frameOnly draws its one-pixel outline.
  void FillRectSolid(int x, int y, int w, int h, ColorRGB c, bool frameOnly = false);
  void DrawLine(int x1, int y1, int x2, int y2, ColorRGB c);
  // The current pen position, for lines drawn one after the other.
  void MoveTo(int x, int y) { px_ = x, py_ = y; }
  void LineTo(int x, int y, ColorRGB c) {
    DrawLine(px_, py_, x, y, c);
    MoveTo(x, y);
  }
  // Ellipse in the box (x, y)-(x+w, y+h): a two-pixel rim in pen, the inside in brush.
  void DrawEllipse(int x, int y, int w, int h, ColorRGB pen, ColorRGB brush);
  // The dotted focus rectangle: the frame's pixels are inverted against a checker pattern of
  // white and the text colour (pixels with x + y even against white), so drawing it twice
  // takes it away again.
  void DrawFocusRect(const RectBoton& r, ColorRGB textColour);
  // Caption text centred in r with word breaking, glyphs only (transparent background).
  void DrawCaption(const QString& texto, const RectBoton& r, ColorRGB c, const QFont& fuente);
  // A block of pixels of another image at (x, y).
  void CopiaBloque(const QImage& origen, int x, int y);

  QImage& Imagen() { return img_; }

 private:
  QImage& img_;
  int px_ = 0, py_ = 0;
};

// The caption font as drawn and measured: the window font without antialiasing, so every
// glyph pixel has the caption colour.
QFont FuenteSinSuavizado(const QFont& fuente);
// Flags of the caption: centred, word breaking, "&" shows the access key.
int BanderasCaption();
