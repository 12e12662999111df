#pragma once

#include "comlibrary/ui/ColoresBoton.h"
#include "comlibrary/ui/LienzoBoton.h"

#include <QFont>
#include <QImage>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <functional>

// The library's own push button: it paints every pixel itself (fourteen looks, four colour
// schemes, an optional picture, caption effects, a hover look, a focus rectangle, an
// optional check-box behaviour) into an off-screen image that the window shows, and
// shapes its window to the look. Its properties persist as a property bag of 23 keys.
class chameleonButton final : public QWidget {
  Q_OBJECT

 public:
  enum ButtonType {
    TypeFramed = 1, TypeClassic, TypeGradient, TypeRounded, TypeOutlined, TypePlain, TypeThin, TypeFlat,
    TypeSelect, TypeNone, TypeTransparent, TypePopup, TypeOval, TypeShaded
  };
  enum PicturePosition { PictureLeft = 0, PictureRight, PictureTop, PictureBottom, PictureBehind };
  enum SpecialEffect { EffectNone = 0, EffectRaised, EffectSunken, EffectShadow };

  explicit chameleonButton(QWidget* parent = nullptr);
  ~chameleonButton() override;
  Q_DISABLE_COPY_MOVE(chameleonButton)

  // Persistence: the new-instance defaults (run on construction; a container that names the
  // instance runs them again so the caption takes the name), reading a saved bag (missing
  // keys fall back), and saving every key every time.
  void InitProperties();
  void ReadProperties(const QVariantMap& bag);
  QVariantMap WriteProperties() const;
  static const QStringList& ClavesBolsa();

  // Properties.
  ColorOLE backColor() const { return backColor_; }
  void setBackColor(ColorOLE c);
  ColorOLE BackOver() const { return backOver_; }
  void setBackOver(ColorOLE c);
  ColorOLE ForeColor() const { return foreColor_; }
  void setForeColor(ColorOLE c);
  ColorOLE ForeOver() const { return foreOver_; }
  void setForeOver(ColorOLE c);
  ColorOLE MaskColor() const { return maskColor_; }
  void setMaskColor(ColorOLE c);
  int buttonType() const { return buttonType_; }
  void setButtonType(int t);
  QString Caption() const { return caption_; }
  void setCaption(const QString& c);
  bool Enabled() const { return enabled_; }
  void setEnabledProp(bool e);
  QFont Font() const { return font(); }
  void setFontProp(const QFont& f);
  bool FontBold() const { return font().bold(); }
  void setFontBold(bool v);
  bool FontItalic() const { return font().italic(); }
  void setFontItalic(bool v);
  bool FontUnderline() const { return font().underline(); }
  void setFontUnderline(bool v);
  int FontSize() const;
  void setFontSize(int puntos);
  QString FontName() const { return font().family(); }
  void setFontName(const QString& nombre);
  int colorScheme() const { return colorScheme_; }
  void setColorScheme(int s);
  bool ShowFocusRect() const { return showFocusRect_; }
  void setShowFocusRect(bool v);
  int MousePointer() const { return mousePointer_; }
  void setMousePointer(int codigo);
  QImage MouseIcon() const { return mouseIcon_; }
  void setMouseIcon(const QImage& icono);
  bool HandPointer() const { return handPointer_; }
  void setHandPointer(bool v);
  WId hwnd() const { return winId(); }
  bool SoftBevel() const { return softBevel_; }
  void setSoftBevel(bool v);
  QImage PictureNormal() const { return pictureNormal_; }
  void setPictureNormal(const QImage& p);
  QImage PictureOver() const { return pictureOver_; }
  void setPictureOver(const QImage& p);
  int picturePosition() const { return picturePosition_; }
  void setPicturePosition(int p);
  bool UseMaskColor() const { return useMaskColor_; }
  void setUseMaskColor(bool v);
  bool UseGreyscale() const { return useGreyscale_; }
  void setUseGreyscale(bool v);
  int specialEffect() const { return specialEffect_; }
  void setSpecialEffect(int e);
  bool CheckBoxBehaviour() const { return checkBoxBehaviour_; }
  void setCheckBoxBehaviour(bool v);
  bool Value() const { return value_; }
  void setValue(bool v);
  static QString Version() { return QStringLiteral("2.0.6"); }

  void DisableRefresh() { refreshOn_ = false; }
  void Refresh();

  // Ambient properties of the container: design mode and whether it shows the control as
  // its default button.
  void setAmbienteModoDiseno(bool v) { modoDiseno_ = v; }
  void setAmbienteDefecto(bool v) { defecto_ = v; }
  // The container's font, colours and the like changed.
  void AmbientChanged();

  // The hover test: whether the mouse is over this control's window. By default the
  // widget under the cursor; tests put their own.
  void setPruebaRaton(std::function<bool()> prueba) { pruebaRaton_ = std::move(prueba); }
  bool IsMouseOver() const;
  // The hover timer and its tick, open to tests.
  bool OverTimerActivo() const { return overTimer_.isActive(); }
  void OverTimer_Timer();

