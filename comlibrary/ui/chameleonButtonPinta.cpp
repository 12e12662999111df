// What a repaint of the owner-drawn button draws: the face, frame and caption of each
// look in its up, hovered, down and disabled states, then the picture.
#include "comlibrary/ui/DibujoImagen.h"
#include "comlibrary/ui/chameleonButton.h"
#include "shared/Ansi.h"

#include <cmath>

namespace {

// The shift of row y of a gradient over h rows: -(amount / h) x y, the quotient in single
// precision, rounded to the nearest integer with halves to even.
int PasoDegradado(int cuanto, int h, int y) {
  // h is never zero here: Degradado is reached through PaintButton, which leaves when btnH_ is 0.
  // With an amount of 25 over 20 rows the quotient is 1.25, so row 2 (2.5) shifts by -2, row 6
  // (7.5) by -8 and row 20 by -25.
  const float cociente = float(cuanto) / float(h);
  return int(std::nearbyint(-cociente * float(y)));
}

}  // namespace

// Repaints superficie_ for state 0 (up) or 2 (down); another state leaves an enabled button with
// its plain face fill. The layers go face fill, look with caption, then picture, so each one
// covers the one before.
void chameleonButton::PaintButton(int state, bool force) {
  // A checked check-box stays down whatever state the caller asks for. It comes before the
  // comparison with lastState_, so a request for 0 on an already checked button counts as no
  // change.
  if (checkBoxBehaviour_ && value_) state = 2;
  // Only the caption and the state are compared. A change of hover, focus, colour or picture shows
  // up here only if the caller passes force.
  if (!force && caption_ == lastCaption_ && state == lastState_) return;
  // Leaves before lastState_ and lastCaption_ are written, so a repaint skipped for lack of height
  // or with refresh off is not remembered as done.
  if (btnH_ == 0 || !refreshOn_) return;
  // Stored before painting because DrawTextEffect reads lastState_ to choose its base colour.
  lastState_ = state;
  lastCaption_ = caption_;
  superficie_.fill(Qt::black);
  LienzoBoton l(superficie_);

  // The hover face of the custom scheme lives only while this repaint runs.
  const bool cambiaFondo = isOver_ && colorScheme_ == SchemeCustom;
  // The swap writes the field directly instead of calling setBackColor: it is a passing change of
  // paint, not a new property value. The saved colour goes back below, followed by a second
  // ComputeColors so that c_ does not keep the hover shades.
  const ColorOLE fondoGuardado = backColor_;
  if (cambiaFondo) {
    backColor_ = backOver_;
    ComputeColors();
  }
  l.FillRectSolid(0, 0, btnW_, btnH_, c_.cFace);
  // Disabled wins over the state: a checked button that is disabled takes the disabled look and
  // picture mode 2, not the down look.
  if (!enabled_) {
    PintaDeshabilitado(l);
    DrawFace(l, 2);
  } else if (state == 0) {
    PintaArriba(l, isOver_ ? 1 : 0);
    DrawFace(l, 0);
  } else if (state == 2) {
    PintaAbajo(l);
    DrawFace(l, 1);
  }
  if (cambiaFondo) {
    backColor_ = fondoGuardado;
    ComputeColors();
  }
  update();
}

// Draws one or two nested bevel rings: c1 and c3 colour the left and top sides, c2 and c4 the
// right and bottom. Callers get a raised look with light colours first and a sunken one by
// swapping them.
void chameleonButton::DrawBevelFrame(LienzoBoton& l, ColorRGB c1, ColorRGB c2, ColorRGB c3, ColorRGB c4, int inset,
                                     bool outerOnly) {
  // inset is 0 or negative. For an 80 x 24 button, 0 gives corners 0,0 and 79,23, while -1 gives
  // 1,1 and 78,22, which leaves the outermost ring free for a plain frame.
  const int a = std::abs(inset), R = btnW_ - 1 + inset, B = btnH_ - 1 + inset;
  l.MoveTo(a, B);
  l.LineTo(a, a, c1);
  l.LineTo(R, a, c1);
  l.LineTo(R, B, c2);
  l.LineTo(a - 1, B, c2);
  l.MoveTo(a + 1, B - 1);
  // With one ring c3 and c4 are not read, which is why the thin looks pass 0 for them.
  if (outerOnly) return;
  l.LineTo(a + 1, a + 1, c3);
  l.LineTo(R - 1, a + 1, c3);
  l.LineTo(R - 1, B - 1, c4);
  l.LineTo(a, B - 1, c4);
}

