// End-to-end: the real Habitalis_IFC on a generated demo site, talked to over TCP as a PMS
// would, in real time (the link's own waits: 2 s before an accept, 200 ms between records).

#include "tests/support/ClientePMS.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/ProgramaIFC.h"
#include "tests/support/SitioPrueba.h"
#include "tests/support/SoloLectura.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

class ProgramaReal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  }
  void Arranca() {
    ASSERT_TRUE(programa.Arranca());
    ASSERT_TRUE(programa.EsperaEscuchando()) << programa.Salida().toStdString();
  }
  std::unique_ptr<ClientePMS> Conecta() {
    auto c = std::make_unique<ClientePMS>();
    EXPECT_TRUE(c->Conecta(programa.Puerto()));
    return c;
  }
  // Sends one record and waits for the answers it should bring.
  QStringList Pide(ClientePMS& c, const QString& cuerpo, int respuestas) {
    const auto antes = static_cast<int>(c.Recibidos().size());
    c.Envia(cuerpo);
    EXPECT_TRUE(c.EsperaRegistros(antes + respuestas, 10000)) << cuerpo.toStdString();
    return c.Cuerpos().mid(antes);
  }
  ProgramaIFC programa;
};

TEST_F(ProgramaReal, SesionDeUnPMS) {
  Arranca();
  auto c = Conecta();
  const QStringList enlace = Pide(*c, QStringLiteral("LS|DA240315|TI093000|"), 5);
  ASSERT_EQ(enlace.size(), 5);
  EXPECT_TRUE(enlace[0].startsWith(u"LD|IFDL|V#"));
  EXPECT_EQ(enlace[1], QStringLiteral("LR|RIKR|FLK#KCKTRNWS$2DTG#GAGDGGKOA0DATI|"));
  EXPECT_EQ(enlace[2], QStringLiteral("LR|RIKD|FLKCRNWSG#DATI|"));
  EXPECT_EQ(enlace[3], QStringLiteral("LR|RIKA|FLASCTKCWS$2G#DATI|"));
  EXPECT_TRUE(enlace[4].startsWith(u"LA|DA"));
  c->Envia(QStringLiteral("LA|DA240315|TI093001|"));  // answers the program's LA: no answer

  const QStringList kd = Pide(*c, QStringLiteral("KD|KC2|G#75|"), 1);
  ASSERT_EQ(kd.size(), 1);
  EXPECT_TRUE(kd[0].startsWith(u"KA|ASOK|CTSuccess|KC2|G#75|DA")) << kd[0].toStdString();

  EXPECT_EQ(Pide(*c, QStringLiteral("EE|"), 1), QStringList{"EE|R11|R20|TE2850|TI1|TT2|CT123456|DT1234|GEOK|"});
  EXPECT_EQ(Pide(*c, QStringLiteral("ET|"), 1), QStringList{"ET|TE2678|HU4698|BT34|"});
  EXPECT_EQ(Pide(*c, QStringLiteral("ER|"), 1), QStringList{"ER|BT56|"});
  EXPECT_EQ(Pide(*c, QStringLiteral("CE|"), 1), QStringList{"CE|CU1|ER0|"});
  EXPECT_EQ(Pide(*c, QStringLiteral("ZRHU|") + QString(16, u'|'), 1), QStringList{"ZRRE|25||||"});
  EXPECT_EQ(Pide(*c, QStringLiteral("ZRLT|") + QString(12, u'|'), 1), QStringList{"ZRRE|25|"});

  // Unknown records, junk and a 64 KiB record without ETX get nothing, and the link goes on.
  c->Envia(QStringLiteral("XX|A|"));
  c->Envia(QStringLiteral("ZRXX|1|"));
  c->EnviaBytes(QByteArray("\x01\xff junk \x03\x03"));
  c->EnviaBytes('\x02' + QByteArray(64 * 1024, 'x'));
  const QStringList siguiente = Pide(*c, QStringLiteral("KD|KC7|"), 1);
  ASSERT_EQ(siguiente.size(), 1);
  EXPECT_TRUE(siguiente[0].startsWith(u"KA|ASOK|CTSuccess|KC7|DA"));

  // The demo's in-memory encoder writes the card at once: the key request succeeds, and
  // the maker's guest-card record gets the serialised card image.
  const QStringList kr = Pide(*c, QStringLiteral("KR|RN101|KC1|K#1|GA240315|GD240318|TI140000|DT11:00|G#75|WSPC1|"), 1);
  ASSERT_EQ(kr.size(), 1);
  EXPECT_TRUE(kr[0].startsWith(u"KA|ASOK|CT0000 Key OK|KC1|WSPC1|G#75|DA")) << kr[0].toStdString();
  const QStringList zrhu = Pide(*c, QStringLiteral("ZRHU|102|20240315|1400|20240318|1100|0|0|0|11|1|1||N|0|PC1|||"), 1);
  ASSERT_EQ(zrhu.size(), 1);
  EXPECT_TRUE(zrhu[0].startsWith(u"ZRRE|0|PC1||;1,0,")) << zrhu[0].toStdString();

  // Four-letter records with wrong field counts are refused with status 25.
  EXPECT_EQ(Pide(*c, QStringLiteral("ZRLH|1|2|"), 1), QStringList{"ZRRE|25|"});

  const QStringList fin = Pide(*c, QStringLiteral("LE|DA240315|TI093100|"), 1);
  ASSERT_EQ(fin.size(), 1);
  EXPECT_TRUE(fin[0].startsWith(u"LE|DA"));
  EXPECT_TRUE(c->EsperaCierre(5000));
  EXPECT_TRUE(c->SinMarco().isEmpty());
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
}

