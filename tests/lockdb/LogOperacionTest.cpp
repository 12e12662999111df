/*
 * Checks the rows that card and service operations add to the log table, and what happens when
 * such a row cannot be written. Each writer takes part of its row from shared state, the
 * CamposTarjeta slots and Estado(), so the tests fill these before calling it. Failures are made
 * by dropping the table or by losing the server's reply. The outcome is then read from the rows,
 * the program's log file, the scripted message boxes and a replaced exit action.
 */
#include "lockdb/LogOperacion.h"

#include "issuing/CamposTarjeta.h"
#include "issuing/TiposTarjeta.h"
#include "lockdb/AbreBD.h"
#include "lockdb/Idiomas.h"
#include "lockdb/OyenteBD.h"
#include "lockdb/ZR_DB.h"
#include "shared/CajaMensaje.h"
#include "shared/CfgXml.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "tests/support/ProxyTcp.h"
#include "tests/support/SitioEmision.h"
#include "tests/support/SitioPrueba.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

// A guest card of room 0101 as the image builder leaves it.
const QString kHuesped = QStringLiteral(
    "47 00 00 00 01 00 C3 7B A2 00 01 00 01 01 00 00 00 00 00 00 01 00 12 10 05 24 00 12 12 05 24 ");

class LogOperacionTest : public PruebaEmision {
 protected:
  void SetUp() override {
    PruebaEmision::SetUp();
    // A skip in the base SetUp does not stop this override, so it has to leave by itself before
    // touching the site.
    if (IsSkipped()) return;
    Estado().UsuarioActual = QStringLiteral("IFC_frontdesk");
    Estado().HabitacionActual = QStringLiteral("0101");
    CamposTarjeta[8] = QStringLiteral("01");
  }
  void TearDown() override {
    // The exit action may refer to a local variable of the finished test, so both hooks are
    // cleared before the base class takes the site down.
    FijaSumideroMensajes(nullptr);
    FijaAccionSalida({});
    PruebaEmision::TearDown();
  }
  // Ordering by contador gives the rows in the order they were written, which the tests rely on
  // when they step with MoveNext.
  Recordset Filas() {
    return Sitio().Consulta(QStringLiteral("select tipo, descripcion, usuario, fecha, hora, cadena from log order by contador"));
  }
};

TEST_P(LogOperacionTest, CardRowsByWriter) {
  // A card row's description is the card type followed by this suffix, which holds the room
  // number.
  const QString sufijo = QStringLiteral(" (0101) 0 ") + TextoIdioma(92);
  LogOperacionHuesped(kHuesped);
  LogOperacionCerradura(kHuesped);
  LogOperacionCilindro(kHuesped);
  Recordset f = Filas();
  ASSERT_EQ(f.RecordCount(), 3);
  EXPECT_EQ(f.Campo(0).toString(), QLatin1String("G"));
  EXPECT_EQ(f.Campo(1).toString(), DescripcionTipoTarjeta(QStringLiteral("G")) + sufijo);
  EXPECT_EQ(f.Campo(2).toString(), QLatin1String("IFC_frontdesk"));
  EXPECT_EQ(f.Campo(3).toString(), QLatin1String("2024-05-10"));
  EXPECT_EQ(f.Campo(4).toString(), QLatin1String("15:30"));
  EXPECT_EQ(f.Campo(5).toString(), kHuesped);
  f.MoveNext();
  // Locker and cylinder rows log the card-field array: 51 slots, each followed by "|".
  EXPECT_EQ(f.Campo(0).toString(), QLatin1String("LCK_G"));
  EXPECT_EQ(f.Campo(5).toString().count(u'|'), 51);
  // Slots 0 to 7 are empty and give the eight leading bars; slot 8 then holds 01.
  EXPECT_TRUE(f.Campo(5).toString().startsWith(QLatin1String("||||||||01|")));
  f.MoveNext();
  EXPECT_EQ(f.Campo(0).toString(), QLatin1String("CIL_G"));
  EXPECT_EQ(f.Campo(1).toString(), DescripcionTipoTarjeta(QStringLiteral("G")) + sufijo);
}

