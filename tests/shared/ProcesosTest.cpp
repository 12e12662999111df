/*
 * Runs real child programs to test how processes are counted, started, waited for and timed out. A
 * uniquely named copy of sleep gives processes that can be counted without meeting others, and a
 * clock that the test moves makes the time-outs exact without waiting for them. EjecutaYEspera
 * gives false when a program cannot start and true when it ends or its time runs out, while
 * ShellAndWait returns the exit code and output and throws when something is missing. The
 * installed clock is shared by the process, so the test that sets it also restores it.
 */
#include "platform/Espera.h"
#include "platform/Procesos.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"
#include "tests/support/SitioPrueba.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A copy of sleep under a long program name (longer than the 15 characters the kernel
// keeps as a process's short name), unique to this test process; its copies are ended
// by id when the test ends.
class DormilonPrueba {
 public:
  explicit DormilonPrueba(const SitioPrueba& sitio)
      : nombre_(QStringLiteral("Habitalis_TCPIP_UP_%1").arg(getpid())), ruta_(sitio.Ruta(nombre_)) {
    // EXPECT and not ASSERT, because a constructor cannot use the return statement inside gtest's
    // ASSERT macros.
    EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), ruta_));
  }
  ~DormilonPrueba() {
    // SIGKILL does not wait, so the loop below gives the copies up to 5 s to vanish. Declare this
    // object after its SitioPrueba: it is then destroyed first, while the site still stands.
    for (const qint64 pid : ProcesosLlamados(nombre_)) kill(static_cast<pid_t>(pid), SIGKILL);
    EsperaHasta([this] { return !ProcesoActivo(nombre_); }, 5000);
  }
  const QString& Nombre() const { return nombre_; }
  const QString& Ruta() const { return ruta_; }

 private:
  QString nombre_;
  QString ruta_;
};

// A clock that moves on by a step at every reading, and remembers its readings.
struct RelojQueAvanza {
  QDateTime momento;
  int pasoSegundos;
  std::shared_ptr<std::vector<double>> lecturas = std::make_shared<std::vector<double>>();
  void Instala() {
    auto m = std::make_shared<QDateTime>(momento);
    // The lambda holds the moment and the list by shared pointer, so the installed clock does not
    // depend on this struct's life. It returns the moment before adding the step, so the first
    // reading is `momento` itself.
    FijaReloj([m, paso = pasoSegundos, l = lecturas] {
      const QDateTime ahora = *m;
      *m = m->addSecs(paso);
      l->push_back(ahora.time().msecsSinceStartOfDay() / 1000.0);
      return ahora;
    });
  }
};

TEST(Procesos, ImageNameFromExeLinkElseFirstArgument) {
  // The explicit lengths 4 and 26 keep the zeros that separate the arguments; without them each
  // text would stop at its first zero. The first row shows that the link wins over the argument
  // "x".
  const struct {
    const char* exe;
    QByteArray cmdline;
    const char* nombre;
  } casos[] = {
      {"/opt/site/Habitalis_TCPIP_UP", QByteArray("x\0y\0", 4), "Habitalis_TCPIP_UP"},
      {"/opt/site/Habitalis_IFC (deleted)", QByteArray(), "Habitalis_IFC"},
      {"", QByteArray("/opt/site/Kestrel\0cfg.xml\0", 26), "Kestrel"},
      {"", QByteArray("Trialdesk", 9), "Trialdesk"},
      {"", QByteArray(), ""},
  };
  for (const auto& c : casos) EXPECT_EQ(NombreImagenProceso(c.exe, c.cmdline), c.nombre) << c.exe;
}

