/*
 * Turns Qt events into the signals and looks of a push button that can also act as a check box.
 * Property writes store a value, renew what depends on it (colours, caption layout, access key,
 * shape) and repaint into superficie_, which paintEvent merely copies to the screen. Qt's mouse
 * and key events are translated to numeric codes and passed to the On... handlers, which emit the
 * signals and choose the painted state: 0 for up, 2 for down. Hovering starts a timer that watches
 * for the pointer to leave, and isOver_, lastButton_ and lastKey_ carry the state between events.
 */
#include "comlibrary/ui/chameleonButton.h"

#include "comlibrary/ui/RegionBoton.h"
#include "shared/Ansi.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

int BotonDe(Qt::MouseButtons b) {
  // The values add up, so left and right held together give 3. OnMouseMove relies on this: it goes
  // on only for 0 and exactly 1.
  return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

int ShiftDe(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// The key codes the control's keyboard handling speaks: letters, digits and space keep
// their code; the rest that it or a container may look at are mapped; others give 0.
int CodigoTecla(int tecla) {
  if ((tecla >= Qt::Key_A && tecla <= Qt::Key_Z) || (tecla >= Qt::Key_0 && tecla <= Qt::Key_9) ||
      tecla == Qt::Key_Space)
    return tecla;
  // OnKeyDown compares against 37 to 40 for the arrows, so these numbers and that method must
  // change together.
  switch (tecla) {
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Delete: return 46;
    default: return 0;
  }
}

ColorOLE LeeColor(const QVariantMap& bag, const char* clave, ColorOLE defecto) {
  const auto it = bag.constFind(QLatin1String(clave));
  // The mask keeps the low 32 bits, so a colour saved as a negative number is read correctly:
  // -2147483633 becomes 0x8000000F.
  return it == bag.constEnd() ? defecto : ColorOLE(it->toLongLong() & 0xFFFFFFFF);
}

template <typename T>
T Lee(const QVariantMap& bag, const char* clave, T defecto) {
  const auto it = bag.constFind(QLatin1String(clave));
  // The default stands in only for an absent key. A value that cannot be converted gives an empty
  // T instead, for example 0 or false.
  return it == bag.constEnd() ? defecto : it->value<T>();
}

// The window runtime's pointer codes and the cursor shape each one shows.
Qt::CursorShape FormaPuntero(int codigo) {
  // Codes 0 and 99 do not get here, since AplicaPuntero deals with them first; 1 and any unlisted
  // code give the arrow.
  switch (codigo) {
    case 2: return Qt::CrossCursor;
    case 3: return Qt::IBeamCursor;
    case 5:
    case 15: return Qt::SizeAllCursor;
    case 6: return Qt::SizeBDiagCursor;
    case 7: return Qt::SizeVerCursor;
    case 8: return Qt::SizeFDiagCursor;
    case 9: return Qt::SizeHorCursor;
    case 10: return Qt::UpArrowCursor;
    case 11: return Qt::WaitCursor;
    case 12: return Qt::ForbiddenCursor;
    case 13: return Qt::BusyCursor;
    case 14: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
  }
}

}  // namespace

chameleonButton::chameleonButton(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking Qt reports moves only while a button is held, and OnMouseMove would not
  // notice a pointer that just hovers.
  setMouseTracking(true);
  // Qt does not erase the background for this widget, so paintEvent has to cover its whole area.
  setAttribute(Qt::WA_OpaquePaintEvent);
  overTimer_.setInterval(3);
  connect(&overTimer_, &QTimer::timeout, this, &chameleonButton::OverTimer_Timer);
  InitProperties();
}

chameleonButton::~chameleonButton() { refreshOn_ = false; }

const QStringList& chameleonButton::ClavesBolsa() {
  // The same 23 names are used by ReadProperties and WriteProperties; a new property has to be
  // added in all three places.
  static const QStringList claves = {"BTYPE", "TX",    "ENAB",  "FONT", "COLTYPE", "FOCUSR", "BCOL",  "BCOLO",
                                     "FCOL",  "FCOLO", "MCOL",  "MPTR", "MICON",   "PICN",   "PICH",  "UMCOL",
                                     "SOFT",  "PICPOS", "NGREY", "FX",  "HAND",    "CHECK",  "VALUE"};
  return claves;
}

void chameleonButton::InitProperties() {
  enabled_ = showFocusRect_ = useMaskColor_ = true;
  caption_ = objectName();
  if (parentWidget()) setFont(parentWidget()->font());
  buttonType_ = TypeClassic;
  colorScheme_ = SchemeSystem;
  // Needs the type and the scheme set above, and must come before the next lines, which take their
  // default colours from its result.
  ComputeColors();
  backColor_ = backOver_ = c_.cFace;
  maskColor_ = 0xC0C0C0;
  foreColor_ = foreOver_ = c_.cText;
  LayoutCaption();
}

// Fills the fields from a saved bag, with a default for each absent key. The method calls neither
// ComputeColors nor PaintButton itself; showEvent does both before the button is seen.
void chameleonButton::ReadProperties(const QVariantMap& bag) {
  buttonType_ = Lee<int>(bag, "BTYPE", TypeClassic);
  caption_ = Lee<QString>(bag, "TX", QString());
  enabled_ = Lee<bool>(bag, "ENAB", true);
  setFont(Lee<QFont>(bag, "FONT", font()));
  colorScheme_ = Lee<int>(bag, "COLTYPE", SchemeSystem);
  showFocusRect_ = Lee<bool>(bag, "FOCUSR", true);
  backColor_ = LeeColor(bag, "BCOL", ColorSistema(15));
  // BCOL is read before BCOLO because it is the default for it: a bag without a hover colour gets
  // the normal one. FCOL and FCOLO work the same way.
  backOver_ = LeeColor(bag, "BCOLO", backColor_);
  foreColor_ = LeeColor(bag, "FCOL", ColorSistema(18));
  foreOver_ = LeeColor(bag, "FCOLO", foreColor_);
  maskColor_ = LeeColor(bag, "MCOL", 0xC0C0C0);
  mousePointer_ = Lee<int>(bag, "MPTR", 0);
  mouseIcon_ = Lee<QImage>(bag, "MICON", QImage());
  pictureNormal_ = Lee<QImage>(bag, "PICN", QImage());
  pictureOver_ = Lee<QImage>(bag, "PICH", QImage());
  useMaskColor_ = Lee<bool>(bag, "UMCOL", true);
  softBevel_ = Lee<bool>(bag, "SOFT", false);
  picturePosition_ = Lee<int>(bag, "PICPOS", PictureLeft);
  useGreyscale_ = Lee<bool>(bag, "NGREY", false);
  specialEffect_ = Lee<int>(bag, "FX", EffectNone);
  // The hand replaces the saved pointer; without it the saved pointer code and picture
  // stand (writing HandPointer False would reset them to the arrow and lose MPTR and MICON).
  if (Lee<bool>(bag, "HAND", false))
    setHandPointer(true);
  else
    handPointer_ = false;
  checkBoxBehaviour_ = Lee<bool>(bag, "CHECK", false);
  value_ = Lee<bool>(bag, "VALUE", false);
  AplicaPuntero();
  QWidget::setEnabled(enabled_);
  // The layout uses picW_ and picH_, so the picture is measured first.
  GetPictureSize();
  LayoutCaption();
  SetAccessKey();
}

QVariantMap chameleonButton::WriteProperties() const {
  // Colours are stored as unsigned numbers; LeeColor reads these as well as negative ones.
  return {
      {"BTYPE", buttonType_},       {"TX", caption_},
      {"ENAB", enabled_},           {"FONT", font()},
      {"COLTYPE", colorScheme_},    {"FOCUSR", showFocusRect_},
      {"BCOL", uint(backColor_)},   {"BCOLO", uint(backOver_)},
      {"FCOL", uint(foreColor_)},   {"FCOLO", uint(foreOver_)},
      {"MCOL", uint(maskColor_)},   {"MPTR", mousePointer_},
      {"MICON", mouseIcon_},        {"PICN", pictureNormal_},
      {"PICH", pictureOver_},       {"UMCOL", useMaskColor_},
      {"SOFT", softBevel_},         {"PICPOS", picturePosition_},
      {"NGREY", useGreyscale_},     {"FX", specialEffect_},
      {"HAND", handPointer_},       {"CHECK", checkBoxBehaviour_},
      {"VALUE", value_},
  };
}

// ---- property writes

void chameleonButton::setBackColor(ColorOLE c) {
  backColor_ = c;
  // In design mode the hover colour follows the normal one, so a hover colour of its own has to be
  // set afterwards.
  if (modoDiseno_) backOver_ = c;
  ComputeColors();
  PaintButton(lastState_, true);
  Notifica();
}

void chameleonButton::setForeColor(ColorOLE c) {
  foreColor_ = c;
  if (modoDiseno_) foreOver_ = c;
  ComputeColors();
  PaintButton(lastState_, true);
  Notifica();
}

void chameleonButton::setBackOver(ColorOLE c) {
  backOver_ = c;
  ComputeColors();
  PaintButton(lastState_, true);
  Notifica();
}

void chameleonButton::setForeOver(ColorOLE c) {
  foreOver_ = c;
  ComputeColors();
  PaintButton(lastState_, true);
  Notifica();
}

void chameleonButton::setMaskColor(ColorOLE c) {
  maskColor_ = c;
  ComputeColors();
  PaintButton(lastState_, true);
  Notifica();
}

void chameleonButton::setSoftBevel(bool v) {
  softBevel_ = v;
  ComputeColors();
  PaintButton(lastState_, true);
  Notifica();
}

void chameleonButton::setColorScheme(int s) {
  colorScheme_ = s;
  ComputeColors();
  PaintButton(0, true);
  Notifica();
}

// The type decides the focus inset and the window shape as well as the look, so the change ends in
// Resize, which renews both and repaints.
void chameleonButton::setButtonType(int t) {
  buttonType_ = t;
  if (t == TypeOutlined && modoDiseno_) {
    QFont f = font();
    f.setBold(true);
    setFont(f);
  } else if (t == TypeTransparent && refreshOn_) {
    CaptureBackground();
  }
  Resize();
  Notifica();
}

void chameleonButton::setCaption(const QString& c) {
  caption_ = c;
  // The key and the layout both come from caption_, so they are renewed after it is stored and
  // before the repaint.
  SetAccessKey();
  LayoutCaption();
  PaintButton(0, true);
  Notifica();
}

void chameleonButton::setEnabledProp(bool e) {
  // The button keeps its own flag beside Qt's, because OnClick tests enabled_.
  enabled_ = e;
  PaintButton(0, true);
  QWidget::setEnabled(e);
  Notifica();
}

void chameleonButton::setFontProp(const QFont& f) {
  setFont(f);
  LayoutCaption();
  PaintButton(0, true);
  Notifica();
}

void chameleonButton::setFontBold(bool v) {
  // QWidget::font gives a read-only reference, so the change is made on a copy and set back; the
  // caption is then measured again, as its size may differ. The other font setters follow the same
  // steps.
  QFont f = font();
  f.setBold(v);
  setFont(f);
  LayoutCaption();
  PaintButton(0, true);
}

void chameleonButton::setFontItalic(bool v) {
  QFont f = font();
  f.setItalic(v);
  setFont(f);
  LayoutCaption();
  PaintButton(0, true);
}

void chameleonButton::setFontUnderline(bool v) {
  QFont f = font();
  f.setUnderline(v);
  setFont(f);
  LayoutCaption();
  PaintButton(0, true);
}

// Rounds to the nearest integer, halves to even in the default rounding mode: 8.25 and 8.5 both
// give 8, 9.5 gives 10. A font sized in pixels gives -1.
int chameleonButton::FontSize() const { return int(std::nearbyint(font().pointSizeF())); }

void chameleonButton::setFontSize(int puntos) {
  QFont f = font();
  f.setPointSize(puntos);
  setFont(f);
  LayoutCaption();
  PaintButton(0, true);
}

void chameleonButton::setFontName(const QString& nombre) {
  QFont f = font();
  f.setFamily(nombre);
  setFont(f);
  LayoutCaption();
  PaintButton(0, true);
}

void chameleonButton::setShowFocusRect(bool v) {
  showFocusRect_ = v;
  PaintButton(lastState_, true);
  Notifica();
}

void chameleonButton::setSpecialEffect(int e) {
  specialEffect_ = e;
  PaintButton(lastState_, true);
  Notifica();
}

void chameleonButton::setCheckBoxBehaviour(bool v) {
  checkBoxBehaviour_ = v;
  PaintButton(lastState_, true);
  Notifica();
}

void chameleonButton::setMousePointer(int codigo) {
  mousePointer_ = codigo;
  AplicaPuntero();
  Notifica();
}

void chameleonButton::setMouseIcon(const QImage& icono) {
  mouseIcon_ = icono;
  AplicaPuntero();
  Notifica();
}

void chameleonButton::setHandPointer(bool v) {
  handPointer_ = v;
  // The hand is the platform's pointing-hand cursor; it takes the place of any pointer
  // picture, as a custom pointer (code 99). Off, the plain arrow (code 1).
  mouseIcon_ = QImage();
  mousePointer_ = v ? 99 : 1;
  AplicaPuntero();
  Notifica();
}

void chameleonButton::AplicaPuntero() {
  // For code 99 the hand wins over a picture. With neither of them, as with code 0, the cursor is
  // unset and the widget shows its parent's.
  if (mousePointer_ == 99) {
    if (handPointer_)
      setCursor(Qt::PointingHandCursor);
    else if (!mouseIcon_.isNull())
      setCursor(QCursor(QPixmap::fromImage(mouseIcon_)));
    else
      unsetCursor();
  } else if (mousePointer_ == 0) {
    unsetCursor();
  } else {
    setCursor(FormaPuntero(mousePointer_));
  }
}

void chameleonButton::setPictureNormal(const QImage& p) {
  pictureNormal_ = p;
  GetPictureSize();
  LayoutCaption();
  PaintButton(lastState_, true);
  Notifica();
}

void chameleonButton::setPictureOver(const QImage& p) {
  pictureOver_ = p;
  // No new layout is made: GetPictureSize measures the normal picture only, and the hover picture
  // matters to the screen just while isOver_ is set.
  if (isOver_) PaintButton(lastState_, true);
  Notifica();
}

void chameleonButton::setPicturePosition(int p) {
  picturePosition_ = p;
  Notifica();
  LayoutCaption();
  PaintButton(lastState_, true);
}

void chameleonButton::setUseMaskColor(bool v) {
  useMaskColor_ = v;
  if (!pictureNormal_.isNull()) PaintButton(lastState_, true);
  Notifica();
}

void chameleonButton::setUseGreyscale(bool v) {
  useGreyscale_ = v;
  if (!pictureNormal_.isNull()) PaintButton(lastState_, true);
  Notifica();
}

void chameleonButton::setValue(bool v) {
  value_ = v;
  // Outside check box behaviour the value is stored without a repaint. Click is not emitted here
  // in either case.
  if (checkBoxBehaviour_) PaintButton(0, true);
  Notifica();
}

void chameleonButton::Refresh() {
  // The background is taken before the repaint below, so a transparent button is painted after the
  // capture.
  if (buttonType_ == TypeTransparent) CaptureBackground();
  ComputeColors();
  LayoutCaption();
  refreshOn_ = true;
  PaintButton(lastState_, true);
}

void chameleonButton::AmbientChanged() {
  if (colorScheme_ == SchemeCustom) return;
  ComputeColors();
  PaintButton(lastState_, true);
}

// ---- colours, layout, shape

void chameleonButton::ComputeColors() {
  EntradaColores e;
  e.colorScheme = colorScheme_;
  e.backColor = backColor_;
  e.backOver = backOver_;
  e.foreColor = foreColor_;
  e.foreOver = foreOver_;
  e.maskColor = maskColor_;
  e.softBevel = softBevel_;
  e.gradient = buttonType_ == TypeGradient;
  if (const QWidget* padre = parentWidget()) {
    // The parent's own background and text colours stand for those of its drawing context.
    e.fondoContenedor = ColorDeQRgb(padre->palette().color(padre->backgroundRole()).rgb());
    e.textoContenedor = ColorDeQRgb(padre->palette().color(padre->foregroundRole()).rgb());
  }
  // The leading :: is required: inside the class the plain name would find this method, which
  // takes no argument. Without a parent the container colours keep the defaults of EntradaColores.
  c_ = ::ComputeColors(e);
}

void chameleonButton::GetPictureSize() {
  picW_ = pictureNormal_.isNull() ? 0 : pictureNormal_.width();
  picH_ = pictureNormal_.isNull() ? 0 : pictureNormal_.height();
}

// Measures the caption in the space the picture leaves, centres it and then places the picture
// beside it. For W = 100, H = 30, a 16 x 16 picture at the left and a 40 x 13 text, the text box
// starts as {17, 1, 57, 14}, moves by (21, 8) to {38, 9, 78, 22}, and the pressed copy lies one
// pixel further right and down.
void chameleonButton::LayoutCaption() {
  const int W = btnW_, H = btnH_;
  switch (picturePosition_) {
    case PictureLeft: rcCaptionDown_ = {picW_ + 1, 1, W - 2, H - 2}; break;
    case PictureRight: rcCaptionDown_ = {1, 1, W - 2 - picW_, H - 2}; break;
    case PictureTop: rcCaptionDown_ = {1, picH_ + 1, W - 2, H - 2}; break;
    case PictureBottom: rcCaptionDown_ = {1, 1, W - 2, H - 2 - picH_}; break;
    case PictureBehind: rcCaptionDown_ = {1, 1, W - 2, H - 2}; break;
    default: break;
  }
  const QString texto = TextoDeAnsi(AnsiDeTexto(caption_));
  int ancho = 0, alto = 0;
  if (!texto.isEmpty()) {
    // The font must be the one DrawCaption uses, or the measured box would not fit the drawn
    // glyphs.
    const QFontMetrics fm(FuenteSinSuavizado(font()));
    // qMax keeps the box from having a negative size when the picture takes more room than the
    // button has.
    const QRect medida = fm.boundingRect(
        QRect(rcCaptionDown_.left, rcCaptionDown_.top, qMax(0, rcCaptionDown_.Ancho()), qMax(0, rcCaptionDown_.Alto())),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic, texto);
    ancho = medida.width();
    alto = medida.height();
  }
  rcCaptionDown_.right = rcCaptionDown_.left + ancho;
  rcCaptionDown_.bottom = rcCaptionDown_.top + alto;
  rcCaption_ = rcCaptionDown_;
  captionW_ = rcCaption_.Ancho();
  captionH_ = rcCaption_.Alto();
  const int R = rcCaption_.right, B = rcCaption_.bottom;
  int dx = 0, dy = 0;
  switch (picturePosition_) {
    case PictureLeft:
    case PictureTop:
    case PictureBehind: dx = (W - R) / 2, dy = (H - B) / 2; break;
    // The picture and a gap of 4 are set aside before halving. With W = 100, a picture 16 wide and
    // a text from 1 to 41, dx is 39 / 2 = 19; the text then covers 20 to 60 and the picture 64 to
    // 80.
    case PictureRight: dx = (W - R - picW_ - 4) / 2, dy = (H - B) / 2; break;
    case PictureBottom: dx = (W - R) / 2, dy = (H - B - picH_ - 4) / 2; break;
    default: break;
  }
  rcCaption_ = rcCaption_.Movido(dx, dy);
  rcCaptionDown_ = rcCaption_.Movido(1, 1);
  // Must come last, since the picture's place is derived from the final rcCaption_.
  LayoutPicture();
}

void chameleonButton::LayoutPicture() {
  if (pictureNormal_.isNull() && pictureOver_.isNull()) return;
  const int W = btnW_, H = btnH_;
  // A blank caption, or a picture behind the text, puts the picture in the centre. Otherwise it is
  // set against the text, 4 pixels away at the sides and 2 above or below.
  if (!caption_.trimmed().isEmpty() && picturePosition_ != PictureBehind) {
    switch (picturePosition_) {
      case PictureLeft: picX_ = rcCaption_.left - picW_ - 4, picY_ = (H - picH_) / 2; break;
      case PictureRight: picX_ = rcCaption_.right + 4, picY_ = (H - picH_) / 2; break;
      case PictureTop: picX_ = (W - picW_) / 2, picY_ = rcCaption_.top - picH_ - 2; break;
      case PictureBottom: picX_ = (W - picW_) / 2, picY_ = rcCaption_.bottom + 2; break;
      default: break;
    }
  } else {
    picX_ = (W - picW_) / 2;
    picY_ = (H - picH_) / 2;
  }
}

void chameleonButton::SetAccessKey() {
  // The old shortcut is released before any of the returns below, so a caption that has lost its
  // "&" no longer answers to its former key.
  if (atajo_ != 0) releaseShortcut(atajo_);
  atajo_ = 0;
  accessKey_.clear();
  const QString& c = caption_;
  if (c.size() < 2) return;
  const int p = c.indexOf(u'&');
  if (p < 0 || p == c.size() - 1) return;
  // "&Save" gives "s". In "A&&B &C" the first "&" is doubled, the search goes on from position 3,
  // finds the one at position 5 and gives "c". A "&" at the very end marks nothing.
  if (c.at(p + 1) != u'&') {
    accessKey_ = c.at(p + 1).toLower();
  } else {
    // "&&" is a literal ampersand: the key may follow the next single "&".
    const int q = c.indexOf(u'&', p + 2);
    if (q < 0 || q == c.size() - 1) return;
    if (c.at(q + 1) != u'&') accessKey_ = c.at(q + 1).toLower();
  }
  if (!accessKey_.isEmpty()) atajo_ = grabShortcut(QKeySequence::mnemonic(u'&' + accessKey_));
}

bool chameleonButton::IsMouseOver() const {
  // A function set in pruebaRaton_ answers instead of the real pointer.
  if (pruebaRaton_) return pruebaRaton_();
  // widgetAt gives the topmost widget, so a pointer over something that covers the button does not
  // count as over it.
  return QApplication::widgetAt(QCursor::pos()) == this;
}

void chameleonButton::CaptureBackground() {
  QWidget* padre = parentWidget();
  if (!padre || !tieneBackDC_) return;
  // While this is set Resize returns at once, so the passing height of 0 changes neither btnH_ nor
  // the painted surface.
  inCapture_ = true;
  const int alto = btnH_;
  // Out of the way for a moment, so the parent paints what lies under the control.
  resize(width(), 0);
  // Gives the parent the chance to repaint the uncovered area before it is grabbed.
  QCoreApplication::processEvents();
  const QImage fondo = padre->grab(QRect(x(), y(), btnW_, alto)).toImage().convertToFormat(QImage::Format_RGB32);
  QPainter p(&backDC_);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(0, 0, fondo);
  p.end();
  // The height is restored while inCapture_ is still set; in the other order this resize would run
  // the whole layout again.
  resize(width(), alto);
  inCapture_ = false;
}

void chameleonButton::Resize() {
  if (inCapture_) return;
  btnW_ = width();
  btnH_ = height();
  rcFocus_ = {0, 0, btnW_, btnH_};
  int n = 4;
  if (buttonType_ >= TypeThin && buttonType_ <= TypeOval) n = 3;
  if (buttonType_ == TypeShaded) n = 5;
  // The inset n depends on the type. A TypeShaded button of 60 x 24 has n = 5, giving {5, 5, 55,
  // 19}, which the next line moves to {6, 6, 56, 20}.
  rcFocus_ = {n, n, btnW_ - n, btnH_ - n};
  if (buttonType_ == TypeShaded) rcFocus_ = rcFocus_.Movido(1, 1);
  // The surface is made anew only when the size has changed; its new pixels stay black until
  // PaintButton draws over them.
  if (superficie_.size() != QSize(btnW_, btnH_)) {
    superficie_ = QImage(qMax(btnW_, 0), qMax(btnH_, 0), QImage::Format_RGB32);
    superficie_.fill(Qt::black);
  }
  LayoutCaption();
  rgnButton_ = MakeButtonRegion(buttonType_, btnW_, btnH_);
  // An empty region, as a button without width or height has, is not set as a mask, so the
  // previous one stays.
  if (!rgnButton_.isEmpty()) setMask(rgnButton_);
  if (btnH_ != 0) PaintButton(0, true);
}

// ---- events from the window runtime

bool chameleonButton::event(QEvent* e) {
  // This is how the key registered by SetAccessKey with grabShortcut arrives.
  if (e->type() == QEvent::Shortcut) {
    OnAccessKeyPress();
    return true;
  }
  // ComputeColors reads the parent's palette, so a new parent or palette calls for new colours.
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::PaletteChange) AmbientChanged();
  return QWidget::event(e);
}

void chameleonButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, superficie_);
}

void chameleonButton::resizeEvent(QResizeEvent*) { Resize(); }

void chameleonButton::showEvent(QShowEvent*) {
  if (buttonType_ == TypeTransparent) {
    // The background image is created once, at the first showing as transparent; CaptureBackground
    // does nothing until it exists.
    if (!tieneBackDC_) {
      backDC_ = QImage(qMax(btnW_, 1), qMax(btnH_, 1), QImage::Format_RGB32);
      backDC_.fill(Qt::black);
      tieneBackDC_ = true;
    }
    CaptureBackground();
  }
  refreshOn_ = true;
  ComputeColors();
  PaintButton(0, true);
}

void chameleonButton::hideEvent(QHideEvent*) { refreshOn_ = false; }

void chameleonButton::mousePressEvent(QMouseEvent* e) {
  // Set for any mouse button; OnClick later lets only the left one through by its test of
  // lastButton_.
  pulsadoDentro_ = true;
  const QPointF p = e->position();
  OnMouseDown(BotonDe(e->button()), ShiftDe(e->modifiers()), float(p.x()), float(p.y()));
}

void chameleonButton::mouseReleaseEvent(QMouseEvent* e) {
  const QPointF p = e->position();
  // MouseUp goes out before Click, and the button is painted up before the click is handled.
  OnMouseUp(BotonDe(e->button()), ShiftDe(e->modifiers()), float(p.x()), float(p.y()));
  // A click is a press and a release on the control; the release after a double click is not.
  if (pulsadoDentro_ && rect().contains(p.toPoint())) OnClick();
  pulsadoDentro_ = false;
}

