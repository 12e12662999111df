#include "tools/watchdog/Vigilante.h"

#include "platform/Espera.h"
#include "platform/Procesos.h"
#include "tests/support/EstadosPantalla.h"
#include "tests/support/PantallaAusente.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <memory>
#include <map>
#include <set>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// What a stand-in program wrote when it started.
struct Arranque {
  QString programa;  // the file name it ran as
  qint64 pid = 0;
  QString ejecutable;
  QString carpetaTrabajo;
  QStringList argumentos;
  QDateTime momento;
};

// A watchdog folder with stand-ins copied under the watched names. The names carry a
// suffix of this test process, so that programs of other test runs or of a site on the
// machine never count as running here, and every process started is ended by its id.
class SitioVigilado {
 public:
  SitioVigilado() : sufijo_(QStringLiteral("_%1_%2").arg(getpid()).arg(++contador_)) {
    qputenv("HAB_VIGILANCIA_SALIDA", salida_.path().toLocal8Bit());
    for (EntradaVigilancia e : ListaVigilanciaSitio()) {
      e.fichero += sufijo_;
      e.procesoProbado += sufijo_;
      lista.append(e);
    }
    carpetaAnterior_ = QDir::currentPath();
  }
  ~SitioVigilado() {
    for (const qint64 pid : pidsPropios_) kill(static_cast<pid_t>(pid), SIGKILL);
    for (const Arranque& a : Arranques()) kill(static_cast<pid_t>(a.pid), SIGKILL);
    for (QProcess* p : otros_) {
      p->kill();
      p->waitForFinished(5000);
      delete p;
    }
    QDir::setCurrent(carpetaAnterior_);
  }
  Q_DISABLE_COPY_MOVE(SitioVigilado)

  QString Carpeta() const { return carpeta_.path(); }
  QString Nombre(const QString& base) const { return base + sufijo_; }

  // Copies the stand-in into a folder (the watchdog's by default) under a watched name;
  // with duraMs it ends by itself after that time.
  QString Copia(const QString& nombre, int duraMs = -1, const QString& carpeta = QString()) const {
    const QString ruta = QDir(carpeta.isEmpty() ? Carpeta() : carpeta).filePath(nombre);
    EXPECT_TRUE(QFile::copy(QStringLiteral(HAB_AYUDANTE_VIGILANCIA), ruta));
    if (duraMs >= 0) {
      QFile f(ruta + QStringLiteral(".dura"));
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray::number(duraMs));
    }
    return ruta;
  }

  // Runs a program of that name from another folder, as if some other copy ran it.
  qint64 EjecutaFuera(const QString& nombre) {
    auto* p = new QProcess;
    otros_.append(p);
    p->start(Copia(nombre, -1, otra_.path()), {});
    EXPECT_TRUE(p->waitForStarted(5000));
    pidsPropios_.insert(p->processId());
    EXPECT_TRUE(EsperaHasta([&] { return ProcesoActivo(nombre); }, 5000));
    return p->processId();
  }

  std::vector<Arranque> Arranques() const {
    std::vector<Arranque> r;
    for (const QFileInfo& f : QDir(salida_.path()).entryInfoList(QDir::Files)) {
      QFile fichero(f.filePath());
      if (!fichero.open(QIODevice::ReadOnly)) continue;
      QStringList lineas = QString::fromLocal8Bit(fichero.readAll()).split(u'\n');
      if (lineas.size() < 2) continue;
      lineas.removeLast();  // after the last line end
      Arranque a;
      a.programa = f.completeBaseName();
      a.pid = f.suffix().toLongLong();
      a.ejecutable = lineas.takeFirst();
      a.carpetaTrabajo = lineas.takeFirst();
      a.argumentos = lineas;
      a.momento = f.lastModified();
      r.push_back(a);
    }
    std::sort(r.begin(), r.end(), [](const Arranque& a, const Arranque& b) { return a.momento < b.momento; });
    return r;
  }
  std::vector<Arranque> ArranquesDe(const QString& base) const {
    std::vector<Arranque> r;
    for (const Arranque& a : Arranques()) {
      if (a.programa.compare(Nombre(base), Qt::CaseInsensitive) == 0) r.push_back(a);
    }
    return r;
  }
  bool EsperaArranques(const QString& base, size_t n, int ms = 5000) const {
    return EsperaHasta([&] { return ArranquesDe(base).size() >= n; }, ms);
  }

  Vigilante::Opciones Opciones(int periodoMs = 60000) const {
    Vigilante::Opciones op;
    op.carpeta = Carpeta();
    op.nombrePropio = Nombre(QStringLiteral("Habitalis_TCPIP_UP"));
    op.lista = lista;
    op.periodoMs = periodoMs;
    op.duerme = [](int) {};
    op.salir = [](int) {};
    return op;
  }

  QList<EntradaVigilancia> lista;

 private:
  static inline int contador_ = 0;
  QString sufijo_;
  QTemporaryDir carpeta_;
  QTemporaryDir otra_;
  QTemporaryDir salida_;
  QString carpetaAnterior_;
  std::set<qint64> pidsPropios_;
  QList<QProcess*> otros_;
};

