/*
 * Drives real message boxes without a person and checks how style flags become buttons, icon,
 * default button and answer. Muestra blocks until the box is answered, so a timer is armed
 * beforehand; it fires inside the box's own event loop, inspects the box and presses a button. The
 * last test covers the choice of sink: on the offscreen platform the headless one stays in place
 * and answers by itself.
 */
#include "shared/CajaMensaje.h"
#include "shared/ui/CajaMensajeQt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Runs the check on the box as soon as it is shown, then lets it answer; the watch ends
// with the returned timer.
std::unique_ptr<QTimer> AlMostrarse(std::function<void(QMessageBox&)> accion) {
  auto sondeo = std::make_unique<QTimer>();
  QObject::connect(sondeo.get(), &QTimer::timeout, [s = sondeo.get(), accion] {
    if (auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); caja && caja->isVisible()) {
      // Stops before acting, since the action may process events and a further tick would run the
      // checks twice.
      s->stop();
      accion(*caja);
    }
  });
  sondeo->start(5);
  return sondeo;
}

TEST(CajaMensajeQt, ButtonsIconDefaultAndAnswer) {
  const struct {
    const char* nombre;
    int estilo;
    QList<QMessageBox::StandardButton> botones;
    // A default number beyond the last button falls back to the first: OKCancel with
    // DefaultButton3 gives Ok.
    QMessageBox::StandardButton porDefecto;
    QMessageBox::Icon icono;
    QMessageBox::StandardButton pulsar;  // NoButton: Enter on the default
    int respuesta;
  } casos[] = {
      {"ok", Caja::OK, {QMessageBox::Ok}, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::NoButton, Caja::RespOK},
      {"yes/no, second default, Enter", Caja::YesNo | Caja::Question | Caja::DefaultButton2,
       {QMessageBox::Yes, QMessageBox::No}, QMessageBox::No, QMessageBox::Question, QMessageBox::NoButton,
       Caja::RespNo},
      {"abort/retry/ignore, third default", Caja::AbortRetryIgnore | Caja::Critical | Caja::DefaultButton3,
       {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}, QMessageBox::Ignore, QMessageBox::Critical,
       QMessageBox::Retry, Caja::RespRetry},
      {"yes/no/cancel", Caja::YesNoCancel | Caja::Exclamation, {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
       QMessageBox::Yes, QMessageBox::Warning, QMessageBox::Cancel, Caja::RespCancel},
      {"ok/cancel, default past the buttons", Caja::OKCancel | Caja::Information | Caja::DefaultButton3,
       {QMessageBox::Ok, QMessageBox::Cancel}, QMessageBox::Ok, QMessageBox::Information, QMessageBox::Cancel,
       Caja::RespCancel},
      {"retry/cancel", Caja::RetryCancel, {QMessageBox::Retry, QMessageBox::Cancel}, QMessageBox::Retry,
       QMessageBox::NoIcon, QMessageBox::Retry, Caja::RespRetry},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    CajaMensajeQt sumidero;
    bool vista = false;
    // Has to stay in a named variable: a discarded result would destroy the timer before the box
    // opens, and Muestra would wait for an answer that does not come.
    const auto vigia = AlMostrarse([&](QMessageBox& caja) {
      vista = true;
      EXPECT_EQ(caja.windowTitle(), "Habitalis");
      EXPECT_EQ(caja.text(), "Insert card");
      EXPECT_TRUE(caja.windowFlags() & Qt::WindowStaysOnTopHint);
      EXPECT_EQ(caja.icon(), c.icono);
      QList<QMessageBox::StandardButton> botones;
      for (QAbstractButton* b : caja.buttons()) botones << caja.standardButton(b);
      // The order of buttons() follows the layout of the platform, so both lists are sorted and
      // compared as sets.
      std::sort(botones.begin(), botones.end());
      QList<QMessageBox::StandardButton> esperados = c.botones;
      std::sort(esperados.begin(), esperados.end());
      EXPECT_EQ(botones, esperados);
      EXPECT_EQ(caja.standardButton(caja.defaultButton()), c.porDefecto);
      if (c.pulsar == QMessageBox::NoButton) {
        QTest::keyClick(&caja, Qt::Key_Return);
      } else {
        caja.button(c.pulsar)->click();
      }
    });
    EXPECT_EQ(sumidero.Muestra("Insert card", c.estilo, "Habitalis"), c.respuesta);
    EXPECT_TRUE(vista);
  }
}

TEST(CajaMensajeQt, OffscreenKeepsTheHeadlessSink) {
  ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
  InstalaCajaMensajeQt();
  bool vista = false;
  const auto vigia = AlMostrarse([&](QMessageBox& caja) {
    vista = true;
    // If a box does appear it is dismissed, so the test fails on vista instead of hanging.
    caja.reject();
  });
  EXPECT_EQ(MuestraCaja("x", Caja::YesNo | Caja::DefaultButton2, "t"), Caja::RespNo);
  EXPECT_FALSE(vista);
  EXPECT_FALSE(CajasConPersona()) << "the headless sink answers by itself";
  CajaMensajeQt escritorio;
  FijaSumideroMensajes(&escritorio);
  EXPECT_TRUE(CajasConPersona()) << "a window on a desktop is answered by a person";
  // The sink was handed over by address, so it is taken out while escritorio still exists.
  FijaSumideroMensajes(nullptr);
}

}  // namespace
