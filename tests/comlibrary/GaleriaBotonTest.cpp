/*
 * Builds a contact sheet in a single QImage: 14 x 8 buttons are rendered, one fresh BotonPrueba
 * for each cell, and their surfaces are copied in pixel by pixel. No look is compared with an
 * expected one; the checks cover only saving the picture and reading it back. The output folder
 * hangs from the environment variable HAB_BINARY_DIR.
 */
#include "tests/comlibrary/BotonPrueba.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// One picture of every look of the button, for a person to look at:
// <build>/tests/comlibrary/chameleonButton-gallery.png. Rows are the fourteen types;
// columns up, hover, down and disabled under the standard scheme, then under the custom one.
TEST(Galeria, WritesOnePngOfAllTypesAndLooks) {
  constexpr int kAncho = 96, kAlto = 30, kMargen = 6, kEtiqueta = 90, kCabecera = 22;
  const char* aspectos[] = {"up", "hover", "down", "disabled"};
  const BotonPrueba::Aspecto valores[] = {BotonPrueba::Arriba, BotonPrueba::Encima, BotonPrueba::Abajo,
                                          BotonPrueba::Deshabilitado};
  const char* tipos[] = {"Framed", "Classic", "Gradient", "Rounded", "Outlined", "Plain", "Thin",
                         "Flat",   "Select",  "None",     "Transparent", "Popup", "Oval", "Shaded"};
  QImage icono(12, 12, QImage::Format_RGB32);
  icono.fill(qRgb(0xC0, 0xC0, 0xC0));
  // Diagonal stripes two pixels wide inside a two-pixel grey border: (2,2) sums to 4, remainder 0,
  // red; (2,4) sums to 6, remainder 2, blue.
  for (int i = 2; i < 10; ++i)
    for (int j = 2; j < 10; ++j) icono.setPixel(i, j, (i + j) % 4 < 2 ? qRgb(200, 30, 30) : qRgb(30, 60, 200));

  // 90 + 8 * 102 + 6 = 912 pixels wide and 22 + 14 * 36 + 6 = 532 high.
  QImage galeria(kEtiqueta + 8 * (kAncho + kMargen) + kMargen, kCabecera + 14 * (kAlto + kMargen) + kMargen,
                 QImage::Format_RGB32);
  galeria.fill(Qt::white);
  QPainter p(&galeria);
  p.setPen(Qt::black);
  for (int col = 0; col < 8; ++col)
    p.drawText(kEtiqueta + col * (kAncho + kMargen), 4, kAncho, kCabecera - 4, Qt::AlignCenter,
               QString("%1 %2").arg(col < 4 ? "std" : "custom", aspectos[col % 4]));
  for (int fila = 0; fila < 14; ++fila) {
    const int y = kCabecera + fila * (kAlto + kMargen);
    p.drawText(4, y, kEtiqueta - 8, kAlto, Qt::AlignVCenter | Qt::AlignLeft, tipos[fila]);
    for (int col = 0; col < 8; ++col) {
      BotonPrueba b;
      b.boton->setGeometry(10, 10, kAncho, kAlto);
      b.Esquema(col >= 4);
      // Types count from 1, so the order of tipos must follow the type numbers: row 0, "Framed",
      // is type 1.
      b.boton->setButtonType(fila + 1);
      b.boton->setCaption("&Button");
      b.boton->setPictureNormal(icono);
      b.Muestra();
      b.Pon(valores[col % 4]);
      const QImage& s = b.boton->Superficie();
      const QRegion forma = b.boton->RegionVentana();
      const int x = kEtiqueta + col * (kAncho + kMargen);
      // Pixels outside the window region stay white, which makes the outline of a shaped button
      // visible.
      for (int j = 0; j < s.height(); ++j)
        for (int i = 0; i < s.width(); ++i)
          if (forma.contains(QPoint(i, j))) galeria.setPixel(x + i, y + j, s.pixel(i, j));
    }
  }
  p.end();
  const QString carpeta = qEnvironmentVariable("HAB_BINARY_DIR") + "/tests/comlibrary";
  QDir().mkpath(carpeta);
  const QString ruta = carpeta + "/chameleonButton-gallery.png";
  ASSERT_TRUE(galeria.save(ruta)) << ruta.toStdString();
  // An image that fails to load has size 0 x 0, so this also catches an unreadable file.
  EXPECT_EQ(QImage(ruta).size(), galeria.size());
}

}  // namespace