TEST_P(LogOperacionTest, StaffCardCodeOfSlot8OverridesTheDecoding) {
  // For the guest writer this slot wins over the image: 12C is logged as OHC, and the room suffix
  // is dropped, although the bytes are those of a guest card.
  CamposTarjeta[8] = QStringLiteral("12C");
  LogOperacionHuesped(kHuesped);
  LogOperacionCerradura(kHuesped);  // the locker row keeps the decoded code and its suffix
  Recordset f = Filas();
  EXPECT_EQ(f.Campo(0).toString(), QLatin1String("OHC"));
  EXPECT_EQ(f.Campo(1).toString(), DescripcionTipoTarjeta(QStringLiteral("OHC")));
  f.MoveNext();
  EXPECT_EQ(f.Campo(0).toString(), QLatin1String("LCK_G"));
  EXPECT_TRUE(f.Campo(1).toString().endsWith(TextoIdioma(92)));
}

TEST_P(LogOperacionTest, LiftRowDecodesTheLiftDataWhenTheImageIsEmpty) {
  const QString ascensor = QStringLiteral("41 53 00 01 02 03 ");
  // An image of zero bytes counts as empty, so the type is decoded from the lift data, and that
  // data is also what the row stores.
  LogOperacionAscensor(QStringLiteral("00 00 "), ascensor);
  Recordset f = Filas();
  ASSERT_EQ(f.RecordCount(), 1);
  EXPECT_TRUE(f.Campo(0).toString().startsWith(QLatin1String("ASC_")));
  EXPECT_EQ(f.Campo(5).toString(), ascensor);
}

// Nobody can answer with messages off or with no person behind the boxes: a failing row
// is tried a few times and given up, and the default answer (Retry, or Abort for the
// Abort/Retry/Ignore writers, which would end the program) is never taken.
TEST_P(LogOperacionTest, WithNobodyToAnswerAFailingRowIsGivenUpAfterAFewTries) {
  struct Caso {
    const char* nombre;
    const char* mensajes;
    enum { SinPantalla, GuionSinPersona } cajas;
    bool ascensor;  // the lift writer asks Abort/Retry/Ignore, the guest writer Retry/Cancel
  };
  const Caso casos[] = {
      {"messages off", "0", Caso::SinPantalla, false},
      {"messages on, no display", "1", Caso::SinPantalla, false},
      {"messages on, no display, Abort by default", "1", Caso::SinPantalla, true},
      {"messages on, boxes nobody reads", "1", Caso::GuionSinPersona, true},
  };
  int finDelPrograma = -1;
  // The replaced action only records the call, so a wrong shutdown shows as 0 in finDelPrograma
  // and does not end the test run.
  FijaAccionSalida([&] { finDelPrograma = 0; });
  Sitio().bd.sitio.PonMarca(QStringLiteral("debug.txt"));
  // Without its table each insert fails, however often it is tried.
  Sitio().Ejecuta(QStringLiteral("drop table log"));
  const QString fichero = FicheroLog().section(u'/', -1);
  for (const Caso& c : casos) {
    std::optional<CajasGuionizadas> cajas;
    // The scripted boxes exist only in this case and count as answered by nobody, which is why
    // CajasConPersona must be false in all four cases.
    if (c.cajas == Caso::GuionSinPersona) cajas.emplace().respondePersona = false;
    EXPECT_EQ(CajasConPersona(), false) << c.nombre;
    Estado().MostrarMensajes = QLatin1String(c.mensajes);
    const QLatin1String escritor(c.ascensor ? "LogOperacionAscensor" : "LogOperacionHuesped");
    // The log file grows from case to case, so only the mentions added by this call are counted.
    const qsizetype antes = QString::fromLatin1(Sitio().bd.sitio.Lee(fichero)).count(escritor);
    // Each returns instead of asking again without end.
    if (c.ascensor)
      LogOperacionAscensor(kHuesped, QStringLiteral("41 53 00 01 "));
    else
      LogOperacionHuesped(kHuesped);
    const QString log = QString::fromLatin1(Sitio().bd.sitio.Lee(fichero));
    // The extra mention fits one line for each failed try and a last one for giving the row up.
    EXPECT_EQ(log.count(escritor) - antes, IntentosSinPersona + 1) << c.nombre;
    EXPECT_TRUE(log.contains(QStringLiteral("given up after %1 attempts").arg(IntentosSinPersona))) << c.nombre;
    if (cajas) {
      // Boxes are shown here even though nobody reads them, one for each try, so the limit on
      // tries is also the limit on boxes.
      EXPECT_EQ(cajas->mostradas.size(), static_cast<size_t>(IntentosSinPersona)) << c.nombre;
    }
    EXPECT_EQ(finDelPrograma, -1) << c.nombre;
  }
}

