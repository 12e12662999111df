// The progress window of the encoders' long writes, driven on the offscreen platform.
#include "encoders/ProgresoGrabador.h"
#include "encoders/ui/ProgresoGrabadorVentana.h"

#include <QApplication>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace {

TEST(ProgresoGrabadorVentana, ShowsTheSectorWrittenAboveOtherWindowsAndHidesAtTheEnd) {
  ProgresoGrabadorVentana v;
  EXPECT_FALSE(v.isVisible());
  v.Muestra(1, 39);
  EXPECT_TRUE(v.isVisible());
  EXPECT_TRUE(v.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(v.Barra()->minimum(), 1);
  EXPECT_EQ(v.Barra()->maximum(), 39);
  EXPECT_EQ(v.Barra()->value(), 1);
  v.Sector(17);
  EXPECT_EQ(v.Barra()->value(), 17);
  EXPECT_EQ(v.Barra()->text(), u"17") << "the bar names the sector";
  v.Oculta();
  EXPECT_FALSE(v.isVisible());
}

// Nobody sees a window on the offscreen platform: the installed indicator shows nothing.
TEST(ProgresoGrabadorVentana, WithoutAPersonToSeeItNoWindowIsMade) {
  ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
  InstalaProgresoGrabador();
  {
    IndicadorProgreso progreso(0, 15);
    progreso.Sector(3);
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(dynamic_cast<ProgresoGrabadorVentana*>(w), nullptr);
  }
  FijaFabricaProgresoGrabador({});
}

}  // namespace