void chameleonButton::DrawFocus(LienzoBoton& l) {
  if (showFocusRect_ && hasFocus_) l.DrawFocusRect(rcFocus_, c_.cText);
}

// The font is read at the moment of drawing, so a font change made just before a caption is
// painted takes effect in that same repaint.
void chameleonButton::TextoCaption(LienzoBoton& l, const RectBoton& r, ColorRGB c) {
  // Captions go out through the workstation's code page, as its text functions take them.
  l.DrawCaption(TextoDeAnsi(AnsiDeTexto(caption_)), r, c, font());
}

// Modes 0 to 2 are the up, hovered and down captions and carry the special effect; 3 to 7 are
// fixed colourings without it, used by disabled looks and by the pressed shaded one. The mode is
// kept so that DrawFace can paint the same caption again over a picture.
void chameleonButton::PaintCaption(LienzoBoton& l, int mode) {
  lastCaptionMode_ = mode;
  switch (mode) {
    case 0:
      DrawTextEffect(l, rcCaption_);
      TextoCaption(l, rcCaption_, c_.cText);
      break;
    case 1:
      DrawTextEffect(l, rcCaption_);
      TextoCaption(l, rcCaption_, c_.cTextO);
      break;
    case 2:
      DrawTextEffect(l, rcCaptionDown_);
      TextoCaption(l, rcCaptionDown_, buttonType_ == TypeRounded ? c_.cLight : c_.cTextO);
      break;
    case 3:
      // In the two-tone modes (3, 6 and 7) the copy at the down position goes first, so the main
      // text at rcCaption_ lies on top and the other shows only as its edge.
      TextoCaption(l, rcCaptionDown_, c_.cHighLight);
      TextoCaption(l, rcCaption_, c_.cShadow);
      break;
    case 4:
      TextoCaption(l, rcCaption_, c_.cShadow);
      break;
    case 5:
      TextoCaption(l, rcCaption_, Shift(c_.cFaceXP, -104, true));
      break;
    case 6:
      TextoCaption(l, rcCaptionDown_, c_.cHighLight);
      TextoCaption(l, rcCaption_, c_.cFace);
      break;
    case 7:
      TextoCaption(l, rcCaptionDown_, Shift(c_.cShadow, -50));
      TextoCaption(l, rcCaption_, c_.cHighLight);
      break;
    default:
      break;
  }
}

// Draws the copies that lie under the caption, so it has to run before TextoCaption draws the real
// text.
void chameleonButton::DrawTextEffect(LienzoBoton& l, const RectBoton& r) {
  if (specialEffect_ <= 0) return;
  // The copies are shades of the colour the caption sits on, so the base follows the look: cFaceXP
  // for the looks named here, cSelLight for a hovered select button outside the custom scheme.
  ColorRGB base = c_.cFace;
  if (buttonType_ == TypeGradient || buttonType_ == TypeRounded || buttonType_ == TypeShaded)
    base = c_.cFaceXP;
  else if (buttonType_ == TypeSelect && lastState_ == 0 && isOver_ && colorScheme_ != SchemeCustom)
    base = c_.cSelLight;
  // Raised puts base - 40 one pixel down and right and base + 40 one pixel up and left; sunken
  // swaps the two. Shadow (3) draws just the first, dark copy.
  const bool hundido = specialEffect_ == EffectSunken;
  TextoCaption(l, r.Movido(1, 1), Shift(base, hundido ? 40 : -40));
  if (specialEffect_ < 3) TextoCaption(l, r.Movido(-1, -1), Shift(base, hundido ? -40 : 40));
}