void chameleonButton::mouseDoubleClickEvent(QMouseEvent*) {
  pulsadoDentro_ = false;
  OnDblClick();
}

void chameleonButton::mouseMoveEvent(QMouseEvent* e) {
  const QPointF p = e->position();
  // A move event names no single button, so the held ones are passed: 0 means hovering, 1 dragging
  // with the left button.
  OnMouseMove(BotonDe(e->buttons()), ShiftDe(e->modifiers()), float(p.x()), float(p.y()));
}

void chameleonButton::keyPressEvent(QKeyEvent* e) {
  OnKeyDown(CodigoTecla(e->key()), ShiftDe(e->modifiers()));
  // The character as the workstation's code page has it, "?" when it has none.
  const QString t = e->text();
  if (!t.isEmpty() && t.at(0).unicode() != 0) {
    // Only the first character of the event's text is reported. KeyDown has already been emitted
    // at this point.
    const int byte = AnsiDeUnicode(t.at(0).unicode());
    emit KeyPress(byte < 0 ? '?' : byte);
  }
}

void chameleonButton::keyReleaseEvent(QKeyEvent* e) {
  // A held key may send repeated releases; without this test holding the space bar could click
  // again and again.
  if (e->isAutoRepeat()) return;
  OnKeyUp(CodigoTecla(e->key()), ShiftDe(e->modifiers()));
}