  // What the control draws and how it is shaped (for tests and the gallery).
  const QImage& Superficie() const { return superficie_; }
  QRegion RegionVentana() const { return rgnButton_; }
  const ColoresBoton& Colores() const { return c_; }
  QString AccessKey() const { return accessKey_; }
  RectBoton rcCaption() const { return rcCaption_; }
  RectBoton rcFocus() const { return rcFocus_; }
  int PicX() const { return picX_; }
  int PicY() const { return picY_; }
  bool IsOver() const { return isOver_; }
  int LastState() const { return lastState_; }

  // The handlers of input as the window runtime reports it (Button 1 left, 2 right, 4
  // middle; Shift 1 shift, 2 control, 4 alt); the Qt events go through them.
  void OnMouseDown(int button, int shift, float x, float y);
  void OnMouseUp(int button, int shift, float x, float y);
  void OnMouseMove(int button, int shift, float x, float y);
  void OnClick();
  void OnDblClick();
  void OnKeyDown(int keyCode, int shift);
  void OnKeyUp(int keyCode, int shift);
  void OnAccessKeyPress();

 signals:
  void Click();
  void MouseDown(int button, int shift, float x, float y);
  void MouseMove(int button, int shift, float x, float y);
  void MouseUp(int button, int shift, float x, float y);
  void KeyPress(int keyAscii);
  void KeyDown(int keyCode, int shift);
  void KeyUp(int keyCode, int shift);
  void MouseOver();
  void MouseOut();
  // A persisted property changed: the container should save the control.
  void PropiedadCambiada();

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void Notifica() { emit PropiedadCambiada(); }

  void Resize();
  void ComputeColors();
  void LayoutCaption();
  void LayoutPicture();
  void GetPictureSize();
  void SetAccessKey();
  void CaptureBackground();
  void AplicaPuntero();

  // Painting (chameleonButtonPinta.cpp).
  void PaintButton(int state, bool force);
  void PintaArriba(LienzoBoton& l, int m);
  void PintaAbajo(LienzoBoton& l);
  void PintaDeshabilitado(LienzoBoton& l);
  void DrawBevelFrame(LienzoBoton& l, ColorRGB c1, ColorRGB c2, ColorRGB c3, ColorRGB c4, int inset, bool outerOnly);
  void DrawFocus(LienzoBoton& l);
  void PaintCaption(LienzoBoton& l, int mode);
  void DrawTextEffect(LienzoBoton& l, const RectBoton& r);
  void TextoCaption(LienzoBoton& l, const RectBoton& r, ColorRGB c);
  void DrawFace(LienzoBoton& l, int faceMode);
  void DrawPictureEffect(LienzoBoton& l, int offset, const QImage& picture);
  void Draw(LienzoBoton& l, int x, int y, const QImage& picture, qint64 fillColour = -1, bool darkOnly = false,
            bool greyscale = false, bool blend = false);
  void Degradado(LienzoBoton& l, ColorRGB base, int cuanto, bool azul, bool haciaArriba);
  ColorRGB Shift(ColorRGB c, int n, bool azul = false) const { return ShiftColor(c, n, azul, softBevel_); }

  // Persisted properties.
  ColorOLE backColor_ = 0, backOver_ = 0, foreColor_ = 0, foreOver_ = 0, maskColor_ = 0xC0C0C0;
  int buttonType_ = TypeClassic;
  QString caption_;
  bool enabled_ = true;
  int colorScheme_ = SchemeSystem;
  bool showFocusRect_ = true;
  int mousePointer_ = 0;
  QImage mouseIcon_;
  bool handPointer_ = false;
  bool softBevel_ = false;
  QImage pictureNormal_, pictureOver_;
  int picturePosition_ = PictureLeft;
  bool useMaskColor_ = true, useGreyscale_ = false;
  int specialEffect_ = EffectNone;
  bool checkBoxBehaviour_ = false, value_ = false;

  // Run-time state.
  int btnW_ = 0, btnH_ = 0;
  RectBoton rcFocus_;
  QRegion rgnButton_;
  int lastButton_ = 0, lastKey_ = 0;
  bool hasFocus_ = false, isOver_ = false, refreshOn_ = true, inCapture_ = false;
  int lastState_ = 0;
  QString lastCaption_;
  int lastCaptionMode_ = 0;
  QImage backDC_;
  bool tieneBackDC_ = false;
  bool pulsadoDentro_ = false;

  ColoresBoton c_;
  RectBoton rcCaption_, rcCaptionDown_;
  int captionW_ = 0, captionH_ = 0;
  int picX_ = 0, picY_ = 0, picW_ = 0, picH_ = 0;
  QString accessKey_;
  int atajo_ = 0;

  bool modoDiseno_ = false, defecto_ = false;
  std::function<bool()> pruebaRaton_;
  QTimer overTimer_;
  QImage superficie_;
};