// Fills the button row by row, with the shift growing from the starting edge. Going up, y = 1 is
// the bottom row and y = btnH_ is row 0. Going down it starts at row 1, and the callers cover row
// 0 with their outer frame.
void chameleonButton::Degradado(LienzoBoton& l, ColorRGB base, int cuanto, bool azul, bool haciaArriba) {
  for (int y = 1; y <= btnH_; ++y) {
    const int fila = haciaArriba ? btnH_ - y : y;
    l.DrawLine(0, fila, btnW_, fila, Shift(base, PasoDegradado(cuanto, btnH_, y), azul));
  }
}

// m is the caption mode: 0 or 1 from PaintButton, 3 when the disabled rounded look borrows this
// drawing. In each look, backgrounds come before the caption, which would otherwise be painted
// over, and the focus mark comes after it.
void chameleonButton::PintaArriba(LienzoBoton& l, int m) {
  const int W = btnW_, H = btnH_;
  const bool hovered = isOver_;
  auto frame = [&](int x, int y, int w, int h, ColorRGB c) { l.FillRectSolid(x, y, w, h, c, true); };
  // Marks the four pixels d steps in along the diagonals. For 80 x 24 and d = 1 they are 1,1;
  // 1,22; 78,1 and 78,22, just inside the corners of the outer frame.
  auto esquinas = [&](int d, ColorRGB c) {
    l.PutPixel(d, d, c);
    l.PutPixel(d, H - 1 - d, c);
    l.PutPixel(W - 1 - d, d, c);
    l.PutPixel(W - 1 - d, H - 1 - d, c);
  };
  switch (buttonType_) {
    case TypeFramed:
      PaintCaption(l, m);
      DrawBevelFrame(l, c_.cHighLight, c_.cShadow, c_.cHighLight, c_.cShadow, -1, false);
      frame(0, 0, W, H, c_.cDarkShadow);
      DrawFocus(l);
      break;
    case TypeClassic:
      PaintCaption(l, m);
      // As default button the bevel moves in one pixel to make room for the dark outer frame;
      // otherwise it fills the edge itself.
      if (showFocusRect_ && defecto_) {
        DrawBevelFrame(l, c_.cHighLight, c_.cDarkShadow, c_.cLight, c_.cShadow, -1, false);
        DrawFocus(l);
        frame(0, 0, W, H, c_.cDarkShadow);
      } else {
        DrawBevelFrame(l, c_.cHighLight, c_.cDarkShadow, c_.cLight, c_.cShadow, 0, false);
      }
      break;
    case TypeGradient: {
      Degradado(l, c_.cFaceXP, 25, true, false);
      PaintCaption(l, m);
      frame(0, 0, W, H, 0x733C00);
      esquinas(1, 0x7B4D10);
      // The coloured inner frame stands for hover and focus; no focus rectangle.
      auto marco = [&](ColorRGB cMarco, ColorRGB abajo, ColorRGB arriba, ColorRGB segunda, ColorRGB lados) {
        // The frame gives all four sides one colour, then the lines replace it at the top and
        // bottom and add inner lines, so the frame has to come first.
        frame(1, 2, W - 2, H - 4, cMarco);
        l.DrawLine(2, H - 2, W - 2, H - 2, abajo);
        l.DrawLine(2, 1, W - 2, 1, arriba);
        l.DrawLine(1, 2, W - 1, 2, segunda);
        l.DrawLine(2, 3, 2, H - 3, lados);
        l.DrawLine(W - 3, 3, W - 3, H - 3, lados);
      };
      // Hover is tested before focus, so a focused button under the mouse shows the hover colours.
      if (hovered) {
        marco(0x31B2FF, 0x0096E7, 0xCEF3FF, 0x8CDBFF, 0x6BCBFF);
      } else if (showFocusRect_ && (hasFocus_ || defecto_)) {
        marco(0xE7AE8C, 0xEF826B, 0xFFE7CE, 0xF7D7BD, 0xF0D1B5);
      } else {
        // Without hover or focus the edges are shades of cFaceXP itself, darker at the bottom and
        // right and lighter at the top, so they follow the colour scheme, unlike the fixed colours
        // above.
        auto S = [&](int n) { return Shift(c_.cFaceXP, n, true); };
        l.DrawLine(2, H - 2, W - 2, H - 2, S(-48));
        l.DrawLine(1, H - 3, W - 2, H - 3, S(-32));
        l.DrawLine(W - 2, 2, W - 2, H - 2, S(-36));
        l.DrawLine(W - 3, 3, W - 3, H - 3, S(-24));
        l.DrawLine(2, 1, W - 2, 1, S(16));
        l.DrawLine(1, 2, W - 2, 2, S(10));
        l.DrawLine(1, 2, 1, H - 2, S(-5));
        l.DrawLine(2, 3, 2, H - 3, S(-10));
      }
      break;
    }
    case TypeRounded:
      l.FillRectSolid(1, 1, W - 2, H - 2, c_.cLight);
      PaintCaption(l, m);
      frame(0, 0, W, H, c_.cDarkShadow);
      esquinas(1, c_.cDarkShadow);
      l.DrawLine(1, 2, 2, 0, c_.cFace);
      l.DrawLine(3, 2, W - 3, 2, c_.cHighLight);
      l.DrawLine(2, 2, 2, H - 3, c_.cHighLight);
      l.PutPixel(3, 3, c_.cHighLight);
      l.DrawLine(W - 3, 1, W - 3, H - 3, c_.cFace);
      l.DrawLine(1, H - 3, W - 3, H - 3, c_.cFace);
      l.PutPixel(W - 4, H - 4, c_.cFace);
      l.DrawLine(W - 2, 2, W - 2, H - 2, c_.cShadow);
      l.DrawLine(2, H - 2, W - 2, H - 2, c_.cShadow);
      l.PutPixel(W - 3, H - 3, c_.cShadow);
      break;
    case TypeOutlined:
      l.FillRectSolid(1, 1, W - 1, H - 1, Shift(c_.cFace, 12));
      PaintCaption(l, m);
      // Two frames one pixel apart make an etched edge. With W = 80 the light one spans columns 1
      // to 79 and the dark one 0 to 78; the dark one goes second and wins where they cross.
      frame(1, 1, W - 1, H - 1, c_.cHighLight);
      frame(0, 0, W - 1, H - 1, Shift(c_.cShadow, -26));
      l.PutPixel(1, H - 2, Shift(c_.cShadow, 26));
      l.PutPixel(W - 2, 1, Shift(c_.cShadow, 26));
      // This look marks focus with a coloured frame around the caption instead of DrawFocus, two
      // pixels wider on each side and one pixel taller above and below.
      if (hasFocus_ && showFocusRect_)
        frame(rcCaption_.left - 2, rcCaption_.top - 1, captionW_ + 4, captionH_ + 2, 0xCC9999);
      break;
    case TypePlain: {
      const ColorRGB L = Shift(c_.cLight, 8);
      PaintCaption(l, m);
      DrawBevelFrame(l, L, c_.cShadow, L, c_.cShadow, 0, false);
      DrawFocus(l);
      break;
    }
    case TypeThin:
    case TypeFlat:
      PaintCaption(l, m);
      // Thin has its bevel at all times, flat only under the mouse.
      if (buttonType_ == TypeThin || hovered) DrawBevelFrame(l, c_.cHighLight, c_.cShadow, 0, 0, 0, true);
      DrawFocus(l);
      break;
    case TypePopup:
      PaintCaption(l, m);
      if (hovered) DrawBevelFrame(l, c_.cHighLight, c_.cDarkShadow, c_.cLight, c_.cShadow, 0, false);
      DrawFocus(l);
      break;
    case TypeSelect:
      if (hovered) l.FillRectSolid(1, 1, W, H, c_.cSelLight);
      PaintCaption(l, m);
      if (hovered) frame(0, 0, W, H, c_.cSel);
      DrawFocus(l);
      break;
    case TypeTransparent:
      // The captured background covers the face fill made by PaintButton; when tieneBackDC_ is
      // false that fill stays as the background.
      if (tieneBackDC_) l.CopiaBloque(backDC_.copy(0, 0, W, H), 0, 0);
      PaintCaption(l, m);
      DrawFocus(l);
      break;
    case TypeOval:
      // Without hover both colours are cFace, so the ellipse melts into the face and only hovering
      // makes its outline visible.
      l.DrawEllipse(0, 0, W, H, hovered ? c_.cShadow : c_.cFace, c_.cFace);
      PaintCaption(l, m);
      break;
    case TypeShaded: {
      if (hovered)
        l.FillRectSolid(0, 0, W, H, c_.cLight);
      else
        Degradado(l, c_.cHighLight, 58, false, false);
      // As default button the caption is bold; the font changes inside the repaint, so
      // painting is off meanwhile to keep the property from repainting.
      const bool comoDefecto = defecto_;
      // The font may be bold already, so its own setting is saved and put back rather than simply
      // clearing bold.
      const bool negrita = FontBold();
      if (comoDefecto) {
        refreshOn_ = false;
        setFontBold(true);
      }
      PaintCaption(l, m);
      if (defecto_) {
        // Restored while refreshOn_ is still false, so this change cannot start a nested repaint
        // either. Setting refreshOn_ to true afterwards restores its value on entry, since
        // PaintButton does not get this far with it off.
        setFontBold(negrita);
        refreshOn_ = true;
      }
      frame(0, 0, W, H, Shift(c_.cShadow, -50));
      frame(1, 1, W - 2, H - 2, Shift(c_.cFace, -9));
      l.FillRectSolid(2, 2, W - 4, 2, c_.cHighLight);
      // Starts below the two-row strip and stops short of both frames: with H = 24 it covers rows
      // 4 to 21, and the frames hold 22 and 23.
      l.FillRectSolid(2, 4, 2, H - 6, c_.cHighLight);
      DrawFocus(l);
      break;
    }
    default:  // TypeNone and any value not listed: the face alone
      break;
  }
}

