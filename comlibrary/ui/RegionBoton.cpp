/*
 * Builds the visible shape of a button as a QRegion: the oval is gathered from horizontal runs of
 * pixels, the other types start as the full rectangle and lose single corner pixels.
 */
#include "comlibrary/ui/RegionBoton.h"

#include "comlibrary/ui/LienzoBoton.h"

#include <QPoint>

#include <initializer_list>

QRegion MakeButtonRegion(int buttonType, int w, int h) {
  if (buttonType == 13) {
    // Row by row, with the same pixel test the oval's face is painted with.
    QRegion elipse;
    for (int y = 0; y < h; ++y) {
      int desde = -1;
      // x goes one past the last column, where dentro is false, so a run that reaches the right
      // edge is closed too. In a 4 x 4 box row 0 gives one run, from x = 1 with width 2.
      for (int x = 0; x <= w; ++x) {
        const bool dentro = x < w && DentroDeElipse(w, h, x, y);
        if (dentro && desde < 0) desde = x;
        if (!dentro && desde >= 0) {
          elipse += QRect(desde, y, x - desde, 1);
          desde = -1;
        }
      }
    }
    return elipse;
  }
  QRegion region(0, 0, w, h);
  auto quita = [&](std::initializer_list<QPoint> pixeles) {
    for (const QPoint& p : pixeles) region -= QRect(p.x(), p.y(), 1, 1);
  };
  const int R = w - 1, B = h - 1;
  switch (buttonType) {
    case 1:   // TypeFramed
    case 14:  // TypeShaded
      quita({{0, 0}, {R, 0}, {0, B}, {R, B}});
      break;
    case 5:  // TypeOutlined
      quita({{0, B}, {R, 0}});
      break;
    case 3:  // TypeGradient
    case 4:  // TypeRounded
      quita({{0, 0}, {1, 0}, {0, 1}, {R - 1, 0}, {R, 0}, {R, 1}, {0, B}, {1, B}, {0, B - 1}, {R - 1, B}, {R, B},
             {R, B - 1}});
      break;
    default:
      break;
  }
  return region;
}