TEST_F(ProgramaReal, DosPMSALaVezUnoQueSeVaYSalidaOrdenada) {
  Arranca();
  auto a = Conecta();
  auto b = Conecta();
  auto c = Conecta();
  a->Envia(QStringLiteral("LS|"));
  b->Envia(QStringLiteral("LA|"));  // an LA that answers no LS of the program is answered
  c->EnviaBytes("\x02KD|KC9|G#");  // and leaves in the middle of the record
  c->Cierra();
  ASSERT_TRUE(a->EsperaRegistros(5, 10000));
  ASSERT_TRUE(b->EsperaRegistros(1, 10000));
  EXPECT_TRUE(b->Cuerpos()[0].startsWith(u"LA|DA"));
  b->Envia(QStringLiteral("LS|"));
  ASSERT_TRUE(b->EsperaRegistros(6, 10000));
  EXPECT_TRUE(Pide(*a, QStringLiteral("KD|KC1|"), 1).value(0).startsWith(u"KA|ASOK|CTSuccess|KC1|"));
  EXPECT_TRUE(Pide(*b, QStringLiteral("KD|KC2|"), 1).value(0).startsWith(u"KA|ASOK|CTSuccess|KC2|"));

  // SIGTERM: LE to every connected PMS, then the end.
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
  ASSERT_TRUE(a->EsperaRegistros(7, 1000));
  ASSERT_TRUE(b->EsperaRegistros(8, 1000));
  EXPECT_TRUE(a->Cuerpos().last().startsWith(u"LE|DA"));
  EXPECT_TRUE(b->Cuerpos().last().startsWith(u"LE|DA"));
}

TEST_F(ProgramaReal, SinPuertoTerminaConError) {
  QTcpServer ocupante;
  ASSERT_TRUE(ocupante.listen(QHostAddress::Any, 0));
  ASSERT_TRUE(programa.FijaPuerto(ocupante.serverPort()));
  ASSERT_TRUE(programa.Arranca());
  EXPECT_EQ(programa.EsperaFin(), 2) << programa.Salida().toStdString();
  EXPECT_TRUE(programa.Salida().contains(u"Cannot listen")) << programa.Salida().toStdString();
}

// A lock database that does not open: start-up fails (status 27) and the program shuts
// down in order without ever listening.
TEST_F(ProgramaReal, BaseDeDatosRotaApagaSinEscuchar) {
  QFile bd(programa.Carpeta() + QStringLiteral("/hotel.mdb"));
  ASSERT_TRUE(bd.open(QIODevice::WriteOnly | QIODevice::Truncate));
  bd.write(QByteArray(4096, '\x5a'));
  bd.close();
  ASSERT_TRUE(programa.Arranca());
  EXPECT_EQ(programa.EsperaFin(), 1) << programa.Salida().toStdString();
  EXPECT_FALSE(programa.Salida().contains(u"Working in port")) << programa.Salida().toStdString();
  EXPECT_TRUE(programa.Salida().contains(u"the lock database could not be opened")) << programa.Salida().toStdString();
  ClientePMS c;
  EXPECT_FALSE(c.Conecta(programa.Puerto(), 500));
}

TEST_F(ProgramaReal, SinBaseDeDatosLoDiceYTermina) {
  const QString ruta = programa.Carpeta() + QStringLiteral("/hotel.mdb");
  ASSERT_TRUE(QFile::remove(ruta));
  ASSERT_TRUE(programa.Arranca());
  EXPECT_EQ(programa.EsperaFin(5000), 1) << programa.Salida().toStdString();
  // Without a display the box goes to the headless sink, which prints title and text.
  EXPECT_TRUE(programa.Salida().contains(QStringLiteral("[Error] Database not found: ") + ruta))
      << programa.Salida().toStdString();
  EXPECT_FALSE(programa.Salida().contains(u"Working in port"));
}