const QString kServer = QStringLiteral("Habitalis_TCPIP_server");
const QString kTcpip = QStringLiteral("Habitalis_TCPIP");
const QString kRevalidador = QStringLiteral("Habitalis_Revalidador");
const QString kKestrel = QStringLiteral("Kestrel");
const QString kIfc = QStringLiteral("Habitalis_IFC");
const QString kBoothrun = QStringLiteral("boothrun");
const QString kRoomdesk = QStringLiteral("roomdesk");

TEST(Vigilante, MarkerFilesChooseTheStartDelay) {
  const struct {
    const char* caso;
    std::vector<const char*> marcas;
    int retraso;
  } filas[] = {
      {"no marker", {}, 0},
      {"wait30", {"wait30.txt"}, 30000},
      {"wait60", {"wait60.txt"}, 60000},
      {"both: the shorter wins", {"wait30.txt", "wait60.txt"}, 30000},
      {"other files do not count", {"wait90.txt", "iconosdllup.txt"}, 0},
  };
  for (const auto& f : filas) {
    SCOPED_TRACE(f.caso);
    QTemporaryDir dir;
    for (const char* m : f.marcas) QFile(dir.filePath(QString::fromLatin1(m))).open(QIODevice::WriteOnly);
    EXPECT_EQ(RetrasoInicial(dir.path()), f.retraso);
  }
}

TEST(Vigilante, StartsEachMissingProgramInOrderWithItsArgumentsAndFolder) {
  SitioVigilado sitio;
  // The first program is waited for; it ends at once here, so the cycle goes on at once.
  sitio.Copia(sitio.Nombre(kServer), 0);
  sitio.Copia(sitio.Nombre(kTcpip));
  // Already running, from another folder: counts as running.
  const qint64 fuera = sitio.EjecutaFuera(sitio.Nombre(kTcpip));
  // Habitalis_Revalidador is missing from the folder: skipped.
  // A name in another letter case on disk is the watched file, and is started as it is named.
  sitio.Copia(sitio.Nombre(kKestrel).toUpper());
  sitio.Copia(sitio.Nombre(kIfc));
  sitio.Copia(sitio.Nombre(kBoothrun), 0);

  Vigilante v(sitio.Opciones());
  EXPECT_TRUE(v.CicloVigilancia());
  for (const QString& p : {kServer, kKestrel, kIfc, kBoothrun}) EXPECT_TRUE(sitio.EsperaArranques(p, 1)) << p.toStdString();

  const std::map<QString, QStringList> argumentos{{kServer, {}},
                                                  {kKestrel, {QStringLiteral("./Kestrel.xml")}},
                                                  {kIfc, {}},
                                                  {kBoothrun, {}}};
  for (const auto& [base, args] : argumentos) {
    SCOPED_TRACE(base.toStdString());
    const auto a = sitio.ArranquesDe(base);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(QFileInfo(a[0].ejecutable).absolutePath(), QFileInfo(sitio.Carpeta()).canonicalFilePath());
    EXPECT_EQ(a[0].carpetaTrabajo, QFileInfo(sitio.Carpeta()).canonicalFilePath());
    EXPECT_EQ(a[0].argumentos, args);
  }
  EXPECT_EQ(QFileInfo(sitio.ArranquesDe(kKestrel)[0].ejecutable).fileName(), sitio.Nombre(kKestrel).toUpper());
  // The program running elsewhere was left alone and none was started for it here.
  const auto tcpip = sitio.ArranquesDe(kTcpip);
  ASSERT_EQ(tcpip.size(), 1u);
  EXPECT_EQ(tcpip[0].pid, fuera);
  EXPECT_TRUE(sitio.ArranquesDe(kRevalidador).empty());
  // The first program had started, and ended, before the others were started.
  const QDateTime primero = sitio.ArranquesDe(kServer)[0].momento;
  for (const QString& p : {kKestrel, kIfc, kBoothrun}) EXPECT_LE(primero, sitio.ArranquesDe(p)[0].momento);

  // Running programs are not started again by the next cycle.
  EXPECT_TRUE(v.CicloVigilancia());
  EsperaConEventos(300);
  EXPECT_EQ(sitio.ArranquesDe(kIfc).size(), 1u);
  EXPECT_EQ(sitio.ArranquesDe(kKestrel).size(), 1u);
}