void chameleonButton::focusInEvent(QFocusEvent*) {
  hasFocus_ = true;
  PaintButton(lastState_, true);
}

void chameleonButton::focusOutEvent(QFocusEvent*) {
  hasFocus_ = false;
  PaintButton(lastState_, true);
}

// ---- input handlers

void chameleonButton::OnMouseDown(int button, int shift, float x, float y) {
  emit MouseDown(button, shift, x, y);
  // Kept for OnClick. A right press is recorded as 2 and leaves the look alone, so its release
  // does not count as a click.
  lastButton_ = button;
  if (button != 2) PaintButton(2, false);
}

void chameleonButton::OnMouseUp(int button, int shift, float x, float y) {
  emit MouseUp(button, shift, x, y);
  if (button != 2) PaintButton(0, false);
}

void chameleonButton::OnMouseMove(int button, int shift, float x, float y) {
  emit MouseMove(button, shift, x, y);
  if (button != 0 && button != 1) return;
  if (!IsMouseOver()) {
    PaintButton(0, false);
  } else if (button == 0 && !isOver_) {
    overTimer_.start();
    isOver_ = true;
    PaintButton(0, true);
    emit MouseOver();
  } else if (button == 1) {
    // isOver_ is true only for this one painting. Being false afterwards, it makes the first move
    // after the release count as a new entry and emit MouseOver again.
    isOver_ = true;
    PaintButton(2, false);
    isOver_ = false;
  }
}

