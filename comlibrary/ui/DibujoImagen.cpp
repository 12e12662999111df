#include "comlibrary/ui/DibujoImagen.h"

#include <QPainter>

#include <cmath>

bool EsIcono(const QImage& imagen) { return imagen.hasAlphaChannel(); }

int GrisDe(int r, int g, int b) {
  // nearbyint rounds halves to even in the default rounding mode.
  return int(std::nearbyint(std::nearbyint(0.3 * r) + 0.59 * g + 0.11 * b));
}

void DrawPictureEx(QImage& destino, int x, int y, int w, int h, const QImage& imagen, ColorRGB cMask,
                   const OpcionesImagen& o) {
  if (w == 0 || h == 0 || imagen.isNull()) return;
  if (w < 0) w = imagen.width();
  if (h < 0) h = imagen.height();

  // The source block: a bitmap as it is (beyond its edge black, as a block copy from a
  // smaller bitmap gives), an icon drawn over the mask colour.
  QImage fuente(w, h, QImage::Format_RGB32);
  if (EsIcono(imagen)) {
    fuente.fill(QRgbDe(cMask));
    QPainter p(&fuente);
    p.drawImage(0, 0, imagen);
  } else {
    fuente.fill(Qt::black);
    QPainter p(&fuente);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, imagen);
  }

  for (int j = 0; j < h; ++j) {
    const int ty = y + j;
    if (ty < 0 || ty >= destino.height()) continue;
    for (int i = 0; i < w; ++i) {
      const int tx = x + i;
      if (tx < 0 || tx >= destino.width()) continue;
      const QRgb p = fuente.pixel(i, j);
      const int r = qRed(p), g = qGreen(p), b = qBlue(p);
      if (o.maskColour >= 0 && r + 256 * g + 65536 * b == o.maskColour) continue;
      QRgb& t = reinterpret_cast<QRgb*>(destino.scanLine(ty))[tx];
      if (o.fillColour >= 0) {
        if (o.darkOnly && r + g + b > 384) continue;
        t = QRgbDe(ColorRGB(o.fillColour));
      } else if (o.greyscale) {
        const int gris = GrisDe(r, g, b);
        t = qRgb(gris, gris, gris);
      } else if (o.blend) {
        t = qRgb((2 * r + qRed(t)) / 3, (2 * g + qGreen(t)) / 3, (2 * b + qBlue(t)) / 3);
      } else {
        t = qRgb(r, g, b);
      }
    }
  }
}