TEST(Procesos, CountsCopiesByFullNameWithoutCaseOrExe) {
  SitioPrueba sitio;
  DormilonPrueba dormilon(sitio);
  EXPECT_FALSE(ProcesoActivo(dormilon.Nombre()));
  EXPECT_EQ(CuentaProcesos(dormilon.Nombre()), 0);
  // With time-out -1 the call returns true while sleep is still running, so two calls leave two
  // copies alive to be counted.
  ASSERT_TRUE(EjecutaYEspera({dormilon.Ruta(), "30"}, -1));
  ASSERT_TRUE(EjecutaYEspera({dormilon.Ruta(), "30"}, -1));
  EXPECT_EQ(CuentaProcesos(dormilon.Nombre().toUpper() + ".EXE"), 2);
  EXPECT_TRUE(ProcesoActivo(dormilon.Nombre().toLower()));
  EXPECT_EQ(CuentaProcesos(dormilon.Nombre().left(15)), 0);  // never the kernel's cut name
  // The start-up names the folder a running copy came from.
  for (const qint64 pid : ProcesosLlamados(dormilon.Nombre()))
    EXPECT_EQ(CarpetaProceso(pid), QFileInfo(sitio.Carpeta()).canonicalFilePath());
  EXPECT_EQ(CarpetaProceso(-1), "");

  // At least one and not exactly one: another run of the same test program may be alive at the
  // same time.
  const QString propio = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).fileName();
  EXPECT_GE(CuentaProcesos(propio), 1);
}

TEST(Procesos, ProgramsThatCannotStartGiveFalse) {
  SitioPrueba sitio;
  sitio.Escribe("datos.txt", "x");
  QDir(sitio.Carpeta()).mkdir("carpeta");
  // In order: no program at all, an empty name, a missing path, a folder, a file without execute
  // permission, a name not in PATH, and a folder given by its bare name.
  const QStringList casos[] = {
      {}, {""}, {sitio.Ruta("no-existe")}, {sitio.Ruta("carpeta")}, {sitio.Ruta("datos.txt")},
      {"no-such-program-anywhere"}, {"carpeta"}};
  for (const QStringList& orden : casos) EXPECT_FALSE(EjecutaYEspera(orden, 0)) << orden.value(0).toStdString();
}

TEST(Procesos, ArgumentsReachTheProgramUninterpreted) {
  SitioPrueba sitio;
  QDir(sitio.Carpeta()).mkdir("bin");
  ASSERT_TRUE(QFile::copy("/bin/touch", sitio.Ruta("bin/toca")));
  const QString raro = sitio.Ruta("a b;touch c$(touch d)");
  EXPECT_TRUE(EjecutaYEspera({"bin/toca", raro}, 0));  // relative: the program folder
  EXPECT_TRUE(QFile::exists(raro));
  // bin is a folder and is not counted. A shell would have split the name at the blank and the
  // semicolon and left other files.
  EXPECT_EQ(QDir(sitio.Carpeta()).entryList(QDir::Files).size(), 1);
  EXPECT_TRUE(EjecutaYEspera({"true"}, 0));  // a bare name: PATH
}

TEST(Procesos, WaitsForTheEndWhilePumpingEvents) {
  SitioPrueba sitio;
  bool temporizador = false;
  // The timer fires only if this thread's event loop runs, so its flag shows that the 300 ms wait
  // handled events.
  QTimer::singleShot(50, [&] { temporizador = true; });
  QElapsedTimer reloj;
  reloj.start();
  EXPECT_TRUE(EjecutaYEspera({"/bin/sleep", "0.3"}, 0));
  EXPECT_GE(reloj.elapsed(), 300);
  EXPECT_TRUE(temporizador);
}

TEST(Procesos, TimeOutRulesOnASettableClock) {
  SitioPrueba sitio;
  DormilonPrueba dormilon(sitio);
  const QDate hoy(2026, 12, 31);

  // Crossing midnight: started 23:59:55 with 10 s, the wait ends on the first reading
  // past 00:00:05.
  RelojQueAvanza medianoche{QDateTime(hoy, QTime(23, 59, 55)), 1};
  medianoche.Instala();
  EXPECT_TRUE(EjecutaYEspera({dormilon.Ruta(), "30"}, 10));
  EXPECT_EQ(medianoche.lecturas->back(), 6.0);

  // A negative time-out ends after the first pass.
  RelojQueAvanza parado{QDateTime(hoy, QTime(12, 0)), 0};
  parado.Instala();
  EXPECT_TRUE(EjecutaYEspera({dormilon.Ruta(), "30"}, -5));
  // One reading fixes the start and one makes the first check; the clock stands still, so elapsed
  // time plays no part.
  EXPECT_EQ(parado.lecturas->size(), 2u);

  // 86400 s or more never expires, however far the clock runs: only the end stops it.
  RelojQueAvanza veloz{QDateTime(hoy, QTime(12, 0)), 3000};
  veloz.Instala();
  QElapsedTimer reloj;
  reloj.start();
  EXPECT_TRUE(EjecutaYEspera({"/bin/sleep", "0.3"}, 86400));
  EXPECT_GE(reloj.elapsed(), 300);
  RestauraReloj();
}