void chameleonButton::OverTimer_Timer() {
  // While the pointer stays on the button the timer goes on polling; the first tick that finds it
  // gone stops the timer, so MouseOut is emitted once.
  if (IsMouseOver()) return;
  overTimer_.stop();
  isOver_ = false;
  PaintButton(0, true);
  emit MouseOut();
}

void chameleonButton::OnClick() {
  if (lastButton_ != 1 || !enabled_) return;
  // The value changes before the repaint and before Click, so a listener already reads the new
  // state.
  if (checkBoxBehaviour_) value_ = !value_;
  PaintButton(0, true);
  update();
  emit Click();
}

void chameleonButton::OnDblClick() {
  // The second press of a double click comes as a double click: it shows the button down
  // again. The mouse is already captured by the press, so the release arrives here.
  if (lastButton_ == 1) OnMouseDown(1, 0, 0, 0);
}

void chameleonButton::OnKeyDown(int keyCode, int shift) {
  emit KeyDown(keyCode, shift);
  // Remembered for OnKeyUp: another key pressed while space is down replaces it, and releasing
  // space then does not click.
  lastKey_ = keyCode;
  if (keyCode == 32) PaintButton(2, false);
  // Left and up move the focus back as Shift+Tab does; right and down move it forward.
  if (keyCode == 37 || keyCode == 38) focusNextPrevChild(false);
  if (keyCode == 39 || keyCode == 40) focusNextPrevChild(true);
}

void chameleonButton::OnKeyUp(int keyCode, int shift) {
  emit KeyUp(keyCode, shift);
  // A click needs space as the last key pressed and as the key released, so a space pressed
  // elsewhere and released here does not by itself count.
  if (lastKey_ != 32 || keyCode != 32) return;
  if (checkBoxBehaviour_) value_ = !value_;
  PaintButton(0, false);
  update();
  emit Click();
}

void chameleonButton::OnAccessKeyPress() {
  // OnClick accepts only the left button, so the access key poses as one. A disabled button is
  // still refused there.
  lastButton_ = 1;
  OnClick();
}
