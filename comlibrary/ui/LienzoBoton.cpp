/*
 * Draws the button pixel by pixel into the QImage whose reference LienzoBoton keeps, so that image
 * must outlive the object. Fills, lines, ellipses, the focus frame and copied blocks go through
 * PutPixel, whose bounds test does the clipping. Only the caption uses a QPainter, with smoothing
 * switched off. DrawFocusRect also reads the target back through Pixel.
 */
#include "comlibrary/ui/LienzoBoton.h"

#include <QFont>
#include <QPainter>

#include <cstdlib>

bool DentroDeElipse(int w, int h, int px, int py) {
  if (w <= 0 || h <= 0) return false;
  const double a = w / 2.0, b = h / 2.0;
  // The half added to px and py tests the pixel's centre. In a 4 x 4 box pixel (0, 0) gives 0.5625
  // + 0.5625 = 1.125 and is outside; pixel (1, 0) gives 0.0625 + 0.5625 = 0.625 and is inside.
  const double dx = (px + 0.5 - a) / a, dy = (py + 0.5 - b) / b;
  return dx * dx + dy * dy <= 1.0;
}

void LienzoBoton::PutPixel(int x, int y, ColorRGB c) {
  if (x < 0 || y < 0 || x >= img_.width() || y >= img_.height()) return;
  img_.setPixel(x, y, QRgbDe(c));
}

ColorRGB LienzoBoton::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= img_.width() || y >= img_.height()) return 0;
  return ColorDeQRgb(img_.pixel(x, y));
}

void LienzoBoton::FillRectSolid(int x, int y, int w, int h, ColorRGB c, bool frameOnly) {
  if (w <= 0 || h <= 0) return;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (!frameOnly || j == y || j == y + h - 1 || i == x || i == x + w - 1) PutPixel(i, j, c);
}

void LienzoBoton::DrawLine(int x1, int y1, int x2, int y2, ColorRGB c) {
  // Bresenham; the end point itself is left out, so lines drawn end to end meet once.
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  int x = x1, y = y1;
  // From (0, 0) to (3, 1) err starts at 2 and the pixels set are (0, 0), (1, 0) and (2, 1). Equal
  // ends draw nothing.
  while (x != x2 || y != y2) {
    PutPixel(x, y, c);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void LienzoBoton::DrawEllipse(int x, int y, int w, int h, ColorRGB pen, ColorRGB brush) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      if (!DentroDeElipse(w, h, i, j)) continue;
      // The inner ellipse is 4 smaller each way and shifted by 2, which leaves the rim. A box 4 or
      // less wide or high is pen throughout.
      const bool dentro = w > 4 && h > 4 && DentroDeElipse(w - 4, h - 4, i - 2, j - 2);
      PutPixel(x + i, y + j, dentro ? brush : pen);
    }
}

void LienzoBoton::DrawFocusRect(const RectBoton& r, ColorRGB textColour) {
  if (r.Ancho() <= 0 || r.Alto() <= 0) return;
  auto invierte = [&](int x, int y) {
    const ColorRGB patron = (x + y) % 2 == 0 ? 0xFFFFFF : textColour;
    PutPixel(x, y, Pixel(x, y) ^ patron);
  };
  for (int x = r.left; x < r.right; ++x) {
    invierte(x, r.top);
    // Without this test a frame one pixel high would be inverted twice and vanish; the columns
    // below have the same guard.
    if (r.bottom - 1 > r.top) invierte(x, r.bottom - 1);
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    invierte(r.left, y);
    if (r.right - 1 > r.left) invierte(r.right - 1, y);
  }
}

QFont FuenteSinSuavizado(const QFont& fuente) {
  QFont f = fuente;
  f.setStyleStrategy(QFont::NoAntialias);
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

int BanderasCaption() { return Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic; }

void LienzoBoton::DrawCaption(const QString& texto, const RectBoton& r, ColorRGB c, const QFont& fuente) {
  if (texto.isEmpty()) return;
  QPainter p(&img_);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setFont(FuenteSinSuavizado(fuente));
  p.setPen(QColor::fromRgb(QRgbDe(c)));
  p.drawText(QRect(r.left, r.top, r.Ancho(), r.Alto()), BanderasCaption(), texto);
}

void LienzoBoton::CopiaBloque(const QImage& origen, int x, int y) {
  for (int j = 0; j < origen.height(); ++j)
    for (int i = 0; i < origen.width(); ++i) PutPixel(x + i, y + j, ColorDeQRgb(origen.pixel(i, j)));
}
