#include "tools/testclient/RegistrosPrueba.h"
#include "tools/testclient/ui/Form1.h"

#include "platform/Espera.h"
#include "shared/Reloj.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/EstadosPantalla.h"
#include "tests/support/PantallaAusente.h"
#include "tests/support/ProgramaIFC.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The window on the offscreen platform, driven through its named controls.
class Ventana : public ::testing::Test {
 protected:
  void TearDown() override { RestauraReloj(); }

  void Pulsa(const char* boton) {
    auto* b = form.findChild<QPushButton*>(QString::fromLatin1(boton));
    ASSERT_NE(b, nullptr) << boton;
    b->click();
  }
  void Escribe(const char* control, const QString& texto) {
    if (auto* l = form.findChild<QLineEdit*>(QString::fromLatin1(control))) {
      l->setText(texto);
    } else if (auto* t = form.findChild<QPlainTextEdit*>(QString::fromLatin1(control))) {
      t->setPlainText(texto);
    } else {
      ADD_FAILURE() << "no control " << control;
    }
  }
  void Marca(const char* control, bool valor) {
    if (auto* c = form.findChild<QCheckBox*>(QString::fromLatin1(control))) c->setChecked(valor);
    if (auto* r = form.findChild<QRadioButton*>(QString::fromLatin1(control))) r->setChecked(valor);
  }
  QStringList LineasLog() {
    QStringList l = form.Nucleo().txtLog().split(QStringLiteral("\r\n"));
    l.removeLast();  // after the last line end
    return l;
  }
  // Waits until the log holds a line that starts with the text (after the time).
  bool EsperaLinea(const QString& inicio, int ms = 10000) {
    return EsperaHasta(
        [&] {
          for (const QString& l : LineasLog()) {
            if (l.mid(9).startsWith(inicio)) return true;
          }
          return false;
        },
        ms);
  }

  Form1 form;
};

// A PMS-side peer on loopback that the client connects to; keeps every byte it gets.
class Par {
 public:
  Par() {
    EXPECT_TRUE(servidor_.listen(QHostAddress::LocalHost));
    QObject::connect(&servidor_, &QTcpServer::newConnection, [this] {
      socket_ = servidor_.nextPendingConnection();
      QObject::connect(socket_, &QTcpSocket::readyRead, [this] { recibido += socket_->readAll(); });
    });
  }
  quint16 Puerto() const { return servidor_.serverPort(); }
  bool EsperaConexion() {
    return EsperaHasta([this] { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }, 5000);
  }
  void Envia(const QByteArray& bytes) {
    socket_->write(bytes);
    socket_->flush();
  }
  QByteArray recibido;

 private:
  QTcpServer servidor_;
  QTcpSocket* socket_ = nullptr;
};

QByteArray Marco(const QByteArray& cuerpo) { return '\x02' + cuerpo + '\x03'; }