// Draws state 2, reached by a press or by a checked check-box, so the mouse need not be over the
// button. Most looks reuse their up drawing with the light and dark colours exchanged.
void chameleonButton::PintaAbajo(LienzoBoton& l) {
  const int W = btnW_, H = btnH_;
  const bool hovered = isOver_;
  auto frame = [&](int x, int y, int w, int h, ColorRGB c) { l.FillRectSolid(x, y, w, h, c, true); };
  auto esquinas = [&](ColorRGB c) {
    l.PutPixel(1, 1, c);
    l.PutPixel(1, H - 2, c);
    l.PutPixel(W - 2, 1, c);
    l.PutPixel(W - 2, H - 2, c);
  };
  switch (buttonType_) {
    case TypeFramed:
      PaintCaption(l, 2);
      DrawBevelFrame(l, c_.cShadow, c_.cHighLight, c_.cShadow, c_.cHighLight, -1, false);
      frame(0, 0, W, H, c_.cDarkShadow);
      DrawFocus(l);
      break;
    case TypeClassic:
      PaintCaption(l, 2);
      if (showFocusRect_ && defecto_) {
        frame(0, 0, W, H, c_.cDarkShadow);
        frame(1, 1, W - 2, H - 2, c_.cShadow);
        DrawFocus(l);
      } else {
        DrawBevelFrame(l, c_.cDarkShadow, c_.cHighLight, c_.cShadow, c_.cLight, 0, false);
      }
      break;
    case TypeGradient: {
      const ColorRGB base = Shift(c_.cFaceXP, -32, true);
      // The gradient runs upwards from a base already 32 darker: the bottom row stays near the
      // base and row 0 ends 25 below it, so the shade falls at the top as in a hollow.
      Degradado(l, base, 25, true, true);
      PaintCaption(l, 2);
      frame(0, 0, W, H, 0x733C00);
      esquinas(0x7B4D10);
      auto S = [&](int n) { return Shift(base, n, true); };
      l.DrawLine(2, H - 2, W - 2, H - 2, S(16));
      l.DrawLine(1, H - 3, W - 2, H - 3, S(10));
      l.DrawLine(W - 2, 2, W - 2, H - 2, S(5));
      l.DrawLine(W - 3, 3, W - 3, H - 3, c_.cFaceXP);
      l.DrawLine(2, 1, W - 2, 1, S(-32));
      l.DrawLine(1, 2, W - 2, 2, S(-24));
      l.DrawLine(1, 2, 1, H - 2, S(-32));
      l.DrawLine(2, 2, 2, H - 2, S(-22));
      break;
    }
    case TypeRounded: {
      const ColorRGB F = Shift(c_.cShadow, -16), D = Shift(c_.cShadow, -32);
      l.FillRectSolid(1, 1, W - 2, H - 2, F);
      // DrawTextEffect takes cFaceXP as its base for this look, so it holds the pressed fill while
      // the caption is drawn. c_ outlives the repaint, so the field is set again from cFace right
      // after.
      c_.cFaceXP = F;
      PaintCaption(l, 2);
      c_.cFaceXP = Shift(c_.cFace, 48);
      frame(0, 0, W, H, c_.cDarkShadow);
      frame(1, 1, W - 2, H - 2, Shift(c_.cShadow, -64));
      frame(2, 2, W - 4, H - 4, D);
      l.PutPixel(2, 2, Shift(c_.cShadow, -64));
      l.PutPixel(3, 3, D);
      esquinas(c_.cDarkShadow);
      l.DrawLine(W - 3, 1, W - 3, H - 3, c_.cShadow);
      l.DrawLine(1, H - 3, W - 2, H - 3, c_.cShadow);
      l.PutPixel(W - 4, H - 4, c_.cShadow);
      l.DrawLine(W - 2, 3, W - 2, H - 2, F);
      l.DrawLine(3, H - 2, W - 2, H - 2, F);
      l.DrawLine(W - 2, H - 3, W - 4, H - 1, D);
      l.PutPixel(2, H - 2, D);
      l.PutPixel(W - 2, 2, D);
      break;
    }
    case TypeOutlined:
      l.FillRectSolid(1, 1, W - 2, H - 2, Shift(c_.cShadow, 16));
      frame(0, 0, W - 1, H - 1, Shift(c_.cShadow, -26));
      l.DrawLine(W - 1, 1, W - 1, H, c_.cHighLight);
      l.DrawLine(1, H - 1, W - 1, H - 1, c_.cHighLight);
      // Drawn straight: not moved, no effect, and the last caption look is kept.
      TextoCaption(l, rcCaption_, c_.cTextO);
      if (hasFocus_ && showFocusRect_)
        frame(rcCaption_.left - 2, rcCaption_.top - 1, captionW_ + 4, captionH_ + 2, 0xCC9999);
      break;
    case TypePlain: {
      const ColorRGB L = Shift(c_.cLight, 8);
      PaintCaption(l, 2);
      DrawBevelFrame(l, c_.cShadow, L, c_.cShadow, L, 0, false);
      DrawFocus(l);
      break;
    }
    case TypeThin:
    case TypeFlat:
      PaintCaption(l, 2);
      DrawBevelFrame(l, c_.cShadow, c_.cHighLight, 0, 0, 0, true);
      DrawFocus(l);
      break;
    case TypeSelect:
      // Without hover, as with a checked button the mouse has left, the plain face stays and only
      // the cSel frame shows the down state.
      if (hovered)
        l.FillRectSolid(0, 0, W, H,
                        colorScheme_ == SchemeCustom ? Shift(c_.cSelLight, -32) : LightenColor(c_.cSel, 128));
      PaintCaption(l, 2);
      frame(0, 0, W, H, c_.cSel);
      DrawFocus(l);
      break;
    case TypeTransparent:
      if (tieneBackDC_) l.CopiaBloque(backDC_.copy(0, 0, W, H), 0, 0);
      PaintCaption(l, 2);
      DrawFocus(l);
      break;
    case TypePopup:
      PaintCaption(l, 2);
      DrawBevelFrame(l, c_.cDarkShadow, c_.cHighLight, c_.cShadow, c_.cLight, 0, false);
      DrawFocus(l);
      break;
    case TypeOval:
      l.DrawEllipse(0, 0, W, H, c_.cDarkShadow, Shift(c_.cFace, -32));
      PaintCaption(l, 2);
      break;
    case TypeShaded:
      l.FillRectSolid(1, 1, W, H, Shift(c_.cFace, -9));
      frame(0, 0, W, H, Shift(c_.cShadow, -48));
      l.DrawLine(2, H - 2, W - 2, H - 2, c_.cHighLight);
      l.DrawLine(W - 2, 2, W - 2, H - 1, c_.cHighLight);
      // Mode 7 sets light text over a dark copy, to stand out on this face, and leaves out the
      // special effect.
      PaintCaption(l, 7);
      DrawFocus(l);
      break;
    default:
      break;
  }
}