TEST(Vigilante, BoothrunRunsOnlyWhileRoomdeskDoesNot) {
  SitioVigilado sitio;
  sitio.Copia(sitio.Nombre(kBoothrun), 0);
  const qint64 roomdesk = sitio.EjecutaFuera(sitio.Nombre(kRoomdesk));
  Vigilante v(sitio.Opciones());
  v.CicloVigilancia();
  EsperaConEventos(300);
  EXPECT_TRUE(sitio.ArranquesDe(kBoothrun).empty());

  kill(static_cast<pid_t>(roomdesk), SIGKILL);
  ASSERT_TRUE(EsperaHasta([&] { return !ProcesoActivo(sitio.Nombre(kRoomdesk)); }, 5000));
  // Every cycle runs it again while roomdesk is not running.
  v.CicloVigilancia();
  ASSERT_TRUE(sitio.EsperaArranques(kBoothrun, 1));
  v.CicloVigilancia();
  EXPECT_TRUE(sitio.EsperaArranques(kBoothrun, 2));
}

TEST(Vigilante, RestartsAKilledProgramAtTheNextTick) {
  SitioVigilado sitio;
  sitio.Copia(sitio.Nombre(kIfc));
  Vigilante v(sitio.Opciones(200));
  v.Carga();
  ASSERT_TRUE(sitio.EsperaArranques(kIfc, 1));
  const qint64 primero = sitio.ArranquesDe(kIfc)[0].pid;
  kill(static_cast<pid_t>(primero), SIGKILL);
  // No cycle is called here: the period's timer brings the program back.
  ASSERT_TRUE(sitio.EsperaArranques(kIfc, 2));
  const auto a = sitio.ArranquesDe(kIfc);
  EXPECT_NE(a.back().pid, primero);
}

TEST(Vigilante, StartDelaySleepsBeforeTheFirstCycle) {
  SitioVigilado sitio;
  sitio.Copia(sitio.Nombre(kIfc));
  QFile(QDir(sitio.Carpeta()).filePath(QStringLiteral("wait60.txt"))).open(QIODevice::WriteOnly);
  Vigilante::Opciones op = sitio.Opciones();
  std::vector<int> dormido;
  size_t arrancadosAlDormir = 99;
  op.duerme = [&](int ms) {
    dormido.push_back(ms);
    arrancadosAlDormir = sitio.Arranques().size();
  };
  Vigilante v(op);
  v.Carga();
  EXPECT_EQ(dormido, std::vector<int>{60000});
  EXPECT_EQ(arrancadosAlDormir, 0u);
  EXPECT_TRUE(sitio.EsperaArranques(kIfc, 1));
}