TEST_F(Ventana, EachButtonLogsItsExactRecordEvenWithoutAConnection) {
  // The last second of a year: tomorrow's fields roll over to the next month and year.
  FijaRelojEn(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)));
  Escribe("txtTarjetas_0", QStringLiteral("PC-A"));
  Escribe("txtTarjetas_1", QStringLiteral("PC-B"));
  Escribe("txtTarjetas_2", QStringLiteral("PC-C"));
  Escribe("txtTrama", QStringLiteral("free|text"));
  const QString pista = QString::fromLatin1(kPistaPrueba);
  const struct {
    const char* boton;
    QString registro;
  } filas[] = {
      {"Command1", QStringLiteral("\x02LS|DA231231|TI235959|\x03")},
      {"Command2", QStringLiteral("\x02LA|DA231231|TI235959|\x03")},
      {"Command3", QStringLiteral("\x02LE|DA231231|TI235959|\x03")},
      {"btCardFid_0",
       QStringLiteral("\x02KR|KC1|KTD|RN0101|WSPC-A|DT11:00|G#75|GA231231|GD240101|KO0000|DA231231|TI235959|\x03")},
      {"btCardFid_1",
       QStringLiteral("\x02KR|KC1|KTD|RN0101|WSPC-B|DT11:00|G#75|GA231231|GD240101|KO0000|DA231231|TI235959|\x03")},
      {"Command14", QStringLiteral("\x02KD|WSPC-A|KC3|RN2781|G#12345|\x03")},
      {"Command11", QStringLiteral("\x02ZRLH|1||||||READ|\x03")},
      {"Command12", QStringLiteral("\x02ZRLT|1||||||||||READ|\x03")},
      {"Command7_0",
       QStringLiteral("\x02ZRHU|101|20231231|1200|20240101|1200|||0|000000000|1|0|") + pista +
           QStringLiteral("|N|1|PC-A|\x03")},
      {"Command7_2",
       QStringLiteral("\x02ZRHU|101|20231231|1200|20240101|1200|||0|000000000|1|0|") + pista +
           QStringLiteral("|N|1|PC-C|\x03")},
      {"Command8", QStringLiteral("\x02ZRH3|1111|20231231|1200|20240101|1200|D|1112|1114|0|000000000|\x03")},
      {"Command9", QStringLiteral("\x02ZRL3|") + QString::fromLatin1(kTextoZRL3) + QStringLiteral("|\x03")},
      {"Command10", QStringLiteral("free|text")},
  };
  for (const auto& f : filas) {
    SCOPED_TRACE(f.boton);
    Pulsa("Command6");  // Clean
    Pulsa(f.boton);
    EXPECT_EQ(form.Nucleo().txtLog(), QStringLiteral("23:59:59 --> ") + f.registro + QStringLiteral("\r\n"));
  }
  EXPECT_EQ(pista.size(), 18);
  EXPECT_EQ(QString::fromLatin1(kTextoZRL3).size(), 44);
  // The guest-card record carries 15 fields after its type.
  EXPECT_EQ(RegistroZRHU(QStringLiteral("PC"), Ahora()).count(u'|'), 16);
}

TEST_F(Ventana, LoadPutsTheOwnAddressInEveryHostBox) {
  const QString ip = Trialdesk::IPLocal();
  EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("txtHost"))->text(), ip);
  EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("txtPort"))->text(), QStringLiteral("1028"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("txtTarjetas_%1").arg(i))->text(), ip);
  EXPECT_TRUE(form.findChild<QRadioButton*>(QStringLiteral("Option1"))->isChecked());
  EXPECT_TRUE(form.Nucleo().txtLog().isEmpty());
}

TEST_F(Ventana, ClientSendsTheBurstAndAnswersOnlyTheLinkAlivesItDidNotAskFor) {
  Par par;
  Escribe("txtHost", QStringLiteral("127.0.0.1"));
  Escribe("txtPort", QString::number(par.Puerto()));
  Pulsa("Command4");
  ASSERT_TRUE(par.EsperaConexion());
  ASSERT_TRUE(EsperaHasta([&] { return form.Nucleo().EstadoTrab() == Trialdesk::Conectado; }, 5000));
  EXPECT_TRUE(EsperaHasta([&] { return form.Nucleo().Label1() == QStringLiteral("sokTrab=Connected  sokPrin=Closed "); }, 2000))
      << form.Nucleo().Label1().toStdString();

  Pulsa("Command13");
  QByteArray rafaga;
  for (const QString& t : CargaTramas()) {
    if (!t.isEmpty()) rafaga += Marco(t.toLatin1());
  }
  ASSERT_TRUE(EsperaHasta([&] { return par.recibido.size() >= rafaga.size(); }, 5000));
  EXPECT_EQ(par.recibido, rafaga);
  EXPECT_EQ(rafaga.count('\x02'), 24);
  EXPECT_TRUE(rafaga.contains("ZRHU|101|20160322|1633|20160401|1633|0|0|0|111111111|1|0||N|0|localhost|"));
  const QStringList lineas = LineasLog();
  ASSERT_EQ(lineas.size(), 25);
  EXPECT_EQ(lineas.last().mid(9), QStringLiteral("--> >>> End Of Process <<<"));
  par.recibido.clear();

  // An LA the peer sends by itself, box not ticked: logged, not answered.
  Pulsa("Command6");
  par.Envia(Marco("LA|DA240101|TI000000|"));
  ASSERT_TRUE(EsperaLinea(QStringLiteral("<-- \x02LA|")));
  EsperaConEventos(300);
  EXPECT_TRUE(par.recibido.isEmpty());

  // Ticked: answered with an LA.
  Marca("Check1", true);
  par.Envia(Marco("LA|DA240101|TI000001|"));
  ASSERT_TRUE(EsperaHasta([&] { return par.recibido.startsWith("\x02LA|DA"); }, 5000));
  par.recibido.clear();

  // The peer's answer to our own Link Alive: logged, not answered.
  Pulsa("Command2");
  ASSERT_TRUE(EsperaHasta([&] { return par.recibido.startsWith("\x02LA|DA"); }, 5000));
  par.recibido.clear();
  Pulsa("Command6");
  par.Envia(Marco("LA|DA240101|TI000002|"));
  ASSERT_TRUE(EsperaLinea(QStringLiteral("<-- \x02LA|")));
  EsperaConEventos(300);
  EXPECT_TRUE(par.recibido.isEmpty());

  // Several records in one block: one log line, looked at once.
  Pulsa("Command6");
  par.Envia(Marco("LD|IFDL|") + Marco("LA|DA240101|TI000003|") + Marco("LA|DA240101|TI000004|"));
  ASSERT_TRUE(EsperaHasta([&] { return par.recibido.count('\x02') >= 1; }, 5000));
  EsperaConEventos(300);
  EXPECT_EQ(par.recibido.count('\x02'), 1);
  const QStringList recibidas = LineasLog().filter(QStringLiteral("<-- "));
  ASSERT_EQ(recibidas.size(), 1);
  EXPECT_EQ(recibidas[0].mid(9),
            QStringLiteral("<-- \x02LD|IFDL|\x03\x02LA|DA240101|TI000003|\x03\x02LA|DA240101|TI000004|\x03"));

  Pulsa("Command5");
  EXPECT_EQ(form.Nucleo().EstadoTrab(), Trialdesk::Cerrado);
}