// Disabled looks use caption modes 3 to 6, so they have no special effect, and they draw neither
// hover nor focus marks.
void chameleonButton::PintaDeshabilitado(LienzoBoton& l) {
  const int W = btnW_, H = btnH_;
  auto frame = [&](int x, int y, int w, int h, ColorRGB c) { l.FillRectSolid(x, y, w, h, c, true); };
  switch (buttonType_) {
    case TypeFramed:
      PaintCaption(l, 3);
      DrawBevelFrame(l, c_.cHighLight, c_.cShadow, c_.cHighLight, c_.cShadow, -1, false);
      frame(0, 0, W, H, c_.cDarkShadow);
      break;
    case TypeClassic:
      PaintCaption(l, 3);
      DrawBevelFrame(l, c_.cHighLight, c_.cDarkShadow, c_.cLight, c_.cShadow, 0, false);
      break;
    case TypeGradient: {
      l.FillRectSolid(0, 0, W, H, Shift(c_.cFaceXP, -24, true));
      PaintCaption(l, 5);
      frame(0, 0, W, H, Shift(c_.cFaceXP, -84, true));
      const ColorRGB p = Shift(c_.cFaceXP, -72, true);
      l.PutPixel(1, 1, p);
      l.PutPixel(1, H - 2, p);
      l.PutPixel(W - 2, 1, p);
      l.PutPixel(W - 2, H - 2, p);
      break;
    }
    case TypeRounded:
      // The rounded branch of PintaArriba reads neither hover nor focus, so only the caption mode
      // has to change.
      PintaArriba(l, 3);
      break;
    case TypeOutlined:
      PaintCaption(l, 4);
      frame(0, 0, W, H, c_.cShadow);
      break;
    case TypePlain: {
      const ColorRGB L = Shift(c_.cLight, 8);
      PaintCaption(l, 4);
      DrawBevelFrame(l, L, c_.cShadow, L, c_.cShadow, 0, false);
      break;
    }
    case TypeThin:
      PaintCaption(l, 3);
      DrawBevelFrame(l, c_.cHighLight, c_.cShadow, 0, 0, 0, true);
      break;
    case TypeFlat:
    case TypePopup:
    case TypeOval:  // no ellipse: the window region still clips the face
      PaintCaption(l, 3);
      break;
    case TypeSelect:
      PaintCaption(l, 4);
      break;
    case TypeTransparent:
      if (tieneBackDC_) l.CopiaBloque(backDC_.copy(0, 0, W, H), 0, 0);
      PaintCaption(l, 3);
      break;
    case TypeShaded:
      Degradado(l, c_.cHighLight, 58, false, false);
      frame(0, 0, W, H, Shift(c_.cShadow, -50));
      frame(1, 1, W - 2, H - 2, Shift(c_.cFace, -9));
      l.FillRectSolid(2, 2, W - 4, 2, c_.cHighLight);
      l.FillRectSolid(2, 4, 2, H - 6, c_.cHighLight);
      PaintCaption(l, 6);
      break;
    default:
      break;
  }
}

