/*
 * Checks the record layer of the PMS link: a text queue that also counts characters, control
 * records built from the clock and the application version, the lookup of a field by its id, and
 * the cutter that turns arriving text into record bodies. Control records read process-wide state,
 * so their fixture sets it before each test. Each cutter case feeds one cutter its arrivals in
 * order, compares the bodies after each, and only then asks for the dropped count and the
 * unfinished rest, since both calls use up what they return. In texts given to M, < and > stand
 * for STX and ETX.
 */
#include "pmslink/records/Cola.h"
#include "pmslink/records/CortadorRegistros.h"
#include "pmslink/records/RegistrosLink.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"
#include "tests/pmslink/NotacionRegistros.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/SitioPrueba.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

TEST(Cola, PrimeroEnEntrarPrimeroEnSalir) {
  Cola c;
  c.Push(QStringLiteral("A"));
  c.Push(QStringLiteral("BCD"));
  // Characters are summed over all elements: 1 + 3 = 4. Pop takes its own share off again, leaving
  // 3, while Peek changes neither count.
  EXPECT_EQ(c.Caracteres(), 4);
  EXPECT_EQ(c.Pop(), QStringLiteral("A"));
  EXPECT_EQ(c.Peek(), QStringLiteral("BCD"));
  EXPECT_EQ(c.Contar(), 1);
  EXPECT_EQ(c.Caracteres(), 3);
}

TEST(Cola, VaciarYSacarDeColaVaciaDaError) {
  Cola c;
  for (const char* t : {"1", "2", "3"}) c.Push(QString::fromLatin1(t));
  c.Vaciar();
  EXPECT_EQ(c.Contar(), 0);
  EXPECT_EQ(c.Caracteres(), 0);
  // A try block, because the error number is checked too and EXPECT_THROW sees only the type.
  try {
    c.Pop();
    FAIL() << "Pop on an empty queue must raise";
  } catch (const RtError& e) {
    EXPECT_EQ(e.Numero, Errores::LlamadaNoValida);
  }
  EXPECT_THROW(c.Peek(), RtError);
  EXPECT_EQ(c.Contar(), 0);
}

TEST(Cola, TextoVacioEsUnElemento) {
  Cola c;
  // A null QString equals an empty one in Qt, so the Pop below holds whichever of the two comes
  // back.
  c.Push(QString());
  EXPECT_EQ(c.Contar(), 1);
  EXPECT_EQ(c.Pop(), QStringLiteral(""));
}

class RegistroLink : public ::testing::Test {
 protected:
  void SetUp() override {
    // Gives the DA240315 and TI093000 of the expected records.
    FijaRelojEn(QDateTime(QDate(2024, 3, 15), QTime(9, 30, 0)));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.17"));
  }
  void TearDown() override { QCoreApplication::setApplicationVersion(QString()); }
  SitioPrueba sitio;
};

// LR1 to LR3 choose between three LR records, and the digit itself is not sent. A type that is not
// known gives an empty frame, not an error.
TEST_F(RegistroLink, RegistrosDeControl) {
  struct Caso {
    const char* tipo;
    const char* registro;
  } casos[] = {
      {"LS", "<LS|DA240315|TI093000|>"},
      {"LA", "<LA|DA240315|TI093000|>"},
      {"LE", "<LE|DA240315|TI093000|>"},
      {"LD", "<LD|IFDL|V#2.0.17|DA240315|TI093000|>"},
      {"LR1", "<LR|RIKR|FLK#KCKTRNWS$2DTG#GAGDGGKOA0DATI|>"},
      {"LR2", "<LR|RIKD|FLKCRNWSG#DATI|>"},
      {"LR3", "<LR|RIKA|FLASCTKCWS$2G#DATI|>"},
      {"ls", "<>"},  // the type is compared exactly
      {"LR4", "<>"},
  };
  for (const Caso& c : casos) EXPECT_EQ(Fidelio_RegistroLink(QString::fromLatin1(c.tipo)), M(c.registro)) << c.tipo;
}