TEST_F(Ventana, ServerTakesOnePeerAndStopsListening) {
  const quint16 puerto = PuertoLibre();
  Marca("Option2", true);
  Escribe("txtPort", QString::number(puerto));
  Pulsa("Command4");
  ASSERT_EQ(form.Nucleo().EstadoPrin(), Trialdesk::Escuchando);
  ClientePMS pms;
  ASSERT_TRUE(pms.Conecta(puerto));
  ASSERT_TRUE(EsperaHasta([&] { return form.Nucleo().EstadoTrab() == Trialdesk::Conectado; }, 5000));
  EXPECT_EQ(form.Nucleo().EstadoPrin(), Trialdesk::Cerrado);
  ClientePMS segundo;
  EXPECT_FALSE(segundo.Conecta(puerto, 1000));

  Pulsa("Command1");
  ASSERT_TRUE(pms.EsperaRegistros(1));
  EXPECT_TRUE(pms.Cuerpos()[0].startsWith(QStringLiteral("LS|DA")));
  pms.Envia(QStringLiteral("LA|DA240101|TI000000|"));
  EXPECT_TRUE(EsperaLinea(QStringLiteral("<-- \x02LA|DA240101|TI000000|\x03")));
}

TEST_F(Ventana, ConnectionRefusedShowsTheErrorAndRecordsAreStillLogged) {
  Escribe("txtHost", QStringLiteral("127.0.0.1"));
  Escribe("txtPort", QString::number(PuertoLibre()));
  Pulsa("Command4");
  ASSERT_TRUE(EsperaHasta([&] { return form.Nucleo().EstadoTrab() == Trialdesk::ConError; }, 5000));
  EXPECT_TRUE(EsperaHasta([&] { return form.Nucleo().Label1().startsWith(QStringLiteral("sokTrab=Error ")); }, 2000));
  EXPECT_FALSE(form.Nucleo().Label3().isEmpty());
  Pulsa("Command14");
  EXPECT_EQ(LineasLog().size(), 1);
}