TEST(Vigilante, AnotherCopyOfItselfEndsThisOneBeforeAnyStart) {
  SitioVigilado sitio;
  sitio.Copia(sitio.Nombre(kIfc));
  Vigilante::Opciones op = sitio.Opciones();
  int salidas = 0;
  op.salir = [&](int codigo) {
    ++salidas;
    EXPECT_EQ(codigo, SalidaVigilante::OtraCopia);
  };
  // One copy running (as this one would be) does not end it.
  sitio.EjecutaFuera(op.nombrePropio);
  {
    Vigilante v(op);
    EXPECT_TRUE(v.CicloVigilancia());
    EXPECT_EQ(salidas, 0);
    ASSERT_TRUE(sitio.EsperaArranques(kIfc, 1));
  }
  kill(static_cast<pid_t>(sitio.ArranquesDe(kIfc)[0].pid), SIGKILL);
  ASSERT_TRUE(EsperaHasta([&] { return !ProcesoActivo(sitio.Nombre(kIfc)); }, 5000));

  // A second one makes two: this copy ends and starts nothing.
  QTemporaryDir tercera;
  QProcess segunda;
  segunda.start(sitio.Copia(op.nombrePropio, -1, tercera.path()), {});
  ASSERT_TRUE(segunda.waitForStarted(5000));
  ASSERT_TRUE(EsperaHasta([&] { return CuentaProcesos(op.nombrePropio) == 2; }, 5000));
  Vigilante v(op);
  EXPECT_FALSE(v.CicloVigilancia());
  EXPECT_EQ(salidas, 1);
  EsperaConEventos(300);
  EXPECT_EQ(sitio.ArranquesDe(kIfc).size(), 1u);
  segunda.kill();
  segunda.waitForFinished(5000);
}