// An absent field and an empty one both give "", so the result alone cannot tell them apart.
TEST(ValorCampo, LeeElPrimerCampoDelId) {
  struct Caso {
    const char* registro;
    const char* id;
    const char* valor;
  } casos[] = {
      {"KD|KC01|WS|G#75|", "kc", "01"},   // the id is upper-cased
      {"KD|KC01|WS|G#75|", "WS", ""},     // present and empty
      {"KD|KC01|WS|G#75|", "RN", ""},     // absent
      {"KD|KC01|RN5|KC02|", "KC", "01"},  // the first occurrence wins
      {"KD|G#75|", "G#", "75"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(ValorCampo(QString::fromLatin1(c.registro), QString::fromLatin1(c.id)), QString::fromLatin1(c.valor))
        << c.registro << " " << c.id;
  }
  EXPECT_EQ(ValorCampoWS(QStringLiteral("KD|WSPC1|")), QStringLiteral("PC1"));
}

TEST(ValorCampo, SinBarraDeCierreDaError) {
  // A value runs up to the next bar. Without one it has no end, and that is an error even where
  // the value would be empty, as in the second call.
  EXPECT_THROW(ValorCampo(QStringLiteral("KD|KC01"), QStringLiteral("KC")), RtError);
  EXPECT_THROW(ValorCampo(QStringLiteral("KD|KC"), QStringLiteral("KC")), RtError);
}

// Arrivals of one connection, and the bodies each arrival completes ("/" between bodies).
struct CasoCorte {
  // Becomes part of the test's name, so it must be unique in the suite and hold only letters and
  // digits.
  const char* nombre;
  std::vector<const char*> llegadas;
  std::vector<const char*> cuerpos;  // after each arrival, joined with "/"
  const char* pendiente;             // what Vence gives afterwards, nullptr when nothing waits
  const char* fines;                 // how each record ended: E its ETX, S the next STX, L the bound
  qsizetype descartados;             // characters dropped outside records
};

class Cortador : public ::testing::TestWithParam<CasoCorte> {};
void PrintTo(const CasoCorte& c, std::ostream* os) { *os << c.nombre; }

TEST_P(Cortador, CortaPorSTXyETX) {
  const CasoCorte& c = GetParam();
  CortadorRegistros cortador(16);
  // Stops here on a mismatch, as the loop indexes both lists by the arrivals.
  ASSERT_EQ(c.llegadas.size(), c.cuerpos.size());
  QString fines;
  for (size_t i = 0; i < c.llegadas.size(); ++i) {
    QStringList cuerpos;
    for (const CortadorRegistros::Pieza& p : cortador.AnadePiezas(M(c.llegadas[i]))) {
      cuerpos << p.cuerpo;
      fines += p.fin == CortadorRegistros::Fin::ETX ? u'E' : p.fin == CortadorRegistros::Fin::STX ? u'S' : u'L';
    }
    EXPECT_EQ(cuerpos.join(u'/'), M(c.cuerpos[i])) << "arrival " << i;
  }
  // Also tells an empty record from no record: both join to "", but <> adds an E.
  EXPECT_EQ(fines, QString::fromLatin1(c.fines));
  EXPECT_EQ(cortador.TomaDescartados(), c.descartados);
  // Reading the count resets it. In "xx\x01yy<LA|>zz" it is 5 before the STX and 2 after the ETX,
  // 7 in all.
  EXPECT_EQ(cortador.TomaDescartados(), 0);
  const auto resto = cortador.Vence();
  if (c.pendiente == nullptr) {
    EXPECT_FALSE(resto.has_value());
  } else {
    ASSERT_TRUE(resto.has_value());
    EXPECT_EQ(*resto, M(c.pendiente));
  }
  EXPECT_FALSE(cortador.HayPendiente());
}

// In DemasiadoLargoEnTrozos 10 characters wait, the next 10 pass the bound, and the first 16 come
// out at once with L. GHIJ and KLM> are dropped without being counted, until the next STX opens
// LE|. Exactly 16 characters followed by ETX still end with E.
INSTANTIATE_TEST_SUITE_P(
    Llegadas, Cortador,
    ::testing::Values(
        CasoCorte{"DosEnUnaLlegada", {"<LS|DA240315|><KR|RN1|>"}, {"LS|DA240315|/KR|RN1|"}, nullptr, "EE", 0},
        CasoCorte{"PartidoEnDosLecturas", {"<KR|RN10", "1|KC1|>"}, {"", "KR|RN101|KC1|"}, nullptr, "E", 0},
        CasoCorte{"PartidoEnTres", {"<K", "R|RN1", "|>"}, {"", "", "KR|RN1|"}, nullptr, "E", 0},
        CasoCorte{"BasuraAntesDelSTXSeDescarta", {"xx\x01yy<LA|>zz"}, {"LA|"}, nullptr, "E", 7},
        CasoCorte{"SinETXQuedaPendiente", {"<ZRHU|1|"}, {""}, "ZRHU|1|", "", 0},
        CasoCorte{"STXAntesDelETXCierraElAnterior", {"<KR|RN1<LA|>"}, {"KR|RN1/LA|"}, nullptr, "SE", 0},
        CasoCorte{"STXEnLaLecturaSiguiente", {"<KR|RN1", "<LA|>"}, {"", "KR|RN1/LA|"}, nullptr, "SE", 0},
        CasoCorte{"RegistroVacio", {"<>"}, {""}, nullptr, "E", 0},
        // 16 characters at most: the rest of an over-long record is dropped up to the next STX
        // (as its own tail, not as stray bytes).
        CasoCorte{"DemasiadoLargo", {"<0123456789ABCDEFGHIJ>", "<LA|>"}, {"0123456789ABCDEF", "LA|"}, nullptr, "LE",
                  0},
        CasoCorte{"DemasiadoLargoEnTrozos", {"<0123456789", "ABCDEFGHIJ", "KLM><LE|>"},
                  {"", "0123456789ABCDEF", "LE|"}, nullptr, "LE", 0},
        CasoCorte{"ExactamenteElLimite", {"<0123456789", "ABCDEF>"}, {"", "0123456789ABCDEF"}, nullptr, "E", 0},
        CasoCorte{"ETXSueltoSeDescarta", {">>LA|>"}, {""}, nullptr, "", 6},
        CasoCorte{"ETXSueltoEnMedio", {"<KR|RN1>|KC1|><LA|>"}, {"KR|RN1/LA|"}, nullptr, "EE", 6}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(CortadorRegistros, ReiniciaOlvidaLoPendiente) {
  CortadorRegistros cortador;
  cortador.Anade(M("<KR|RN1"));
  EXPECT_TRUE(cortador.HayPendiente());
  cortador.Reinicia();
  // Had the start been kept, this arrival would complete KR|RN101|. After the reset it lies
  // outside any record.
  EXPECT_EQ(cortador.Anade(M("01|>")).size(), 0);
  EXPECT_FALSE(cortador.Vence().has_value());
}

}  // namespace