// The real interface program on a demo site.
TEST_F(Ventana, TalksToTheInterfaceProgram) {
  ProgramaIFC programa;
  if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  ASSERT_TRUE(programa.Arranca());
  ASSERT_TRUE(programa.EsperaEscuchando()) << programa.Salida().toStdString();

  Escribe("txtHost", QStringLiteral("127.0.0.1"));
  Escribe("txtPort", QString::number(programa.Puerto()));
  Marca("Check1", true);
  Pulsa("Command4");
  ASSERT_TRUE(EsperaHasta([&] { return form.Nucleo().EstadoTrab() == Trialdesk::Conectado; }, 5000));

  // Our own Link Alive is answered with an LA, which is logged and not answered again.
  Pulsa("Command2");
  ASSERT_TRUE(EsperaLinea(QStringLiteral("<-- \x02LA|DA")));
  EsperaConEventos(300);
  EXPECT_EQ(LineasLog().filter(QStringLiteral("--> \x02LA|")).size(), 1);

  Pulsa("Command14");
  ASSERT_TRUE(EsperaLinea(QStringLiteral("<-- \x02KA|ASOK|CTSuccess|KC3|")));
  Pulsa("btCardFid_0");
  ASSERT_TRUE(EsperaLinea(QStringLiteral("<-- \x02KA|"), 20000));
  EXPECT_EQ(programa.Termina(), 0);
}

// --help and --version answer on standard output and end with status 0, without opening
// the window (which would keep the program running); a word it does not know gives the
// usage on standard error and status 64, also without a window. Qt's own options pass.
TEST(ProgramaTrialdesk, HelpVersionAndUnknownArgumentsOpenNoWindow) {
  const struct {
    QStringList argumentos;
    int codigo;
    const char* salida;   // the start of standard output
    const char* errores;  // the start of standard error
  } casos[] = {
      {{QStringLiteral("--help")}, 0, "usage: Trialdesk", ""},
      {{QStringLiteral("-h")}, 0, "usage: Trialdesk", ""},
      {{QStringLiteral("--version")}, 0, "Trialdesk 1.", ""},
      {{QStringLiteral("help")}, 64, "", "Trialdesk: unknown argument 'help'\nusage: Trialdesk"},
      {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("5071")}, 64, "",
       "Trialdesk: unknown argument '5071'\nusage: Trialdesk"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.argumentos.join(u' ').toStdString());
    QProcess p;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Without a session's runtime folder, Qt would make one in TMPDIR.
    QTemporaryDir temporal;
    entorno.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    entorno.insert(QStringLiteral("TMPDIR"), temporal.path());
    p.setProcessEnvironment(entorno);
    p.start(QStringLiteral(HAB_PROGRAMA_TRIALDESK), c.argumentos);
    ASSERT_TRUE(p.waitForFinished(10000)) << "the program is still running";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.codigo);
    const QString salida = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString errores = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_TRUE(*c.salida ? salida.startsWith(QLatin1String(c.salida)) : salida.isEmpty()) << salida.toStdString();
    EXPECT_TRUE(*c.errores ? errores.startsWith(QLatin1String(c.errores)) : errores.isEmpty()) << errores.toStdString();
    // Nothing made on its way either (Qt's runtime folder).
    EXPECT_TRUE(QDir(temporal.path()).isEmpty()) << "something was made in TMPDIR";
  }
}

// The window needs a display. Without one that opens (none named, or a DISPLAY naming an X
// server that is not there, refuses the program, closes the connection or never answers)
// the program still checks its arguments first, then says why it cannot open the window and
// ends with status 1, instead of the window runtime's abort.
TEST(ProgramaTrialdesk, WithoutADisplayItSaysSoAfterCheckingItsArguments) {
  const PantallasQueNoAbren pantallas;
  ASSERT_TRUE(pantallas.Error().isEmpty()) << pantallas.Error().toStdString();
  struct Caso {
    std::string nombre;
    const PantallaQueNoAbre& pantalla;
    QStringList argumentos;
    int codigo;
    QString errores;  // the whole of standard error, or its start with a usage
  };
  std::vector<Caso> casos;
  for (const PantallaQueNoAbre& p : pantallas.Filas())
    casos.push_back({p.nombre, p, {}, 1, QStringLiteral("Trialdesk: no display to open its window on: %1\n").arg(p.motivo)});
  casos.push_back({"a word it does not know comes first", pantallas.Filas().front(), {QStringLiteral("help")}, 64,
                   QStringLiteral("Trialdesk: unknown argument 'help'\nusage: Trialdesk")});
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    QProcess p;
    QProcessEnvironment entorno = c.pantalla.Entorno();
    // A runtime folder of the test's own, so that Qt has nothing to say of its own.
    QTemporaryDir ejecucion;
    entorno.insert(QStringLiteral("XDG_RUNTIME_DIR"), ejecucion.path());
    p.setProcessEnvironment(entorno);
    p.start(QStringLiteral(HAB_PROGRAMA_TRIALDESK), c.argumentos);
    ASSERT_TRUE(p.waitForFinished(20000)) << "the program is still running";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.codigo);
    const QString errores = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_TRUE(c.codigo == 1 ? errores == c.errores : errores.startsWith(c.errores)) << errores.toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
  }
}

