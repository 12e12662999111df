// End-to-end: the real Kestrel at start. Without a display it runs headless; whatever
// keeps it from doing its work (an unknown option, a settings file that is not there or
// cannot be used, a PMS port taken) is said on standard error with a non-zero status, and
// nothing is written.

#include "tests/proxy/KestrelReal.h"
#include "tests/support/EstadosPantalla.h"
#include "tests/support/PantallaAusente.h"
#include "tests/support/SoloLectura.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>

#include <algorithm>
#include <memory>
#include <optional>

#include <csignal>

namespace {

// Without a display, or with a DISPLAY inherited from a session long gone that names an X
// server that is not there, refuses the proxy, closes the connection or never answers, the
// proxy runs headless and serves the PMS.
TEST_F(KestrelReal, WithoutADisplayThatOpensItRunsHeadlessAndServesThePMS) {
  const PantallasQueNoAbren pantallas;
  ASSERT_TRUE(pantallas.Error().isEmpty()) << pantallas.Error().toStdString();
  for (const PantallaQueNoAbre& pantalla : pantallas.Filas()) {
    SCOPED_TRACE(pantalla.nombre);
    QFile::remove(kestrel.RutaLog());
    kestrel.PantallaInexistente(pantalla.display);
    Arranca();
    auto c = Conecta();
    const QStringList kd = c->Pide(QStringLiteral("KD|KC1|"), 1);
    ASSERT_EQ(kd.size(), 1);
    EXPECT_TRUE(kd[0].startsWith(u"KA|ASOK|CTSuccess|KC1|"));
    EXPECT_EQ(kestrel.Termina(), 0) << kestrel.Salida().toStdString();
  }
}

TEST_F(KestrelReal, ABadCommandLineOrSettingsFileEndsWithTheReasonAndWritesNothing) {
  kestrel.SinPantalla();
  const QString carpeta = kestrel.Carpeta();
  const QString bueno = QStringLiteral("<Kestrel>%1</Kestrel>").arg(Config(QString()));
  struct Fila {
    const char* nombre;
    QStringList argumentos;
    QString settings;  // the whole of Kestrel.xml; null: there is none
    int codigo;
    QString mensaje;
    const char* soloLectura = nullptr;  // a folder made unwritable for the run
  };
  // The log folder (DbgPath) names the setting, its value as written and the folder meant.
  // A reason ending in ": " is followed by the system's words.
  auto Diario = [&](const char* valor, const QString& motivo) {
    const QString texto = QStringLiteral("Kestrel: the settings file %1/Kestrel.xml has DbgPath path=\"%2\": ")
                              .arg(carpeta, QLatin1String(valor)) +
                          motivo.arg(carpeta);
    return texto.endsWith(u' ') ? texto : texto + QStringLiteral("; nothing started\n");
  };
  auto ConDiario = [&](const char* valor) {
    return QStringLiteral("<Kestrel><DbgPath path=\"%1\"/>%2</Kestrel>").arg(QLatin1String(valor), Config(QString()));
  };
  const Fila filas[] = {
      {"a stray word is no settings file", {QStringLiteral("help")}, bueno, 1,
       QStringLiteral("Kestrel: the settings file %1/help does not exist; nothing started (Kestrel /config writes "
                      "one of defaults in the program folder)\n")
           .arg(carpeta)},
      {"no settings file where none is named", {}, QString(), 1,
       QStringLiteral("Kestrel: the settings file %1/Kestrel.xml does not exist").arg(carpeta)},
      {"a folder named as the settings", {QStringLiteral("log")}, bueno, 1,
       QStringLiteral("Kestrel: the settings file %1/log is a folder, not a file; nothing started\n").arg(carpeta)},
      {"not XML", {}, QStringLiteral("<Kestrel>\n<NivDbg Scr=9/>\n</Kestrel>"), 1,
       QStringLiteral("Kestrel: the settings file %1/Kestrel.xml is not well-formed XML at line 2: an attribute of "
                      "the element NivDbg is not well formed: each is written once, as name=\"value\"; nothing "
                      "started\n")
           .arg(carpeta)},
      {"another root", {QStringLiteral("./Kestrel.xml")}, QStringLiteral("<Otro><PrtSrv port=\"5070\"/></Otro>"), 1,
       QStringLiteral("Kestrel: the settings file %1/Kestrel.xml has no root element Kestrel; nothing started\n")
           .arg(carpeta)},
      {"a port out of range", {}, QStringLiteral("<Kestrel><PrtGrb port=\"70000\"/>%1</Kestrel>").arg(Config(QString())), 1,
       QStringLiteral("has PrtGrb port=\"70000\", which is not a port (1-65535); nothing started")},
      {"a PMS port of 0", {}, QStringLiteral("<Kestrel><PrtSrv server=\"\" port=\"0\"/>%1</Kestrel>").arg(Config(QString())),
       1,
       QStringLiteral("Kestrel: the settings file %1/Kestrel.xml has PrtSrv port=\"0\", which is not a port (1-65535); "
                      "nothing started\n")
           .arg(carpeta)},
      {"a PMS port that is a word", {},
       QStringLiteral("<Kestrel><PrtSrv server=\"\" port=\"abc\"/>%1</Kestrel>").arg(Config(QString())), 1,
       QStringLiteral("Kestrel: the settings file %1/Kestrel.xml has PrtSrv port=\"abc\", which is not a port "
                      "(1-65535); nothing started\n")
           .arg(carpeta)},
      {"a workstation port with a word after it", {},
       QStringLiteral("<Kestrel><PrtGrb port=\"5071 x\"/>%1</Kestrel>").arg(Config(QString())), 1,
       QStringLiteral("has PrtGrb port=\"5071 x\", which is not a port (1-65535); nothing started\n")},
      {"a file log level below 0", {}, QStringLiteral("<Kestrel><NivDbg Fch=\"-1\"/>%1</Kestrel>").arg(Config(QString())),
       1,
       QStringLiteral("Kestrel: the settings file %1/Kestrel.xml has NivDbg Fch=\"-1\", which is not a log level "
                      "(0-9); nothing started\n")
           .arg(carpeta)},
      {"an unknown option", {QStringLiteral("--bogus")}, bueno, 64,
       QStringLiteral("Kestrel: unknown option --bogus\nusage: Kestrel ")},
      {"a window-system option", {QStringLiteral("-platform"), QStringLiteral("offscreen")}, bueno, 64,
       QStringLiteral("Kestrel: unknown option -platform\nusage: Kestrel ")},
      {"two settings files", {QStringLiteral("a"), QStringLiteral("b")}, bueno, 64,
       QStringLiteral("Kestrel: one settings file at most, and 2 were given: a, b\nusage: Kestrel ")},
      {"a chore with a word after it", {QStringLiteral("/config"), QStringLiteral("x")}, bueno, 64,
       QStringLiteral("Kestrel: one settings file at most, and 2 were given: /config, x\nusage: Kestrel ")},
      {"a log folder whose parent is missing too", {}, ConDiario("nada/log"), 1,
       Diario("nada/log", QStringLiteral("the folder %1/nada/log does not exist, nor does %1/nada"))},
      {"a file as the log folder", {}, ConDiario("Kestrel"), 1,
       Diario("Kestrel", QStringLiteral("%1/Kestrel is a file, not a folder"))},
      {"a log folder that cannot be written", {}, ConDiario("log"), 1,
       Diario("log", QStringLiteral("the folder %1/log cannot be written: ")), "log"},
      {"a missing log folder in one that cannot be written", {}, ConDiario("log/hoy"), 1,
       Diario("log/hoy", QStringLiteral("the folder %1/log/hoy does not exist and cannot be made: ")),
       "log"},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.nombre);
    QFile::remove(carpeta + QStringLiteral("/Kestrel.xml"));
    if (!f.settings.isNull()) {
      QFile fichero(carpeta + QStringLiteral("/Kestrel.xml"));
      ASSERT_TRUE(fichero.open(QIODevice::WriteOnly));
      fichero.write(f.settings.toUtf8());
    }
    const QByteArray antes = kestrel.Lee(QStringLiteral("Kestrel.xml"));
    const QStringList ficheros = QDir(carpeta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Root writes whatever the permission bits say: the folder is made immutable where the
    // test may, else its write bits go.
    std::optional<SoloLectura> bloqueo;
    if (f.soloLectura != nullptr) {
      bloqueo.emplace(carpeta + u'/' + QLatin1String(f.soloLectura));
      if (!bloqueo->Aplicado()) GTEST_SKIP() << bloqueo->Motivo().toStdString();
    }
    const Salida s = Ejecuta(kestrel, f.argumentos);
    EXPECT_EQ(s.codigo, f.codigo);
    EXPECT_TRUE(s.out.isEmpty()) << s.out.toStdString();
    EXPECT_TRUE(s.err.contains(f.mensaje)) << s.err.toStdString();
    // Nothing written: the settings as they were (or still none), no daily log.
    EXPECT_EQ(kestrel.Lee(QStringLiteral("Kestrel.xml")), antes);
    EXPECT_EQ(QFileInfo::exists(carpeta + QStringLiteral("/Kestrel.xml")), !f.settings.isNull());
    EXPECT_TRUE(QDir(kestrel.CarpetaLog()).isEmpty(QDir::Files));
    EXPECT_EQ(QDir(carpeta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), ficheros);
  }
  // Nobody listens on the PMS port.
  QTcpServer puerto;
  EXPECT_TRUE(puerto.listen(QHostAddress::AnyIPv4, puertoPMS));
}

// Without a display nobody can press Start: a link that only Start would begin ends the
// proxy at once, naming the setting and the value that starts the link.
TEST_F(KestrelReal, HeadlessWithoutAutostartEndsWithTheReason) {
  const QString espera = QStringLiteral("so the link waits for Start, and there is no display to press it on: the link "
                                        "would never start; <Autostart value=\"S\"/> starts it; nothing started\n");
  enum class Pantalla { Ninguna, QueNoAbre, Offscreen };  // QT_QPA_PLATFORM=offscreen
  struct Fila {
    const char* nombre;
    const char* autostart;  // the element in the settings
    Pantalla pantalla;      // what stands for the display
    QString mensaje;        // after "Kestrel: <the settings file> "
  };
  const Fila filas[] = {
      {"N", "<Autostart value=\"N\"/>", Pantalla::Ninguna, QStringLiteral("has <Autostart value=\"N\"/>, ") + espera},
      {"n on the offscreen platform", "<Autostart value=\"n\"/>", Pantalla::Offscreen,
       QStringLiteral("has <Autostart value=\"n\"/>, ") + espera},
      {"N with a DISPLAY that is not there", "<Autostart value=\"N\"/>", Pantalla::QueNoAbre,
       QStringLiteral("has <Autostart value=\"N\"/>, ") + espera},
      {"no Autostart", "", Pantalla::Ninguna, QStringLiteral("has no Autostart value, ") + espera},
      {"Y", "<Autostart value=\"Y\"/>", Pantalla::Ninguna,
       QStringLiteral("has <Autostart value=\"Y\"/>, which is no value of Autostart (S starts the link, N waits "
                      "for Start in the window); without a display the link would never start; nothing started\n")},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.nombre);
    ProgramaKestrel otro;
    ASSERT_TRUE(otro.Prepara());
    if (f.pantalla == Pantalla::Ninguna) otro.SinPantalla();
    if (f.pantalla == Pantalla::QueNoAbre) otro.PantallaInexistente(PantallaAusente());
    otro.EscribeConfig(QStringLiteral("<PrtSrv server=\"\" port=\"%1\"/><PrtGrb port=\"%2\"/><DbgPath path=\"log\"/>")
                           .arg(puertoPMS)
                           .arg(puertoGrb) +
                       QString::fromLatin1(f.autostart));
    const Salida s = Ejecuta(otro, {});
    EXPECT_EQ(s.codigo, 1);
    const QString esperado = QStringLiteral("Kestrel: %1/Kestrel.xml ").arg(otro.Carpeta()) + f.mensaje;
    EXPECT_EQ(s.err.toStdString(), esperado.toStdString());
    EXPECT_TRUE(QDir(otro.CarpetaLog()).isEmpty(QDir::Files));
  }
}

