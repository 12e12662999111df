/*
 * Opens the insert-card prompt and the new-or-duplicate question as real windows, answers them
 * with simulated clicks, and checks the result, the texts and the flags left in the shared program
 * state. A modal window blocks its caller, so a test arms AlAbrirse first and then opens the
 * window; the helper's timer fires inside the window's own event loop and acts there. The windows
 * are used directly or through Dialogos(), which answers without a window when no dialogs are
 * installed. Flags and installed dialogs belong to the process, so the tests that change them set
 * them back.
 */
#include "issuing/DialogosEmision.h"
#include "issuing/ui/DialogosEmisionQt.h"
#include "issuing/ui/cm_InsertaTarjeta.h"
#include "issuing/ui/tipo.h"
#include "lockdb/Idiomas.h"
#include "shared/EstadoPrograma.h"
#include "tests/support/SitioEmision.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the action on the modal window as soon as it is open.
void AlAbrirse(std::function<void(QWidget*)> accion) {
  // Lives on the heap because it must outlast this call: the window opens only after the function
  // has returned.
  auto* sondeo = new QTimer;
  sondeo->setInterval(1);
  QObject::connect(sondeo, &QTimer::timeout, [sondeo, accion] {
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
      // Stopped before the action runs, since the action may process events and a second tick
      // would run it again. The timer is inside its own signal here, so it is deleted later and
      // not at once.
      sondeo->stop();
      sondeo->deleteLater();
      accion(modal);
    }
  });
  sondeo->start();
}

// Finds the button by object name, because captions change with the language and the countdown.
void Pulsa(QWidget* ventana, const char* boton) {
  auto* b = ventana->findChild<QPushButton*>(QLatin1String(boton));
  ASSERT_NE(b, nullptr) << boton;
  QTest::mouseClick(b, Qt::LeftButton);
}

class InsertaTarjetaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReiniciaEstadoPrograma();
    Estado().TiempoAgotado = true;  // the prompt must clear both flags when it loads
    Estado().Cancelado = true;
  }
  void TearDown() override { ReiniciaEstadoPrograma(); }
};

// With nobody answering, the countdown alone must close the prompt. The short interval only speeds
// up the ticks; their number stays the same.
TEST_F(InsertaTarjetaTest, NobodyTouchingItCountsDownThenTimesOut) {
  cm_InsertaTarjeta aviso;
  aviso.FijaIntervaloCierre(2);
  aviso.NumeroTarjeta = 3;
  QStringList captions;
  auto* cancelar = aviso.findChild<QPushButton*>(QStringLiteral("CancelButton"));
  auto* reloj = aviso.findChild<QTimer*>(QStringLiteral("TimerCerrar"));
  ASSERT_NE(reloj, nullptr);
  // Runs after the prompt has updated its caption, so the first tick records (9) and the tenth
  // (0). With the caption at load put in front, (0) stands at index 10 and the closing tick at 11.
  QObject::connect(reloj, &QTimer::timeout, [&] { captions << cancelar->text(); });
  AlAbrirse([&](QWidget* w) {
    captions.prepend(cancelar->text());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  });

  // A timeout returns the same 2 as the cancel button. Only the flags checked next tell the two
  // apart.
  EXPECT_EQ(aviso.Muestra(), 2);

  EXPECT_TRUE(Estado().TiempoAgotado);
  EXPECT_FALSE(Estado().Cancelado);
  EXPECT_EQ(aviso.TextoAviso, 237);  // 0 at load becomes the default text
  ASSERT_EQ(captions.size(), 12);     // (10) at load, ten ticks down to (0), the closing tick
  EXPECT_EQ(captions.front(), QStringLiteral("(10) ") + TextoDialogo(1));
  EXPECT_EQ(captions[10], QStringLiteral("(0) ") + TextoDialogo(1));
  EXPECT_FALSE(aviso.isVisible());
}

TEST_F(InsertaTarjetaTest, ButtonsDecideResultAndFlags) {
  struct Caso {
    const char* boton;
    int resultado;
    bool cancelado;
  };
  for (const Caso& c : {Caso{"OKButton", 1, false}, Caso{"CancelButton", 2, true}}) {
    // Raised again for each case, so that false after the OK button shows that the prompt lowered
    // it.
    Estado().Cancelado = true;
    cm_InsertaTarjeta aviso;
    aviso.TextoAviso = 1042;
    aviso.NumeroTarjeta = 2;
    QString etiqueta;
    AlAbrirse([&](QWidget* w) {
      // The label joins the text and the card number with a blank, so card 2 ends in " 2".
      etiqueta = w->findChild<QLabel*>(QStringLiteral("Label1"))->text();
      Pulsa(w, c.boton);
    });
    EXPECT_EQ(aviso.Muestra(), c.resultado) << c.boton;
    EXPECT_EQ(Estado().Cancelado, c.cancelado) << c.boton;
    EXPECT_FALSE(Estado().TiempoAgotado) << c.boton;
    EXPECT_EQ(etiqueta, TextoDialogo(1042) + QStringLiteral(" 2"));
  }
}