TEST(Procesos, DeadlineTable) {
  // The comparison is strict: 110 is not past 100 + 10. When the sum passes 86400, 86399 must not
  // count as past the small deadline of the next day: 86395 + 10 gives 5, so 4 is in time and 5.5
  // is late.
  const struct {
    const char* nombre;
    double inicio;
    qint32 tiempo;
    double ahora;
    bool vencido;
  } casos[] = {
      {"before the deadline", 100, 10, 110, false},
      {"past the deadline", 100, 10, 110.1, true},
      {"no time-out never ends", 100, 0, 86399, false},
      {"negative: past deadline 0", 100, -1, 0.5, true},
      {"crossing: before midnight", 86395, 10, 86399, false},
      {"crossing: after midnight, before deadline", 86395, 10, 4, false},
      {"crossing: past the deadline", 86395, 10, 5.5, true},
      {"crossing exactly at 86400", 86390, 10, 0.5, true},
      {"a whole day: never", 100, 86400, 99, false},
      {"more than a day: never", 100, 90000, 3700, false},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(PlazoVencido(CalculaPlazo(c.inicio, c.tiempo), c.ahora), c.vencido) << c.nombre;
  }
}

TEST(Procesos, HostNameAndBytes) {
  // The zeroed array and the length one short keep a terminating zero even if the name fills the
  // buffer.
  char nombre[256] = {};
  ASSERT_EQ(gethostname(nombre, sizeof nombre - 1), 0);
  EXPECT_EQ(NombreHost(), QString::fromLocal8Bit(nombre));
  EXPECT_EQ(ByteAlto(0x0202), 2);
  EXPECT_EQ(ByteBajo(0x0101), 1);
  EXPECT_EQ(ByteAlto(0xFF01), 0xFF);
  EXPECT_EQ(ByteAlto(static_cast<quint16>(-1)), 0xFF);
  EXPECT_EQ(ByteBajo(-1), 0xFF);
  EXPECT_EQ(ByteBajo(0x12345), 0x45);
}

}  // namespace

TEST(Procesos, ShellAndWaitRunsArgumentVectorWithoutShell) {
  QTemporaryDir dir;
  const QString entrada = dir.filePath("in.sql");
  QFile f(entrada);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("select 1;\n");
  f.close();

  // Characters a shell would act on reach the program as they stand.
  const ResultadoOrden eco = ShellAndWait({"echo", {"a;b", "$(id)", "*"}, {}});
  EXPECT_EQ(eco.codigoSalida, 0);
  EXPECT_EQ(eco.salida, "a;b $(id) *\n");

  // The third member names a file given to the program as its standard input; cat has no arguments
  // and copies it.
  const ResultadoOrden cat = ShellAndWait({"/bin/cat", {}, entrada});
  EXPECT_EQ(cat.salida, "select 1;\n");

  EXPECT_EQ(ShellAndWait({"sh", {"-c", "exit 3"}, {}}).codigoSalida, 3);
}

TEST(Procesos, ShellAndWaitIsBounded) {
  QElapsedTimer reloj;
  reloj.start();
  // The fourth member is a limit in milliseconds. Running out of it sets the flag and gives -1 as
  // exit code.
  const ResultadoOrden r = ShellAndWait({"sleep", {"30"}, {}, 200});
  EXPECT_TRUE(r.tiempoAgotado);
  EXPECT_EQ(r.codigoSalida, -1);
  EXPECT_LT(reloj.elapsed(), 10000);
}

TEST(Procesos, ShellAndWaitMissingProgramRaises53) {
  // A missing input file raises the same error as a missing program, even though cat itself
  // exists.
  for (const OrdenExterna& orden : {OrdenExterna{"no-such-program-here", {}, {}},
                                    OrdenExterna{"/nonexistent/mysql", {}, {}},
                                    OrdenExterna{"cat", {}, "/nonexistent/script.sql"}}) {
    try {
      ShellAndWait(orden);
      ADD_FAILURE() << orden.programa.toStdString();
    } catch (const RtError& e) {
      EXPECT_EQ(e.Numero, 53);
      EXPECT_EQ(e.Origen, "ShellAndWait");
    }
  }
}
