#pragma once

#include "comlibrary/ui/chameleonButton.h"

#include <QWidget>

#include <memory>

// A container with one button of 40 x 20 pixels at (10, 10), shown on the offscreen
// platform, with an empty caption so that chosen pixels hold no glyphs.
struct BotonPrueba {
  enum Aspecto { Arriba, Abajo, Deshabilitado, Encima };

  BotonPrueba() : padre(std::make_unique<QWidget>()) {
    padre->resize(100, 60);
    boton = new chameleonButton(padre.get());
    boton->setGeometry(10, 10, 40, 20);
  }
  // The standard scheme, or the custom one with face 0x406080 and hover face 0x204060.
  void Esquema(bool personalizado) {
    if (personalizado) {
      boton->setBackColor(0x406080);
      boton->setBackOver(0x204060);
      boton->setForeColor(0x0000FF);
      boton->setForeOver(0x00FF00);
      boton->setColorScheme(SchemeCustom);
    } else {
      boton->setColorScheme(SchemeStandard);
    }
  }
  void Muestra() { padre->show(); }
  void Pon(Aspecto a) {
    switch (a) {
      case Arriba: break;
      case Abajo: boton->OnMouseDown(1, 0, 5, 5); break;
      case Deshabilitado: boton->setEnabledProp(false); break;
      case Encima:
        boton->setPruebaRaton([] { return true; });
        boton->OnMouseMove(0, 0, 5, 5);
        break;
    }
  }
  ColorRGB Pixel(int x, int y) const { return ColorDeQRgb(boton->Superficie().pixel(x, y)); }

  std::unique_ptr<QWidget> padre;
  chameleonButton* boton;
};