// What the window does on a platform in a display state: it opens on the X display, it opens
// offscreen (where the platform named is the offscreen one), or the program says it has no
// display and ends with status 1.
enum class Apertura { EnX, Offscreen, SinPantalla };
Apertura VentanaEsperada(const FilaPlataforma& fila, EstadoPantalla estado) {
  const std::string p = fila.plataforma;
  if (p == "offscreen" || p == "wayland-egl;offscreen" || (p == "xcb;offscreen" && estado != EstadoPantalla::Funciona))
    return Apertura::Offscreen;
  // A plugin that creates no platform leaves Qt on the offscreen one: no window to see.
  if (estado == EstadoPantalla::Funciona && fila.arranca[4] && p != "wayland-vacia") return Apertura::EnX;
  return Apertura::SinPantalla;
}

// The windows called Trialdesk on the X display of that environment, as xwininfo lists them.
int VentanasEnX(const QProcessEnvironment& entorno) {
  QProcess xwininfo;
  xwininfo.setProcessEnvironment(entorno);
  xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
  if (!xwininfo.waitForFinished(5000)) return -1;
  return QString::fromLocal8Bit(xwininfo.readAllStandardOutput()).count(QStringLiteral("\"Trialdesk\""));
}

// Every platform a person may name, in every display state: within 10 seconds the window
// opens, or the program says why it has no display and ends with status 1 (never Qt's abort,
// never a wait without end on a display that does not answer).
TEST(ProgramaTrialdesk, OnEveryPlatformInEveryDisplayStateTheWindowOpensOrItSaysWhy) {
  SALTA_SIN_XVFB();
  const EstadosPantalla estados;
  ASSERT_TRUE(estados.Error().isEmpty()) << estados.Error().toStdString();
  for (const auto& estado : kEstadosPantalla) {
    std::vector<std::unique_ptr<QProcess>> programas;
    int enX = 0;
    QElapsedTimer reloj;
    reloj.start();
    for (const FilaPlataforma& fila : kFilasPlataforma) {
      auto p = std::make_unique<QProcess>();
      p->setProcessEnvironment(estados.Entorno(estado.estado, QString::fromLatin1(fila.plataforma)));
      p->start(QStringLiteral(HAB_PROGRAMA_TRIALDESK), {});
      ASSERT_TRUE(p->waitForStarted(5000));
      programas.push_back(std::move(p));
      if (VentanaEsperada(fila, estado.estado) == Apertura::EnX) ++enX;
    }
    // 10 seconds, and some for a machine loaded with the other copies.
    const auto quedan = [&] { return static_cast<int>(std::max<qint64>(1, 15000 - reloj.elapsed())); };
    if (enX > 0) {
      const QProcessEnvironment x = estados.Entorno(EstadoPantalla::Funciona, {});
      EXPECT_TRUE(EsperaHasta([&] { return VentanasEnX(x) >= enX; }, quedan())) << VentanasEnX(x) << " windows";
    }
    for (size_t i = 0; i < programas.size(); ++i) {
      const FilaPlataforma& fila = kFilasPlataforma[i];
      SCOPED_TRACE(std::string(fila.nombre) + ", " + estado.nombre);
      QProcess& p = *programas[i];
      if (VentanaEsperada(fila, estado.estado) == Apertura::SinPantalla) {
        ASSERT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(quedan())) << "the program is still running";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        const QString errores = QString::fromLocal8Bit(p.readAllStandardError());
        const QString linea = estados.Linea(fila, estado.estado);
        EXPECT_TRUE(errores.contains(QStringLiteral("Trialdesk: no display to open its window on: ") + linea))
            << errores.toStdString();
      } else {
        // The others, done meanwhile, took longer than this one needs to have its window.
        EXPECT_EQ(p.state(), QProcess::Running) << QString::fromLocal8Bit(p.readAllStandardError()).toStdString();
        p.kill();
        p.waitForFinished(5000);
      }
    }
  }
}

}  // namespace