TEST_F(InsertaTarjetaTest, TextsComeFromTheSiteLanguage) {
  SitioEmision sitio(MotorBD::SQLite);
  cm_InsertaTarjeta aviso;
  aviso.TextoAviso = 1042;
  aviso.NumeroTarjeta = 2;
  QString etiqueta, titulo;
  AlAbrirse([&](QWidget* w) {
    etiqueta = w->findChild<QLabel*>(QStringLiteral("Label1"))->text();
    titulo = w->windowTitle();
    Pulsa(w, "OKButton");
  });
  EXPECT_EQ(aviso.Muestra(), 1);
  EXPECT_EQ(etiqueta, TextoIdioma(1042) + QStringLiteral(" 2"));
  // Both sides of the comparison above come from the same lookup and would also agree on a missing
  // text, so this makes sure a real one was found.
  EXPECT_FALSE(etiqueta.startsWith(QLatin1String("NO TEXT")));
  EXPECT_EQ(titulo, TextoIdioma(138));
}

TEST_F(InsertaTarjetaTest, CloseBoxCountsAsCancel) {
  cm_InsertaTarjeta aviso;
  AlAbrirse([](QWidget* w) { w->close(); });
  EXPECT_EQ(aviso.Muestra(), 2);
  EXPECT_TRUE(Estado().Cancelado);
}

TEST(TipoEmisionTest, ButtonRecordsTheSelectedOptionAndCloseBoxRecordsNothing) {
  // Without installed dialogs the question answers at once and no window opens for AlAbrirse to
  // act on.
  InstalaDialogosEmision();
  struct Caso {
    const char* nombre;
    bool nueva;
    const char* pulsa;  // option clicked before the button, or nullptr
    bool cerrar;
    QString esperado;
  };
  const Caso casos[] = {
      {"new card preselected", true, nullptr, false, QStringLiteral("N")},
      {"duplicate preselected", false, nullptr, false, QStringLiteral("D")},
      {"operator switches to new", false, "Option1", false, QStringLiteral("N")},
      {"closed without a choice", true, nullptr, true, QString()},
  };
  for (const Caso& c : casos) {
    AlAbrirse([&](QWidget* w) {
      if (c.pulsa) {
        auto* opcion = w->findChild<QRadioButton*>(QLatin1String(c.pulsa));
        // Clicks near the left edge, on the round indicator, because a radio button ignores clicks
        // on the empty space beside its text, where the middle of a wide widget may fall.
        QTest::mouseClick(opcion, Qt::LeftButton, {}, QPoint(6, opcion->height() / 2));
      }
      // The case that closes the window has "new" preselected and still expects an empty answer: a
      // preselection counts only once Command1 confirms it.
      if (c.cerrar)
        w->close();
      else
        Pulsa(w, "Command1");
    });
    EXPECT_EQ(Dialogos().TipoEmision({QStringLiteral("H"), c.nueva, false}), c.esperado) << c.nombre;
  }
  FijaDialogosEmision(nullptr);
}

TEST(TipoEmisionTest, CaptionsFollowTheCardClass) {
  struct Caso {
    DialogosEmision::PeticionTipo peticion;
    QString opcion1;
  };
  const Caso casos[] = {
      {{QStringLiteral("H"), true, false}, TextoDialogo(253)},
      {{QStringLiteral("S"), false, true}, TextoDialogo(253) + u'\n' + TextoDialogo(1170)},
      {{QStringLiteral("G"), false, false}, TextoDialogo(253) + u'\n' + TextoDialogo(1174)},
  };
  for (const Caso& c : casos) {
    // Built but never shown: the captions are set by the constructor, so no event loop is needed.
    // Classes S and G get a second line under the first option, while the second option and the
    // title stay the same.
    tipo dialogo(c.peticion);
    EXPECT_EQ(dialogo.findChild<QRadioButton*>(QStringLiteral("Option1"))->text(), c.opcion1);
    EXPECT_EQ(dialogo.findChild<QRadioButton*>(QStringLiteral("Option2"))->text(), TextoDialogo(254));
    EXPECT_EQ(dialogo.windowTitle(), TextoDialogo(111));
    EXPECT_TRUE(dialogo.windowFlags() & Qt::WindowStaysOnTopHint);
  }
}

TEST(DialogosSinPantallaTest, PromptAnswersOkAndKindKeepsThePreselection) {
  // Takes any installed windows away, so the calls below return at once: the prompt answers 1 and
  // lowers the cancel flag, and the question returns its preselection, N or D.
  FijaDialogosEmision(nullptr);
  Estado().Cancelado = true;
  EXPECT_EQ(Dialogos().InsertaTarjeta(1042, 1), 1);
  EXPECT_FALSE(Estado().Cancelado);
  EXPECT_EQ(Dialogos().TipoEmision({QStringLiteral("H"), true, false}), QStringLiteral("N"));
  EXPECT_EQ(Dialogos().TipoEmision({QStringLiteral("H"), false, false}), QStringLiteral("D"));
  ReiniciaEstadoPrograma();
}

}  // namespace