// ---- pictures

void chameleonButton::Draw(LienzoBoton& l, int x, int y, const QImage& picture, qint64 fillColour, bool darkOnly,
                           bool greyscale, bool blend) {
  OpcionesImagen o;
  // -1 stands for no colour, here and in fillColour; the 64-bit type keeps it apart from every
  // real colour value, black (0) included.
  o.maskColour = useMaskColor_ ? qint64(c_.cMask) : -1;
  o.fillColour = fillColour;
  o.darkOnly = darkOnly;
  o.greyscale = greyscale;
  o.blend = blend;
  DrawPictureEx(l.Imagen(), x, y, picW_, picH_, picture, c_.cMask, o);
}

// The picture's counterpart of DrawTextEffect: one-colour copies drawn before the picture itself.
// offset has to match the shift of the picture that follows: 0 at rest, 1 pressed, -1 lifted. With
// picX_ = 10 and offset -1 the copies go to 10 and 8, around a picture at 9.
void chameleonButton::DrawPictureEffect(LienzoBoton& l, int offset, const QImage& picture) {
  if (specialEffect_ <= 0) return;
  ColorRGB base = c_.cFace;
  if (buttonType_ == TypeGradient)
    base = c_.cFaceXP;
  else if (offset == -1 && colorScheme_ != SchemeCustom)
    base = c_.cSelLight;
  const bool hundido = specialEffect_ == EffectSunken;
  Draw(l, picX_ + 1 + offset, picY_ + 1 + offset, picture, Shift(base, hundido ? 40 : -40));
  if (specialEffect_ < 3) Draw(l, picX_ - 1 + offset, picY_ - 1 + offset, picture, Shift(base, hundido ? -40 : 40));
}