// The real program, copied under a name of this test process: a second copy started
// beside a running one says on standard error which copy runs already, and where, and ends
// with status 3; the first goes on.
TEST(Vigilante, ProgramEndsWhenASecondCopyRuns) {
  QTemporaryDir dir;
  const QString nombre = QStringLiteral("Habitalis_TCPIP_UP_%1").arg(getpid());
  const QString ruta = dir.filePath(nombre);
  ASSERT_TRUE(QFile::copy(QStringLiteral(HAB_PROGRAMA_VIGILANTE), ruta));
  QProcess primera;
  primera.start(ruta, {});
  ASSERT_TRUE(primera.waitForStarted(5000));
  ASSERT_TRUE(EsperaHasta([&] { return ProcesoActivo(nombre); }, 5000));
  // Past its first cycle: it still runs alone.
  EsperaConEventos(500);
  EXPECT_EQ(primera.state(), QProcess::Running);

  QProcess segunda;
  segunda.start(ruta, {});
  ASSERT_TRUE(segunda.waitForStarted(5000));
  EXPECT_TRUE(segunda.waitForFinished(20000));
  EXPECT_EQ(segunda.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(segunda.exitCode(), 3);
  const QString error = QString::fromLocal8Bit(segunda.readAllStandardError());
  EXPECT_TRUE(error.contains(QStringLiteral("%1 is already running (process %2 in %3)")
                                 .arg(nombre)
                                 .arg(primera.processId())
                                 .arg(QFileInfo(dir.path()).canonicalFilePath())))
      << error.toStdString();
  EXPECT_TRUE(segunda.readAllStandardOutput().isEmpty());
  EXPECT_EQ(primera.state(), QProcess::Running);
  primera.kill();
  primera.waitForFinished(5000);
}

// The real program copied into the folder under a name of this test process (with the
// suffix), and beside it the stand-in under a watched name, which records its start and ends
// at once. The program's path, "" when a copy failed.
QString CopiaVigilante(const QTemporaryDir& dir, const QString& sufijo, const QString& vigilado) {
  const QString ruta = dir.filePath(QStringLiteral("Habitalis_TCPIP_UP_%1").arg(getpid()) + sufijo);
  QFile dura(dir.filePath(vigilado + QStringLiteral(".dura")));
  if (!QFile::copy(QStringLiteral(HAB_PROGRAMA_VIGILANTE), ruta) ||
      !QFile::copy(QStringLiteral(HAB_AYUDANTE_VIGILANCIA), dir.filePath(vigilado)) || !dura.open(QIODevice::WriteOnly) ||
      dura.write("0") != 1)
    return {};
  return ruta;
}

// Without a display, or with a DISPLAY inherited from a session long gone that names an X
// server that is not there, refuses the watchdog, closes the connection or never answers,
// the watchdog runs headless all the same, and its first cycle starts the site's programs.
TEST(Vigilante, ADisplayThatDoesNotOpenIsNoDisplay) {
  const PantallasQueNoAbren pantallas;
  ASSERT_TRUE(pantallas.Error().isEmpty()) << pantallas.Error().toStdString();
  for (const PantallaQueNoAbre& pantalla : pantallas.Filas()) {
    SCOPED_TRACE(pantalla.nombre);
    QTemporaryDir dir, salida;
    // boothrun is started at every cycle while no roomdesk runs.
    const QString ruta = CopiaVigilante(dir, QStringLiteral("_p"), QStringLiteral("boothrun"));
    ASSERT_FALSE(ruta.isEmpty());
    QProcess p;
    QProcessEnvironment entorno = pantalla.Entorno();
    entorno.insert(QStringLiteral("HAB_VIGILANCIA_SALIDA"), salida.path());
    p.setProcessEnvironment(entorno);
    p.setWorkingDirectory(dir.path());
    p.start(ruta, {});
    ASSERT_TRUE(p.waitForStarted(5000));
    const auto arrancado = [&] {
      return !QDir(salida.path()).entryList({QStringLiteral("boothrun.*")}, QDir::Files).isEmpty();
    };
    EXPECT_TRUE(EsperaHasta([&] { return arrancado() || p.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(p.state(), QProcess::Running) << "status " << p.exitCode() << ": "
                                            << p.readAllStandardError().toStdString();
    EXPECT_TRUE(arrancado());
    p.kill();
    p.waitForFinished(5000);
  }
}

// Every platform a person may name, in every display state: the watchdog's first cycle starts
// the site's programs within 10 seconds (never Qt's abort, never a wait without end on a
// display that does not answer), and where the platform named cannot start it runs headless
// and says why in one line.
TEST(Vigilante, OnEveryPlatformInEveryDisplayStateItStartsTheSiteWithin10Seconds) {
  SALTA_SIN_XVFB();
  const EstadosPantalla estados;
  ASSERT_TRUE(estados.Error().isEmpty()) << estados.Error().toStdString();
  for (const auto& estado : kEstadosPantalla) {
    // A folder and a copy of its own per platform, those of one state run at once.
    std::vector<std::unique_ptr<QTemporaryDir>> carpetas, salidas;
    std::vector<std::unique_ptr<QProcess>> vigilantes;
    QElapsedTimer reloj;
    reloj.start();
    for (size_t i = 0; i < std::size(kFilasPlataforma); ++i) {
      carpetas.push_back(std::make_unique<QTemporaryDir>());
      salidas.push_back(std::make_unique<QTemporaryDir>());
      // boothrun is started at every cycle while no roomdesk runs.
      const QString ruta =
          CopiaVigilante(*carpetas.back(), QStringLiteral("_p%1").arg(i), QStringLiteral("boothrun"));
      ASSERT_FALSE(ruta.isEmpty());
      QProcessEnvironment entorno =
          estados.Entorno(estado.estado, QString::fromLatin1(kFilasPlataforma[i].plataforma));
      entorno.insert(QStringLiteral("HAB_VIGILANCIA_SALIDA"), salidas.back()->path());
      auto p = std::make_unique<QProcess>();
      p->setProcessEnvironment(entorno);
      p->setWorkingDirectory(carpetas.back()->path());
      p->start(ruta, {});
      ASSERT_TRUE(p->waitForStarted(5000));
      vigilantes.push_back(std::move(p));
    }
    for (size_t i = 0; i < vigilantes.size(); ++i) {
      const FilaPlataforma& fila = kFilasPlataforma[i];
      SCOPED_TRACE(std::string(fila.nombre) + ", " + estado.nombre);
      QProcess& p = *vigilantes[i];
      const auto arrancado = [&] {
        return !QDir(salidas[i]->path()).entryList({QStringLiteral("boothrun.*")}, QDir::Files).isEmpty();
      };
      // 10 seconds, and some for a machine loaded with the other copies.
      EXPECT_TRUE(EsperaHasta([&] { return arrancado() || p.state() == QProcess::NotRunning; },
                              static_cast<int>(std::max<qint64>(1, 15000 - reloj.elapsed()))));
      EXPECT_TRUE(arrancado());
      EXPECT_EQ(p.state(), QProcess::Running) << "status " << p.exitCode();
      // What it said before its first cycle, read in by the event loop.
      EsperaConEventos(50);
      const QString errores = QString::fromLocal8Bit(p.readAllStandardError());
      if (const QString linea = estados.Linea(fila, estado.estado); !linea.isEmpty()) {
        EXPECT_TRUE(errores.startsWith(QStringLiteral("Habitalis_TCPIP_UP: ") + linea)) << errores.toStdString();
        EXPECT_TRUE(errores.contains(QStringLiteral("); it runs headless\n"))) << errores.toStdString();
      } else {
        EXPECT_FALSE(errores.contains(QStringLiteral("names no platform"))) << errores.toStdString();
      }
    }
    for (const auto& p : vigilantes) {
      p->kill();
      p->waitForFinished(5000);
    }
  }
}

// --help and --version answer on standard output and end with status 0, and a word it does
// not know gives the usage on standard error and status 64, all before the watch cycle: a
// program of the watch list lying in the folder is not started.
TEST(Vigilante, HelpVersionAndUnknownArgumentsStartNothing) {
  QTemporaryDir dir, salida;
  const QString ruta = CopiaVigilante(dir, QString(), QStringLiteral("Habitalis_IFC"));
  ASSERT_FALSE(ruta.isEmpty());
  const struct {
    QStringList argumentos;
    int codigo;
    const char* salida;   // the start of standard output
    const char* errores;  // the start of standard error
    // Nothing made on its way either (Qt's runtime folder); an option that only Qt can tell
    // is not its own is left to Qt, which makes that folder first.
    bool nadaHecho = true;
  } casos[] = {
      {{QStringLiteral("--help")}, 0, "usage: Habitalis_TCPIP_UP", ""},
      {{QStringLiteral("-h")}, 0, "usage: Habitalis_TCPIP_UP", ""},
      {{QStringLiteral("--version")}, 0, "Habitalis_TCPIP_UP 1.", ""},
      {{QStringLiteral("help")}, 64, "", "Habitalis_TCPIP_UP: unknown argument 'help'\nusage: Habitalis_TCPIP_UP"},
      {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("30")}, 64, "",
       "Habitalis_TCPIP_UP: unknown argument '30'\nusage: Habitalis_TCPIP_UP"},
      {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--wait"), QStringLiteral("30")}, 64,
       "", "Habitalis_TCPIP_UP: unknown argument '--wait'\nHabitalis_TCPIP_UP: unknown argument '30'\nusage: ", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.argumentos.join(u' ').toStdString());
    QProcess p;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("HAB_VIGILANCIA_SALIDA"), salida.path());
    // Without a session's runtime folder, Qt would make one in TMPDIR.
    QTemporaryDir temporal;
    if (c.nadaHecho) {
      entorno.remove(QStringLiteral("XDG_RUNTIME_DIR"));
      entorno.insert(QStringLiteral("TMPDIR"), temporal.path());
    }
    p.setProcessEnvironment(entorno);
    p.setWorkingDirectory(dir.path());
    p.start(ruta, c.argumentos);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.codigo);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_TRUE(*c.salida ? out.startsWith(QLatin1String(c.salida)) : out.isEmpty()) << out.toStdString();
    EXPECT_TRUE(*c.errores ? err.startsWith(QLatin1String(c.errores)) : err.isEmpty()) << err.toStdString();
    if (c.nadaHecho) EXPECT_TRUE(QDir(temporal.path()).isEmpty()) << "something was made in TMPDIR";
  }
  EsperaConEventos(300);
  EXPECT_TRUE(QDir(salida.path()).isEmpty()) << "a watched program was started";
}

}  // namespace
