#pragma once

#include "comlibrary/ui/ColoresBoton.h"

#include <QImage>

// A picture of the button: an image without alpha channel is a bitmap, drawn pixel for
// pixel; one with an alpha channel is an icon, laid over the mask colour first (its
// transparent parts then show the mask colour, transparent in turn when the mask is used).
bool EsIcono(const QImage& imagen);

// The options of one picture drawing; fillColour and maskColour -1 mean none.
struct OpcionesImagen {
  qint64 maskColour = -1;
  qint64 fillColour = -1;
  bool darkOnly = false;
  bool greyscale = false;
  bool blend = false;
};

// Draws w x h pixels of the picture at (x, y) on the target, pixel by pixel: mask-coloured
// pixels leave the target as it is; a fill colour paints a silhouette (with darkOnly only
// where the picture is dark); greyscale and blend (two parts picture, one part target)
// change the colours. cMask is the colour under an icon. A negative w or h is the
// picture's own size. The target's pixels are read once and written once.
void DrawPictureEx(QImage& destino, int x, int y, int w, int h, const QImage& imagen, ColorRGB cMask,
                   const OpcionesImagen& opciones);

// The grey of one pixel: the nearest integer (halves to even) to round(0.3 R) + 0.59 G + 0.11 B.
int GrisDe(int r, int g, int b);