TEST_P(LogOperacionTest, OperatorAnswersDecideRetryIgnoreAndShutDown) {
  int finDelPrograma = -1;
  FijaAccionSalida([&] { finDelPrograma = 0; });
  CajasGuionizadas cajas;
  Estado().MostrarMensajes = QStringLiteral("1");
  Sitio().Ejecuta(QStringLiteral("drop table log"));

  // The answers are used in order. Retry runs the insert again, which fails again as the table is
  // still missing, so a second box appears and takes Cancel.
  cajas.respuestas = {Caja::RespRetry, Caja::RespCancel};
  LogOperacionHuesped(kHuesped);
  ASSERT_EQ(cajas.mostradas.size(), 2u);
  EXPECT_EQ(cajas.mostradas[0].titulo, QLatin1String("Error"));
  EXPECT_EQ(cajas.mostradas[0].estilo, Caja::RetryCancel | Caja::Critical);
  EXPECT_EQ(finDelPrograma, 0);  // Cancel ends the program in order

  FijaAccionSalida([&] { finDelPrograma = 0; });
  finDelPrograma = -1;
  cajas.mostradas.clear();
  // The lift writer offers Abort, Retry and Ignore where the guest writer offers Retry and Cancel.
  // Ignore drops the row after a single box, and the program keeps running.
  cajas.respuestas = {Caja::RespIgnore};
  LogOperacionAscensor(kHuesped, QStringLiteral("41 53 00 01 "));
  ASSERT_EQ(cajas.mostradas.size(), 1u);
  EXPECT_EQ(cajas.mostradas[0].estilo, Caja::AbortRetryIgnore | Caja::Critical);
  EXPECT_EQ(finDelPrograma, -1);  // Ignore goes on
}

TEST_P(LogOperacionTest, ServiceTaskRows) {
  struct Caso {
    const char* codigo;
    const char* slot1;
    const char* slot23;
    QString descripcion;
  };
  // The code in slot 8 decides what follows the task's name: 01 adds the room suffix of a guest
  // card, 24 adds slot 1 and 60 adds slot 23.
  const Caso casos[] = {
      {"01", "0101", "", DescripcionTarjetaEspecial(QStringLiteral("01")) + QStringLiteral(" (0101) 0 ") + TextoIdioma(92)},
      {"24", "0205", "", DescripcionTarjetaEspecial(QStringLiteral("24")) + QStringLiteral(" 0205")},
      {"60", "", "7", DescripcionTarjetaEspecial(QStringLiteral("60")) + QStringLiteral(" 7")},
  };
  for (const Caso& c : casos) {
    CamposTarjeta[8] = QLatin1String(c.codigo);
    CamposTarjeta[1] = QLatin1String(c.slot1);
    CamposTarjeta[23] = QLatin1String(c.slot23);
    // The task text is the same in each round, so the differences between the rows come from the
    // slots alone.
    LogOperacionServicio(QStringLiteral("<tarea codigo=\"x\"/>"));
  }
  Recordset f = Filas();
  ASSERT_EQ(f.RecordCount(), 3);
  for (const Caso& c : casos) {
    EXPECT_EQ(f.Campo(0).toString(), QLatin1String(c.codigo));
    EXPECT_EQ(f.Campo(1).toString(), c.descripcion);
    // The task is stored enciphered, never as its text.
    EXPECT_FALSE(f.Campo(5).toString().isEmpty());
    EXPECT_FALSE(f.Campo(5).toString().contains(QLatin1String("tarea")));
    f.MoveNext();
  }
}