// faceMode is 0 for up, 1 for down and 2 for disabled. Without a normal picture nothing is drawn,
// even if a hover picture is set.
void chameleonButton::DrawFace(LienzoBoton& l, int faceMode) {
  if (pictureNormal_.isNull()) return;
  const QImage& normal = pictureNormal_;
  switch (faceMode) {
    case 0:
      if (!isOver_) {
        DrawPictureEffect(l, 0, normal);
        // Greyscale applies only at rest, so the picture gains its colours when the mouse comes
        // over it.
        Draw(l, picX_, picY_, normal, -1, false, useGreyscale_, buttonType_ == TypeSelect);
      } else if (buttonType_ == TypeSelect) {
        // A shadow below and right, the picture up and left: it looks lifted.
        DrawPictureEffect(l, -1, normal);
        Draw(l, picX_ + 1, picY_ + 1, normal, c_.cShadow);
        Draw(l, picX_ - 1, picY_ - 1, normal);
      } else {
        const QImage& p = pictureOver_.isNull() ? normal : pictureOver_;
        DrawPictureEffect(l, 0, p);
        Draw(l, picX_, picY_, p);
      }
      break;
    case 1:
      // The hover picture also serves as the pressed one, hovered or not, and without special
      // effect. It moves one pixel with the pressed caption, except in the outlined look, whose
      // caption does not move.
      if (!pictureOver_.isNull() && buttonType_ != TypeSelect) {
        const int d = buttonType_ == TypeOutlined ? 0 : 1;
        Draw(l, picX_ + d, picY_ + d, pictureOver_);
      } else if (buttonType_ == TypeOutlined || buttonType_ == TypeSelect) {
        DrawPictureEffect(l, 0, normal);
        Draw(l, picX_, picY_, normal);
      } else {
        DrawPictureEffect(l, 1, normal);
        Draw(l, picX_ + 1, picY_ + 1, normal);
      }
      break;
    case 2:
      if (buttonType_ == TypeGradient) {
        Draw(l, picX_ + 1, picY_ + 1, normal, -1, false, true);
      } else if (buttonType_ == TypeOutlined || buttonType_ == TypePlain) {
        // With darkOnly set, these looks draw the picture once in a single shadow colour, matching
        // their one-colour disabled caption.
        Draw(l, picX_, picY_, normal, c_.cShadow, true);
      } else if (buttonType_ == TypeSelect) {
        Draw(l, picX_, picY_, normal, Shift(c_.cShadow, 13), true);
      } else {
        // Engraved: a light copy down and right under the dark one.
        Draw(l, picX_ + 1, picY_ + 1, normal, c_.cHighLight, true);
        Draw(l, picX_, picY_, normal, c_.cShadow, true);
      }
      break;
    default:
      break;
  }
  // The picture was painted over the caption, so a picture placed behind needs the caption drawn
  // once more on top, in the mode last recorded.
  if (picturePosition_ == PictureBehind) PaintCaption(l, lastCaptionMode_);
}