// The second copy says which copy runs already, and where, so the operator can find it.
TEST_F(ProgramaReal, NoCorreDosVeces) {
  Arranca();
  ProgramaIFC segundo;
  ASSERT_TRUE(segundo.Prepara());
  ASSERT_TRUE(segundo.Arranca());
  EXPECT_EQ(segundo.EsperaFin(), 3) << segundo.Salida().toStdString();
  EXPECT_FALSE(segundo.Salida().contains(u"Working in port"));
  const QString primero = QStringLiteral("is already running (process %1 in %2)")
                              .arg(programa.Pid())
                              .arg(QFileInfo(programa.Carpeta()).canonicalFilePath());
  EXPECT_TRUE(segundo.Salida().contains(primero)) << segundo.Salida().toStdString();
  EXPECT_EQ(programa.Termina(), 0);
}

// Under a service manager there is neither a display nor a session's runtime folder: the
// program says only that it listens.
TEST_F(ProgramaReal, SinSesionSoloDiceQueEscucha) {
  ASSERT_TRUE(programa.Arranca({}, {QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("DISPLAY"),
                                    QStringLiteral("WAYLAND_DISPLAY")}));
  ASSERT_TRUE(programa.EsperaEscuchando()) << programa.Salida().toStdString();
  EXPECT_EQ(programa.Salida().trimmed(), QStringLiteral("Working in port %1").arg(programa.Puerto()));
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
}

// --help and --version answer on standard output and end; nothing listens.
TEST_F(ProgramaReal, AyudaYVersionNoArrancan) {
  const struct {
    const char* opcion;
    const char* comienzo;
  } casos[] = {{"--help", "usage: Habitalis_IFC"}, {"-h", "usage: Habitalis_IFC"}, {"--version", "Habitalis_IFC 1."}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.opcion);
    ASSERT_TRUE(programa.Arranca({QString::fromLatin1(c.opcion)}));
    EXPECT_EQ(programa.EsperaFin(5000), 0) << programa.Salida().toStdString();
    EXPECT_TRUE(programa.Salida().startsWith(QLatin1String(c.comienzo))) << programa.Salida().toStdString();
    EXPECT_FALSE(programa.Salida().contains(u"Working in port"));
  }
}

// The demo script's help is its usage alone, and it ends there, before building anything.
TEST(ScriptDemo, AyudaEsSoloElUso) {
  QProcess demo;
  demo.start(VariableEntorno("HAB_SOURCE_DIR") + QStringLiteral("/scripts/demo"), {QStringLiteral("--help")});
  ASSERT_TRUE(demo.waitForFinished(10000));
  EXPECT_EQ(demo.exitCode(), 0);
  const QString ayuda = QString::fromLocal8Bit(demo.readAllStandardOutput());
  EXPECT_TRUE(ayuda.startsWith(u"usage: scripts/demo [--site DIR] [--port N]\n")) << ayuda.toStdString();
  EXPECT_FALSE(ayuda.contains(u'#')) << ayuda.toStdString();
  EXPECT_FALSE(ayuda.contains(u"set -")) << ayuda.toStdString();
}

// A program folder or lock database that cannot be written is refused at start, with the
// reason, instead of failing the first check-in. The tests run as root, whom permission
// bits do not stop: the place is made immutable.
TEST_F(ProgramaReal, SinEscrituraLoDiceYTermina) {
  const QString carpeta = QFileInfo(programa.Carpeta()).canonicalFilePath();
  const struct {
    const char* nombre;
    QString bloqueada;
    QString texto;
  } casos[] = {
      {"program folder", carpeta, "[Error] Program folder cannot be written: " + carpeta + " ("},
      {"lock database file", carpeta + "/hotel.mdb", "[Error] Database cannot be written: " + carpeta + "/hotel.mdb ("},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    SoloLectura bloqueo(c.bloqueada);
    if (!bloqueo.Aplicado()) GTEST_SKIP() << bloqueo.Motivo().toStdString();
    ASSERT_TRUE(programa.Arranca());
    EXPECT_EQ(programa.EsperaFin(), 1) << programa.Salida().toStdString();
    EXPECT_TRUE(programa.Salida().contains(c.texto)) << programa.Salida().toStdString();
    EXPECT_FALSE(programa.Salida().contains(u"Working in port")) << programa.Salida().toStdString();
  }
}

}  // namespace