// What the log tells the request under way.
class FilasContadas final : public OyenteBD {
 public:
  void ConexionPerdida(const RtError&) override {}
  void BaseDatosAbandonada() override {}
  // One entry is kept per failed row, so the vector shows both how many notices came and whether
  // each row was in doubt.
  void FilaLogFallida(const RtError&, bool incierta) override { inciertas.push_back(incierta); }
  void EstanciaGuardada() override {}
  void EstanciaFallida(const RtError&, bool) override {}
  std::vector<bool> inciertas;
};

// A row written on its own (no other row of its card beside it) whose reply the line loses:
// the server wrote it and the program cannot know. It is neither sent again (the card would
// count twice) nor offered to the operator, who could only choose Retry blind; the request
// hears of one row in doubt.
TEST_P(LogOperacionTest, ASingleRowWhoseReplyIsLostIsNeitherSentAgainNorOffered) {
  if (GetParam() != MotorBD::MariaDB) GTEST_SKIP() << "only a server can be lost with a row sent";
  struct Caso {
    const char* nombre;
    std::function<void()> escribe;
    const char* tipo;
  } casos[] = {
      {"a guest card's row", [] { LogOperacionHuesped(kHuesped); }, "G"},
      {"an encoder-service task's row", [] { LogOperacionServicio(QStringLiteral("<tarea codigo=\"x\"/>")); }, "01"},
  };
  BaseMariaDBPrueba& base = *Sitio().bd.mariadb;
  const ServidorMariaDB& s = base.Servidor();
  // The proxy stands between the program and the real server, so a reply can be lost after the
  // server has done its work.
  ProxyTcp proxy(s.host, static_cast<quint16>(s.puerto.toUInt()));
  const QString cfg = Sitio().bd.sitio.Ruta(QStringLiteral("cfg.xml"));
  DocumentoXml doc;
  ASSERT_TRUE(CfgXml_Cargar(doc, cfg));
  CfgXml_Escribir(doc, QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
  CfgXml_Escribir(doc, QStringLiteral("Port"), proxy.Puerto());
  CfgXml_Guardar(doc, cfg);
  // The new address takes effect only when the site is loaded again, so the file must be written
  // first.
  Sitio().Recarga();
  Estado().MostrarMensajes = QStringLiteral("1");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    CajasGuionizadas cajas;
    // No box is expected. The answers are there so that a writer that did ask would retry twice
    // and then stop at Ignore.
    cajas.respuestas = {Caja::RespRetry, Caja::RespRetry, Caja::RespIgnore};
    FilasContadas oyente;
    EscuchaBD escucha(oyente);
    // The observer picks out the insert into log by its text, so the replies to other statements
    // are not dropped.
    FijaObservadorSentencias([&proxy](const QString& sql, const QVariantList&) {
      if (sql.startsWith(QLatin1String("insert into log"))) proxy.PierdeRespuesta(false);
    });
    c.escribe();
    FijaObservadorSentencias({});
    // The count is asked through the test's own base object. Exactly 1 shows that the server did
    // write the row and that it was not sent a second time. The two cases use different types, so
    // their rows are not mixed up.
    EXPECT_EQ(base.Valor(QStringLiteral("select count(*) from `%1`.log where tipo = '%2'")
                             .arg(base.Nombre(), QLatin1String(c.tipo)))
                  .toInt(),
              1);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(cajas.mostradas.empty()) << cajas.mostradas.front().texto.toStdString();
    EXPECT_EQ(oyente.inciertas, std::vector<bool>{true});
  }
}

}  // namespace

EN_AMBOS_MOTORES(LogOperacionTest);
