/*
 * Checks the wait for a card before it is written: whether the operator is prompted, what the
 * encoder then reports, and whether the operation goes on (1) or stops (2). Scripted dialogs,
 * encoder and message boxes hand out queued answers and record what was shown, so each case is a
 * short script with its expected trace. An answered prompt leaves a flag in the shared program
 * state that silences the next one, so each case sets that flag before it calls EsperaTarjeta.
 */
#include "issuing/EsperaTarjeta.h"

#include "encoders/EstadoGrabador.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Idiomas.h"
#include "shared/CajaMensaje.h"
#include "shared/EstadoPrograma.h"
#include "tests/support/SitioEmision.h"
#include "tests/support/SitioPrueba.h"

#include <gtest/gtest.h>

namespace {

class EsperaTarjetaTest : public PruebaEmision {
 protected:
  void SetUp() override {
    PruebaEmision::SetUp();
    // A skip in the base SetUp only returns from that function, so this one has to stop by itself
    // before it uses the site.
    if (IsSkipped()) return;
    Sitio().FijaTipoGrabador(18);
    Estado().MostrarMensajes = QStringLiteral("1");
  }
};

TEST_P(EsperaTarjetaTest, PromptAndCardDetection) {
  struct Caso {
    const char* nombre;
    const char* mostrar;
    bool avisoYaMostrado;
    std::deque<int> avisos;         // prompt answers
    std::deque<qint16> detecciones; // encoder answers after OK
    int esperado;                   // card kind the operation expects
    // 1 lets the write go on; 2 stops it, whether the operator cancelled, the time ran out or the
    // wrong card was never changed.
    qint16 resultado;
    int promptsMostrados;
    std::vector<int> textosError;   // error boxes shown, by language text
    bool persona = true;            // a person answers the prompt
  };
  const Caso casos[] = {
      {"messages off: no prompt", "0", false, {}, {}, 0, 1, 0, {}},
      {"prompt already answered for this card", "1", true, {}, {}, 0, 1, 0, {}},
      {"card on the encoder", "1", false, {1}, {0}, 0, 1, 1, {}},
      {"encoder that cannot tell goes on", "1", false, {1}, {-1}, 0, 1, 1, {}},
      {"operator cancels", "1", false, {2}, {}, 0, 2, 1, {}},
      {"prompt times out", "1", false, {0}, {}, 0, 2, 1, {}},
      {"wrong kind: error, then the prompt again", "1", false, {1, 1}, {-30000, 0}, 0, 1, 2, {1093}},
      {"wrong kind for a 4K card", "1", false, {1, 2}, {-30000}, 1, 2, 2, {1092}},
      {"wrong kind and nobody to change it: refused after a few tries", "1", false, {}, {-30000, -30000, -30000, 0},
       0, 2, IntentosSinPersona, {1093, 1093, 1093}, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // The encoder and the boxes are made anew for each case and start with nothing recorded. The
    // dialogs belong to the site and outlive the case, so their record is cleared by hand below.
    GrabadorGuionizado grabador;
    grabador->detecciones = c.detecciones;
    CajasGuionizadas cajas;
    Sitio().dialogos.tarjetasPedidas.clear();
    Sitio().dialogos.respuestasAviso = c.avisos;
    Sitio().dialogos.respondePersona = c.persona;
    Estado().MostrarMensajes = QLatin1String(c.mostrar);
    Estado().AvisoTarjetaMostrado = c.avisoYaMostrado;
    // The expected kind picks the error text when the encoder answers -30000: kind 0 shows 1093
    // and kind 1 shows 1092.
    Grabador().TipoTarjetaEsperada = c.esperado;
    // In the wrong-kind case the first OK meets -30000, which shows box 1093 and prompts again;
    // the second OK meets 0 and returns 1, so two prompts and one box are counted. With nobody to
    // change the card, a 0 waits behind the three refusals, and one try too many would take it and
    // return 1 instead of 2.
    EXPECT_EQ(EsperaTarjeta(3), c.resultado);
    EXPECT_EQ(static_cast<int>(Sitio().dialogos.tarjetasPedidas.size()), c.promptsMostrados);
    // A repeated prompt must still ask for the same card, number 3.
    for (int n : Sitio().dialogos.tarjetasPedidas) EXPECT_EQ(n, 3);
    ASSERT_EQ(cajas.mostradas.size(), c.textosError.size());
    for (size_t i = 0; i < c.textosError.size(); ++i) {
      EXPECT_EQ(cajas.mostradas[i].texto, TextoIdioma(c.textosError[i]));
      EXPECT_EQ(cajas.mostradas[i].titulo, QLatin1String("Error"));
    }
    // Answered once, the prompt does not come back for the same card.
    if (c.resultado == 1 && c.mostrar == QLatin1String("1")) {
      EXPECT_TRUE(Estado().AvisoTarjetaMostrado);
    }
  }
}

// In the card-encoding library the encoders that write into the in-memory image take the
// card without a prompt; any other encoder is prompted for as in the interface program.
TEST_P(EsperaTarjetaTest, LibraryPromptsForNoCardOnTheImageEncoders) {
  struct Caso {
    const char* nombre;
    bool libreria;
    int tipo;
    int promptsMostrados;
  };
  const Caso casos[] = {{"program, rewritten image", false, 18, 1},
                        {"library, rewritten image", true, 18, 0},
                        {"library, in-memory image", true, 16, 0},
                        {"library, Tapwell link", true, 14, 0},
                        {"library, serial encoder", true, 9, 1}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    FijaModoLibreria(c.libreria);
    Ajustes().TipoGrabador = c.tipo;
    GrabadorGuionizado grabador;
    grabador->detecciones = {0};
    Sitio().dialogos.tarjetasPedidas.clear();
    // An answer is queued even where no prompt is expected, so a needless prompt shows up in the
    // count.
    Sitio().dialogos.respuestasAviso = {1};
    // Left raised by an earlier case, the flag would suppress the prompt and give a count of 0 for
    // the wrong reason.
    Estado().AvisoTarjetaMostrado = false;
    EXPECT_EQ(EsperaTarjeta(1), 1);
    EXPECT_EQ(static_cast<int>(Sitio().dialogos.tarjetasPedidas.size()), c.promptsMostrados);
  }
  // Library mode belongs to the whole process and would change the prompts of later tests.
  FijaModoLibreria(false);
}

}  // namespace

// The wait needs no lock data: one engine is enough.
INSTANTIATE_TEST_SUITE_P(Motores, EsperaTarjetaTest, ::testing::Values(MotorBD::SQLite), NombreMotor);
