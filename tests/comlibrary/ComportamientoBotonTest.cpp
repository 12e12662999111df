/*
 * Puts a chameleonButton through mouse, keyboard, focus and persistence scenarios and checks its
 * signals, its state and single pixels of its painted surface. Input arrives either through QTest,
 * and so through Qt's own event delivery, or by calling the On... handlers directly, with
 * setPruebaRaton deciding whether the pointer counts as over the button. The tests of the property
 * bag mostly use a button that is never shown and pass a QVariantMap between WriteProperties and
 * ReadProperties. Focus tests must first wait for their window to become active.
 */
#include "tests/comlibrary/BotonPrueba.h"
#include "tests/support/Comprobaciones.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Classic under the standard scheme: its left edge is white when up and black when down.
constexpr int kX = 0, kY = 5;
constexpr ColorRGB kArriba = 0xFFFFFF, kAbajo = 0x000000;

// Serves several suites under alias names. GoogleTest builds a new one for each test, so no hover,
// value or focus state carries over.
struct Fixture : testing::Test {
  Fixture() {
    b.Esquema(false);
    b.Muestra();
  }
  BotonPrueba b;
};

using BotonRaton = Fixture;

TEST_F(BotonRaton, RightButtonNeverShowsDownNorClicks) {
  QSignalSpy clics(b.boton, &chameleonButton::Click);
  QSignalSpy bajadas(b.boton, &chameleonButton::MouseDown);
  QSignalSpy subidas(b.boton, &chameleonButton::MouseUp);
  QTest::mousePress(b.boton, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(b.Pixel(kX, kY), kArriba);
  QTest::mouseRelease(b.boton, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(clics.count(), 0);
  ASSERT_EQ(bajadas.count(), 1);
  // The first argument of MouseDown is the button number, 2 for the right one. Press and release
  // are still reported; only the pressed look and the click are held back.
  EXPECT_EQ(bajadas.at(0).at(0).toInt(), 2);
  EXPECT_EQ(subidas.count(), 1);
}

TEST_F(BotonRaton, LeftButtonShowsDownThenClicksOnce) {
  QSignalSpy clics(b.boton, &chameleonButton::Click);
  QTest::mousePress(b.boton, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(b.Pixel(kX, kY), kAbajo);
  QTest::mouseRelease(b.boton, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(b.Pixel(kX, kY), kArriba);
  EXPECT_EQ(clics.count(), 1);
}

TEST_F(BotonRaton, ReleaseOffTheControlIsNoClick) {
  QSignalSpy clics(b.boton, &chameleonButton::Click);
  QTest::mousePress(b.boton, Qt::LeftButton, {}, QPoint(5, 5));
  // The button is 40 pixels wide, so x = 80 is well outside it.
  QTest::mouseRelease(b.boton, Qt::LeftButton, {}, QPoint(80, 5));
  EXPECT_EQ(clics.count(), 0);
}

TEST_F(BotonRaton, DisabledDoesNotClick) {
  QSignalSpy clics(b.boton, &chameleonButton::Click);
  b.boton->setEnabledProp(false);
  // Qt does not deliver mouse input to a disabled widget, so the handlers are called directly to
  // show that they refuse on their own as well.
  b.boton->OnMouseDown(1, 0, 5, 5);
  b.boton->OnClick();
  EXPECT_EQ(clics.count(), 0);
}

TEST_F(BotonRaton, DraggingOffShowsUpAndBackShowsDown) {
  bool encima = true;
  // The lambda captures by reference, so changing encima later moves the imaginary pointer without
  // installing a new test.
  b.boton->setPruebaRaton([&] { return encima; });
  b.boton->OnMouseDown(1, 0, 5, 5);
  encima = false;
  // The first argument is 1 while the left button is held; the hover tests pass 0.
  b.boton->OnMouseMove(1, 0, 60, 5);
  EXPECT_EQ(b.Pixel(kX, kY), kArriba);
  encima = true;
  b.boton->OnMouseMove(1, 0, 5, 5);
  EXPECT_EQ(b.Pixel(kX, kY), kAbajo);
}

TEST_F(BotonRaton, HoverRaisesOverOnceAndOutOnTheTimerTick) {
  QSignalSpy sobre(b.boton, &chameleonButton::MouseOver);
  QSignalSpy fuera(b.boton, &chameleonButton::MouseOut);
  bool encima = true;
  b.boton->setPruebaRaton([&] { return encima; });
  b.boton->OnMouseMove(0, 0, 5, 5);
  b.boton->OnMouseMove(0, 0, 6, 5);
  // The second move finds the hover already started and must not raise the signal again.
  EXPECT_EQ(sobre.count(), 1);
  EXPECT_TRUE(b.boton->IsOver());
  EXPECT_TRUE(b.boton->OverTimerActivo());
  b.boton->OverTimer_Timer();  // still over: nothing happens
  EXPECT_EQ(fuera.count(), 0);
  encima = false;
  // Leaving is noticed by the timer, not by a move event, since a widget stops receiving moves
  // once the pointer is elsewhere. The same tick ends the hover and stops the timer.
  b.boton->OverTimer_Timer();
  EXPECT_EQ(fuera.count(), 1);
  EXPECT_FALSE(b.boton->IsOver());
  EXPECT_FALSE(b.boton->OverTimerActivo());
}

TEST_F(BotonRaton, TheRealTimerEndsTheHover) {
  bool encima = true;
  b.boton->setPruebaRaton([&] { return encima; });
  QSignalSpy fuera(b.boton, &chameleonButton::MouseOut);
  b.boton->OnMouseMove(0, 0, 5, 5);
  // Must come after the move: with the pointer already away, no hover would start and there would
  // be nothing to end.
  encima = false;
  // wait() runs the event loop, which lets the button's own timer fire, and returns as soon as the
  // signal comes or after two seconds.
  EXPECT_TRUE(fuera.wait(2000));
}

using BotonTeclado = Fixture;

TEST_F(BotonTeclado, SpaceDownAndUpClicksOnce) {
  QSignalSpy clics(b.boton, &chameleonButton::Click);
  QTest::keyPress(b.boton, Qt::Key_Space);
  EXPECT_EQ(b.Pixel(kX, kY), kAbajo);
  QTest::keyRelease(b.boton, Qt::Key_Space);
  EXPECT_EQ(clics.count(), 1);
  EXPECT_EQ(b.Pixel(kX, kY), kArriba);
}

TEST_F(BotonTeclado, AnotherKeyBetweenMakesNoClick) {
  QSignalSpy clics(b.boton, &chameleonButton::Click);
  QTest::keyPress(b.boton, Qt::Key_Space);
  // The second key cancels the press begun with the space bar, so the later release of the space
  // bar has nothing to complete.
  QTest::keyPress(b.boton, Qt::Key_A);
  QTest::keyRelease(b.boton, Qt::Key_A);
  QTest::keyRelease(b.boton, Qt::Key_Space);
  EXPECT_EQ(clics.count(), 0);
}

TEST_F(BotonTeclado, KeyEventsCarryTheirCodes) {
  QSignalSpy bajadas(b.boton, &chameleonButton::KeyDown);
  QSignalSpy pulsaciones(b.boton, &chameleonButton::KeyPress);
  QTest::keyClick(b.boton, Qt::Key_X);
  ASSERT_EQ(bajadas.count(), 1);
  // KeyDown carries a key code, the same for either case of the letter: 88 is the code of X.
  // KeyPress carries the character typed, here a lower-case x, 120.
  EXPECT_EQ(bajadas.at(0).at(0).toInt(), 88);
  ASSERT_EQ(pulsaciones.count(), 1);
  EXPECT_EQ(pulsaciones.at(0).at(0).toInt(), int('x'));
  QTest::keyClick(b.boton, Qt::Key_A, Qt::ShiftModifier);
  ASSERT_EQ(bajadas.count(), 3);  // shift, then A with shift held
  EXPECT_EQ(bajadas.at(1).at(0).toInt(), 16);
  EXPECT_EQ(bajadas.at(2).at(0).toInt(), 65);
  // The second argument holds the modifier state; 1 means that shift is down.
  EXPECT_EQ(bajadas.at(2).at(1).toInt(), 1);
}

TEST_F(BotonTeclado, ArrowKeysRaiseKeyDownAndMoveTheFocus) {
  auto* otro = new chameleonButton(b.padre.get());
  otro->setGeometry(60, 10, 30, 20);
  otro->show();
  QWidget* padre = b.padre.get();
  padre->activateWindow();
  // A widget has focus only in the active window, so without this wait the focus checks would
  // depend on timing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(padre));
  b.boton->setFocus();
  ASSERT_TRUE(b.boton->hasFocus());
  QSignalSpy bajadas(b.boton, &chameleonButton::KeyDown);
  QTest::keyClick(b.boton, Qt::Key_Right);
  EXPECT_EQ(bajadas.count(), 1);
  EXPECT_EQ(bajadas.at(0).at(0).toInt(), 39);
  // The arrow does both: the key is reported to the first button and the focus still goes to its
  // neighbour on the right.
  EXPECT_TRUE(otro->hasFocus());
}

using BotonCasilla = Fixture;

// Three ways of clicking each flip the value once: the mouse sets it, the space bar clears it and
// the access key sets it again.
TEST_F(BotonCasilla, ClicksFlipValueAndValuePaintsDown) {
  b.boton->setCheckBoxBehaviour(true);
  QTest::mouseClick(b.boton, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(b.boton->Value());
  EXPECT_EQ(b.Pixel(kX, kY), kAbajo);
  // Whatever state a repaint asks for, a set value paints down.
  b.boton->Refresh();
  EXPECT_EQ(b.Pixel(kX, kY), kAbajo);
  QTest::keyPress(b.boton, Qt::Key_Space);
  QTest::keyRelease(b.boton, Qt::Key_Space);
  EXPECT_FALSE(b.boton->Value());
  EXPECT_EQ(b.Pixel(kX, kY), kArriba);
  b.boton->OnAccessKeyPress();
  EXPECT_TRUE(b.boton->Value());
}

// The value can be stored without check box behaviour, but then it affects neither the painting
// nor what a click does.
TEST_F(BotonCasilla, ValueWithoutTheBehaviourPaintsUp) {
  b.boton->setValue(true);
  b.boton->Refresh();
  EXPECT_EQ(b.Pixel(kX, kY), kArriba);
  QTest::mouseClick(b.boton, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(b.boton->Value());  // a click does not flip it either
}

using BotonRefresco = Fixture;

TEST_F(BotonRefresco, DisableRefreshDrawsNothingUntilRefresh) {
  b.boton->DisableRefresh();
  b.boton->setButtonType(10);
  b.boton->setColorScheme(SchemeCustom);
  b.boton->setBackColor(0x0000FF);
  // The surface still holds the old white edge although three properties have changed; Refresh
  // then paints them all at once and lifts the block.
  EXPECT_EQ(b.Pixel(kX, kY), kArriba);
  b.boton->Refresh();
  EXPECT_EQ(b.Pixel(kX, kY), 0x0000FFu);
}

TEST_F(BotonRefresco, BackColorAlsoSetsBackOverOnlyInDesignMode) {
  b.boton->setBackOver(0x111111);
  b.boton->setBackColor(0x222222);
  // Outside design mode the hover colour keeps its own value, so changing the face at run time
  // does not disturb it.
  EXPECT_EQ(b.boton->BackOver(), 0x111111u);
  b.boton->setAmbienteModoDiseno(true);
  b.boton->setBackColor(0x333333);
  EXPECT_EQ(b.boton->BackOver(), 0x333333u);
}

// ---- access keys

struct CasoTecla {
  const char* nombre;
  const char* caption;
  const char* tecla;
};

class TeclaAcceso : public testing::TestWithParam<CasoTecla> {};

TEST_P(TeclaAcceso, TakesKeyFromCaption) {
  // No parent and no showing are needed, since the key is worked out when the caption is set.
  chameleonButton boton;
  boton.setCaption(QString::fromUtf8(GetParam().caption));
  EXPECT_EQ(boton.AccessKey(), QString::fromUtf8(GetParam().tecla));
}

// Two ampersands together stand for a literal one, and a single one marks the character after it.
// In "&&&X" the first two form a pair and the third marks X, stored in lower case. In "Save&"
// nothing follows the mark, so there is no key.
INSTANTIATE_TEST_SUITE_P(Casos, TeclaAcceso,
                         testing::Values(CasoTecla{"FirstLetter", "&File", "f"},
                                         CasoTecla{"DoubledAmpersandOnly", "A&&B", ""},
                                         CasoTecla{"AfterDoubledAmpersand", "A&&B&C", "c"},
                                         CasoTecla{"AmpersandLast", "Save&", ""},
                                         CasoTecla{"TripleAmpersand", "&&&X", "x"},
                                         CasoTecla{"TwoDoubledGroups", "A&&B&&", ""},
                                         CasoTecla{"UpperCaseIsLowered", "E&XIT", "x"},
                                         CasoTecla{"TooShort", "&", ""},
                                         CasoTecla{"NoAmpersand", "OK", ""}),
                         NombreDeCaso{});

TEST(TeclaAccesoAtajo, TheShortcutClicks) {
  BotonPrueba b;
  b.Muestra();
  b.boton->setCaption("&Go");
  QSignalSpy clics(b.boton, &chameleonButton::Click);
  // The shortcut event is built by hand and sent straight to the button, so the test needs neither
  // an active window nor a real Alt key press. The false says that the shortcut is not ambiguous.
  QShortcutEvent atajo(QKeySequence::mnemonic("&Go"), false);
  QCoreApplication::sendEvent(b.boton, &atajo);
  EXPECT_EQ(clics.count(), 1);
}

// ---- property bag

TEST(BolsaPropiedades, WritesAllTwentyThreeKeysEvenAtDefaults) {
  chameleonButton boton;
  const QVariantMap bag = boton.WriteProperties();
  // A new property needs its key in WriteProperties and in ClavesBolsa, and this count raised.
  EXPECT_EQ(bag.size(), 23);
  for (const QString& clave : chameleonButton::ClavesBolsa()) EXPECT_TRUE(bag.contains(clave)) << clave.toStdString();
}

TEST(BolsaPropiedades, RoundTripKeepsEveryValue) {
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.fill(qRgb(1, 2, 3));
  QImage over(2, 2, QImage::Format_ARGB32);
  over.fill(qRgba(9, 8, 7, 255));
  QFont fuente("DejaVu Sans", 13);
  fuente.setItalic(true);

  chameleonButton a;
  a.setButtonType(13);
  a.setCaption("&Hola");
  a.setEnabledProp(false);
  a.setFontProp(fuente);
  a.setColorScheme(SchemeCustom);
  a.setShowFocusRect(false);
  a.setBackColor(0x010203);
  a.setBackOver(0x040506);
  a.setForeColor(ColorSistema(8));
  a.setForeOver(0x0A0B0C);
  a.setMaskColor(0x00FF00);
  a.setMousePointer(11);
  a.setPictureNormal(picture);
  a.setPictureOver(over);
  a.setUseMaskColor(false);
  a.setSoftBevel(true);
  a.setPicturePosition(3);
  a.setUseGreyscale(true);
  a.setSpecialEffect(2);
  a.setCheckBoxBehaviour(true);
  a.setValue(true);
  const QVariantMap bag = a.WriteProperties();

  chameleonButton b;
  b.ReadProperties(bag);
  const QVariantMap otra = b.WriteProperties();
  // Comparing the second bag with the first finds a key that is written but not read back.
  for (const QString& clave : chameleonButton::ClavesBolsa())
    EXPECT_EQ(otra.value(clave), bag.value(clave)) << clave.toStdString();
  // Getters are read as well, because a value lost on writing would be missing from both bags and
  // they would still agree.
  EXPECT_EQ(b.Caption(), "&Hola");
  EXPECT_EQ(b.AccessKey(), "h");
  EXPECT_EQ(b.ForeColor(), ColorSistema(8));
  EXPECT_FALSE(b.isEnabled());
  EXPECT_TRUE(b.FontItalic());
  EXPECT_EQ(b.FontSize(), 13);
}

TEST(BolsaPropiedades, MissingKeysFallBack) {
  chameleonButton boton;
  boton.setObjectName("Button1");
  boton.ReadProperties(QVariantMap{});
  // Reading an empty bag clears the caption; only InitProperties copies the object name into it.
  EXPECT_EQ(boton.Caption(), "");  // not the instance's name
  EXPECT_EQ(boton.buttonType(), 2);
  EXPECT_EQ(boton.colorScheme(), 1);
  EXPECT_TRUE(boton.Enabled());
  EXPECT_TRUE(boton.ShowFocusRect());
  EXPECT_TRUE(boton.UseMaskColor());
  // Missing colours stay as references to system colours, not as resolved RGB values.
  EXPECT_EQ(boton.backColor(), ColorSistema(15));
  EXPECT_EQ(boton.BackOver(), ColorSistema(15));
  EXPECT_EQ(boton.ForeColor(), ColorSistema(18));
  EXPECT_EQ(boton.ForeOver(), ColorSistema(18));
  EXPECT_EQ(boton.MaskColor(), 0xC0C0C0u);
  EXPECT_EQ(boton.picturePosition(), 0);
  EXPECT_EQ(boton.specialEffect(), 0);
  EXPECT_FALSE(boton.Value());
  EXPECT_FALSE(boton.CheckBoxBehaviour());
  EXPECT_FALSE(boton.HandPointer());
  EXPECT_TRUE(boton.PictureNormal().isNull());

  // The hover colours fall back to the colours just read.
  boton.ReadProperties(QVariantMap{{"BCOL", 0x123456u}, {"FCOL", 0x654321u}});
  // This holds only if the plain colours are read before the hover ones, whose fallback they are.
  EXPECT_EQ(boton.BackOver(), 0x123456u);
  EXPECT_EQ(boton.ForeOver(), 0x654321u);
}

TEST(BolsaPropiedades, NewInstanceTakesItsNameAndSchemeColours) {
  QWidget padre;
  auto* boton = new chameleonButton(&padre);
  boton->setObjectName("Aceptar");
  // The name has to be set beforehand, as it is copied into the caption here.
  boton->InitProperties();
  EXPECT_EQ(boton->Caption(), "Aceptar");
  // Resolved to plain RGB, unlike the system reference that ReadProperties leaves when the key is
  // missing.
  EXPECT_EQ(boton->backColor(), 0xC8D0D4u);
  EXPECT_EQ(boton->BackOver(), 0xC8D0D4u);
  EXPECT_EQ(boton->ForeColor(), 0u);
  EXPECT_EQ(boton->Version(), "2.0.6");
}

TEST(BolsaPropiedades, HandPointerIsACustomPointer) {
  chameleonButton boton;
  boton.setHandPointer(true);
  EXPECT_EQ(boton.MousePointer(), 99);
  EXPECT_EQ(boton.cursor().shape(), Qt::PointingHandCursor);
  boton.setHandPointer(false);
  // Switching the hand off sets pointer 1, whatever the pointer was before it was switched on.
  EXPECT_EQ(boton.MousePointer(), 1);
}

TEST(BolsaPropiedades, ReadingWithoutHandKeepsTheSavedPointer) {
  chameleonButton boton;
  boton.ReadProperties(QVariantMap{{"MPTR", 11}, {"HAND", false}});
  // HAND false must leave MPTR alone while reading. Going through setHandPointer(false) would turn
  // the saved 11 into 1.
  EXPECT_EQ(boton.MousePointer(), 11);
  EXPECT_EQ(boton.cursor().shape(), Qt::WaitCursor);
  boton.ReadProperties(QVariantMap{{"MPTR", 11}, {"HAND", true}});
  // When both are stored, HAND wins over MPTR.
  EXPECT_EQ(boton.MousePointer(), 99);
}

}  // namespace

namespace {

using BotonFoco = Fixture;

TEST_F(BotonFoco, FocusRectangleIsDottedAndOnlyWithFocus) {
  b.boton->setButtonType(1);
  b.padre->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(b.padre.get()));
  // Activating the window may already have given the button the focus, which would spoil the check
  // without it.
  b.boton->clearFocus();
  EXPECT_EQ(b.Pixel(4, 4), 0xC0C0C0u);
  b.boton->setFocus();
  ASSERT_TRUE(b.boton->hasFocus());
  // rcFocus (4, 4)-(36, 16): every other pixel of its frame inverted against white.
  EXPECT_EQ(b.Pixel(4, 4), 0x3F3F3Fu);
  // Inverting the face gives 0xC0C0C0 xor 0xFFFFFF = 0x3F3F3F. The dots fall where x + y is even:
  // 4 + 4 is a dot, 5 + 4 is not, and 35 + 15 is one again. The right and bottom limits are
  // exclusive, so (35, 15) is the last corner of the frame.
  EXPECT_EQ(b.Pixel(5, 4), 0xC0C0C0u);
  EXPECT_EQ(b.Pixel(35, 15), 0x3F3F3Fu);
  EXPECT_EQ(b.Pixel(10, 10), 0xC0C0C0u);
  b.boton->setShowFocusRect(false);
  EXPECT_EQ(b.Pixel(4, 4), 0xC0C0C0u);
}

TEST_F(BotonFoco, ClassicShowsNoFocusRectangleUnlessDefault) {
  b.padre->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(b.padre.get()));
  b.boton->setFocus();
  ASSERT_TRUE(b.boton->hasFocus());
  EXPECT_EQ(b.Pixel(4, 4), 0xC0C0C0u);
  // Being the default button is enough for the Classic type to show the rectangle once it is
  // repainted; focus alone is not.
  b.boton->setAmbienteDefecto(true);
  b.boton->Refresh();
  EXPECT_EQ(b.Pixel(4, 4), 0x3F3F3Fu);
}

TEST_F(BotonRaton, DoubleClickPressesAgainWithoutASecondClick) {
  QSignalSpy clics(b.boton, &chameleonButton::Click);
  QSignalSpy bajadas(b.boton, &chameleonButton::MouseDown);
  QTest::mousePress(b.boton, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(b.boton, Qt::LeftButton, {}, QPoint(5, 5));
  b.boton->OnDblClick();
  ASSERT_EQ(bajadas.count(), 2);
  EXPECT_EQ(bajadas.at(1).at(2).toFloat(), 0.0f);  // the repeated press reports X 0, Y 0
  // The button stays down because no release has followed the repeated press.
  EXPECT_EQ(b.Pixel(kX, kY), kAbajo);
  EXPECT_EQ(clics.count(), 1);
}

TEST_F(BotonRaton, WindowTakesTheShapeOfItsType) {
  b.boton->setButtonType(1);
  EXPECT_FALSE(b.boton->mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(b.boton->mask().contains(QPoint(1, 0)));
  b.boton->setButtonType(13);
  // The shape follows the type at once, with no Refresh. The first type cuts only the corner
  // pixel, while the oval also leaves out (2, 2).
  EXPECT_FALSE(b.boton->mask().contains(QPoint(2, 2)));
  EXPECT_TRUE(b.boton->mask().contains(QPoint(20, 10)));
}

}  // namespace