TEST_F(KestrelReal, APMSPortTakenEndsTheProxyWithTheReason) {
  QTcpServer ocupado;
  ASSERT_TRUE(ocupado.listen(QHostAddress::AnyIPv4, 0));
  puertoPMS = ocupado.serverPort();
  kestrel.EscribeConfig(Config(QString()));
  const Salida s = Ejecuta(kestrel, {});
  EXPECT_EQ(s.codigo, 2);
  EXPECT_TRUE(s.err.contains(QStringLiteral("Kestrel: cannot listen on the PMS port %1: ").arg(puertoPMS)))
      << s.err.toStdString();
  EXPECT_TRUE(s.err.contains(QStringLiteral("; the proxy ends\n"))) << s.err.toStdString();
  // The daily log was open by then: it says so too, and it was closed in order.
  const QString log = kestrel.Log();
  EXPECT_TRUE(log.contains(QStringLiteral("Server: No started"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral(" *FIN* : "))) << log.toStdString();
}

TEST_F(KestrelReal, TheSettingsChoresSayWhereTheyWroteAndLeaveAnUnusableFileAlone) {
  const QString ruta = kestrel.Carpeta() + QStringLiteral("/Kestrel.xml");
  Salida s = Ejecuta(kestrel, {QStringLiteral("/config")});
  EXPECT_EQ(s.codigo, 0);
  EXPECT_EQ(s.err, QStringLiteral("Kestrel: default settings written to %1\n").arg(ruta));
  s = Ejecuta(kestrel, {QStringLiteral("/KESTREL")});
  EXPECT_EQ(s.codigo, 0);
  EXPECT_EQ(s.err, QStringLiteral("Kestrel: FTP values scrambled in %1\n").arg(ruta));

  // A settings file cut short is not replaced by the defaults.
  const QByteArray roto = "<Kestrel><PrtSrv server=\"pms\" port=\"6000\"/><kclist><kc kc=\"1\" ws=\"pc1\"/>";
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(roto);
  f.close();
  s = Ejecuta(kestrel, {QStringLiteral("/kestrel")});
  EXPECT_EQ(s.codigo, 1);
  EXPECT_EQ(s.err, QStringLiteral("Kestrel: %1 is not well-formed XML at line 1: the element of line 1 is not closed "
                                   "by the end of the file; nothing changed\n")
                        .arg(ruta));
  EXPECT_EQ(kestrel.Lee(QStringLiteral("Kestrel.xml")), roto);
}

// Every platform a person may name, in every display state: the proxy serves the PMS within
// 10 seconds (never Qt's abort, never a wait without end on a display that does not answer),
// and where the platform named cannot start it runs headless and says why in one line.
TEST(KestrelPlataformas, OnEveryPlatformInEveryDisplayStateItListensWithin10Seconds) {
  SALTA_SIN_XVFB();
  const EstadosPantalla estados;
  ASSERT_TRUE(estados.Error().isEmpty()) << estados.Error().toStdString();
  // A proxy of its own per platform, on ports of its own, so that those of one state run at once.
  std::vector<std::unique_ptr<ProgramaKestrel>> proxies;
  for (size_t i = 0; i < std::size(kFilasPlataforma); ++i) {
    proxies.push_back(std::make_unique<ProgramaKestrel>());
    ASSERT_TRUE(proxies.back()->Prepara()) << proxies.back()->Error().toStdString();
    proxies.back()->EscribeConfig(QStringLiteral("<PrtSrv server=\"\" port=\"%1\"/><PrtGrb port=\"%2\"/>"
                                                 "<DbgPath path=\"log\"/><Autostart value=\"S\"/>")
                                      .arg(PuertoLibre())
                                      .arg(PuertoLibreEn({kA, kB})));
  }
  for (const auto& estado : kEstadosPantalla) {
    QElapsedTimer reloj;
    reloj.start();
    for (size_t i = 0; i < proxies.size(); ++i) {
      QFile::remove(proxies[i]->RutaLog());
      proxies[i]->FijaEntorno(estados.Entorno(estado.estado, QString::fromLatin1(kFilasPlataforma[i].plataforma)));
      ASSERT_TRUE(proxies[i]->Arranca());
    }
    for (size_t i = 0; i < proxies.size(); ++i) {
      const FilaPlataforma& fila = kFilasPlataforma[i];
      SCOPED_TRACE(std::string(fila.nombre) + ", " + estado.nombre);
      ProgramaKestrel& kestrel = *proxies[i];
      // 10 seconds, and some for a machine loaded with the other proxies.
      EXPECT_TRUE(kestrel.EsperaEnLog(QStringLiteral("Server: Started"),
                                      static_cast<int>(std::max<qint64>(1, 15000 - reloj.elapsed()))))
          << kestrel.Salida().toStdString() << kestrel.Log().toStdString();
      const QString salida = kestrel.Salida();
      if (const QString linea = estados.Linea(fila, estado.estado); !linea.isEmpty()) {
        EXPECT_TRUE(salida.contains(QStringLiteral("Kestrel: ") + linea)) << salida.toStdString();
        EXPECT_TRUE(salida.contains(QStringLiteral("); it runs headless\n"))) << salida.toStdString();
      } else {
        EXPECT_FALSE(salida.contains(QStringLiteral("names no platform"))) << salida.toStdString();
      }
    }
    // All asked to end at once, then each waited for.
    for (const auto& kestrel : proxies) {
      if (kestrel->Pid() > 0) ::kill(static_cast<pid_t>(kestrel->Pid()), SIGTERM);
    }
    for (const auto& kestrel : proxies) EXPECT_EQ(kestrel->Termina(), 0) << kestrel->Salida().toStdString();
  }
}

}  // namespace
