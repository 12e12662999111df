// End-to-end: scripts/demo as a person runs it, on folders of the test's own, with the
// programs of the test's build (nothing installed or built inside a test).

#include "platform/Espera.h"
#include "platform/Procesos.h"
#include "shared/CrypDecryp.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/HuellasCarpeta.h"
#include "tests/support/ProgramaIFC.h"
#include "tests/support/SitioPrueba.h"
#include "tests/support/SoloLectura.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iostream>
#include <optional>
#include <utility>

#include <fcntl.h>

namespace {

QString Script() { return VariableEntorno("HAB_SOURCE_DIR") + QStringLiteral("/scripts/demo"); }

// Files and folders dated well in the past, so that a rewrite shows in their time however
// fast it comes.
void Envejece(const QString& raiz) {
  QStringList rutas{raiz};
  QDirIterator it(raiz, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) rutas << it.next();
  const timespec antes[2] = {{1577934245, 0}, {1577934245, 0}};
  for (const QString& ruta : rutas) ::utimensat(AT_FDCWD, QFile::encodeName(ruta).constData(), antes, AT_SYMLINK_NOFOLLOW);
}

void Escribe(const QString& ruta, const QByteArray& contenido, QFile::Permissions permisos = {}) {
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << ruta.toStdString();
  f.write(contenido);
  f.close();
  if (permisos) f.setPermissions(permisos);
}

QString LeeTexto(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One value of a site's lock database.
QString ValorBD(const QString& fichero, const QString& consulta) {
  const QString conexion = QUuid::createUuid().toString();
  QString valor;
  {
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexion);
    bd.setDatabaseName(fichero);
    bd.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (bd.open()) {
      QSqlQuery q(bd);
      if (q.exec(consulta) && q.next()) valor = q.value(0).toString();
    }
    bd.close();
  }
  QSqlDatabase::removeDatabase(conexion);
  return valor;
}

// A site of the generator alone: the files of a demo site, without the mark of one that
// scripts/demo made (as a site of someone's own that began from the generator).
bool Genera(const QString& carpeta, const QString& encoder = QStringLiteral("image")) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(ProgramaIFC::CarpetaCompilacion() + QStringLiteral("/lockdb/habitalis-demo-site"),
          {QStringLiteral("--encoder"), encoder, carpeta});
  return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A demo site as scripts/demo leaves it: the generator's files and the script's mark.
bool GeneraDemo(const QString& carpeta, const QString& encoder = QStringLiteral("image")) {
  if (!Genera(carpeta, encoder)) return false;
  QFile marca(carpeta + QStringLiteral("/.habitalis-demo"));
  return marca.open(QIODevice::WriteOnly) && marca.write("A demo site made by scripts/demo.\n") > 0;
}

// The script looks for a running Habitalis_IFC in the process list, and so does the program
// it starts. On a shared machine another one may run anywhere, so the script runs in a PID
// namespace of its own where the machine allows it (as root, else in a user namespace):
// there it sees only the processes of the test. Found once per test process.
struct Aislamiento {
  QStringList unshare;  // the options that make the namespace; empty when none could be made
  QStringList nsenter;  // the options that enter one already made
  QString motivo;       // why none could be made
};

const Aislamiento& AislamientoDisponible() {
  static const Aislamiento aislamiento = [] {
    Aislamiento a;
    const QList<std::pair<QStringList, QStringList>> variantes = {
        {{QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--mount-proc")},
         {QStringLiteral("--pid"), QStringLiteral("--mount")}},
        {{QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--pid"), QStringLiteral("--fork"),
          QStringLiteral("--mount-proc")},
         {QStringLiteral("--user"), QStringLiteral("--pid"), QStringLiteral("--mount"),
          QStringLiteral("--preserve-credentials")}},
    };
    for (const auto& [opciones, entrada] : variantes) {
      QProcess p;
      p.setProcessChannelMode(QProcess::MergedChannels);
      p.start(QStringLiteral("unshare"), opciones + QStringList{QStringLiteral("true")});
      const bool hecho = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
      if (hecho) {
        a.unshare = opciones + QStringList{QStringLiteral("--kill-child")};
        a.nsenter = entrada;
        return a;
      }
      a.motivo += QStringLiteral("unshare %1: %2; ")
                      .arg(opciones.join(u' '), p.error() == QProcess::FailedToStart
                                                    ? QStringLiteral("not found")
                                                    : QString::fromLocal8Bit(p.readAll()).trimmed());
    }
    return a;
  }();
  return aislamiento;
}

// The first process of a namespace that `unshare --fork` made: its child.
qint64 HijoDe(qint64 pid) {
  qint64 hijo = 0;
  EsperaHasta(
      [&] {
        const QString hijos = LeeTexto(QStringLiteral("/proc/%1/task/%1/children").arg(pid)).trimmed();
        hijo = hijos.section(u' ', 0, 0).toLongLong();
        return hijo != 0;
      },
      10000);
  return hijo;
}

// The process running this executable among the children of a process, by its process id
// as the namespace it runs in numbers it (what the script and the program show).
std::optional<qint64> PidEnSuEspacio(qint64 padre, const QString& ejecutable) {
  const QString hijos = LeeTexto(QStringLiteral("/proc/%1/task/%1/children").arg(padre));
  for (const QString& hijo : hijos.split(u' ', Qt::SkipEmptyParts)) {
    if (QFileInfo(QStringLiteral("/proc/") + hijo + QStringLiteral("/exe")).symLinkTarget() != ejecutable) continue;
    static const QRegularExpression nspid(QStringLiteral("^NSpid:.*\\s(\\d+)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = nspid.match(LeeTexto(QStringLiteral("/proc/") + hijo + QStringLiteral("/status")));
    if (m.hasMatch()) return m.captured(1).toLongLong();
  }
  return std::nullopt;
}

// scripts/demo (or a copy of it) run as a person runs it, in the namespace of the test.
class Demo final {
 public:
  explicit Demo(QString script = Script()) : script_(std::move(script)) {
    proceso_.setProcessChannelMode(QProcess::MergedChannels);
  }
  ~Demo() {
    if (proceso_.state() == QProcess::NotRunning) return;
    Termina();
    if (!proceso_.waitForFinished(20000)) proceso_.kill();
    proceso_.waitForFinished(5000);
  }
  Q_DISABLE_COPY_MOVE(Demo)

  // Starts the script with these arguments: pcscd looked for at the socket given, the
  // programs taken as built unless the test wants the install and build steps reached, and
  // in the namespace of `otro` when given (a second run beside a first one).
  void Arranca(const QStringList& argumentos, const QString& socketPcscd = {}, bool yaCompilado = true,
               const Demo* otro = nullptr) {
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("HAB_BUILD_DIR"), compilacion_.isEmpty() ? ProgramaIFC::CarpetaCompilacion() : compilacion_);
    if (yaCompilado) entorno.insert(QStringLiteral("HAB_DEMO_BUILT"), QStringLiteral("1"));
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!socketPcscd.isEmpty()) entorno.insert(QStringLiteral("PCSCLITE_CSOCK_NAME"), socketPcscd);
    proceso_.setProcessEnvironment(entorno);
    const Aislamiento& a = AislamientoDisponible();
    if (otro != nullptr && !a.unshare.isEmpty()) {
      proceso_.start(QStringLiteral("nsenter"), QStringList{QStringLiteral("--target"), QString::number(otro->PidScript())} +
                                                    a.nsenter + QStringList{script_} + argumentos);
    } else if (otro == nullptr && !a.unshare.isEmpty()) {
      proceso_.start(QStringLiteral("unshare"), a.unshare + QStringList{script_} + argumentos);
    } else {
      proceso_.start(script_, argumentos);
    }
    proceso_.waitForStarted(10000);
  }
  // The build folder whose programs the script runs (the test's build unless set).
  void UsaCompilacion(const QString& carpeta) { compilacion_ = carpeta; }
  // Runs it to its end: the exit code and what it printed.
  std::pair<int, QString> Corre(const QStringList& argumentos, const QString& socketPcscd = {}, bool yaCompilado = true,
                                const Demo* otro = nullptr) {
    Arranca(argumentos, socketPcscd, yaCompilado, otro);
    if (!proceso_.waitForFinished(120000)) return {-1, Salida()};
    return {proceso_.exitCode(), Salida()};
  }
  // Waits until the program it runs says it listens on the port; false when the script ended.
  bool EsperaEscuchando(quint16 puerto) {
    EsperaHasta(
        [&] {
          Salida();
          return salida_.contains(QStringLiteral("Working in port %1").arg(puerto)) ||
                 proceso_.state() == QProcess::NotRunning;
        },
        60000);
    return proceso_.state() == QProcess::Running && salida_.contains(QStringLiteral("Working in port %1").arg(puerto));
  }
  // SIGTERM to the script itself (unshare would pass on a SIGKILL): it ends the program in order.
  void Termina() {
    if (const qint64 pid = PidScript(); pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
  }
  int EsperaFin() {
    if (!proceso_.waitForFinished(20000)) return -1;
    Salida();
    return proceso_.exitCode();
  }
  // The process id of the program the script runs, as the script's namespace numbers it.
  std::optional<qint64> PidPrograma(const QString& ejecutable) const { return PidEnSuEspacio(PidScript(), ejecutable); }
  QString Salida() {
    salida_ += QString::fromLocal8Bit(proceso_.readAll());
    return salida_;
  }

 private:
  // The script's own process: the child of unshare, or the process started.
  qint64 PidScript() const {
    if (proceso_.state() == QProcess::NotRunning) return 0;
    if (AislamientoDisponible().unshare.isEmpty() || proceso_.program() != u"unshare") return proceso_.processId();
    if (pidScript_ == 0) pidScript_ = HijoDe(proceso_.processId());
    return pidScript_;
  }

  QString script_;
  QString compilacion_;
  QProcess proceso_;
  QString salida_;
  mutable qint64 pidScript_ = 0;
};

// The demo script's help is its usage alone, and it ends there, before building anything.
TEST(ScriptDemo, AyudaEsSoloElUso) {
  QProcess demo;
  demo.start(Script(), {QStringLiteral("--help")});
  ASSERT_TRUE(demo.waitForFinished(10000));
  EXPECT_EQ(demo.exitCode(), 0);
  const QString ayuda = QString::fromLocal8Bit(demo.readAllStandardOutput());
  EXPECT_TRUE(ayuda.startsWith(u"usage: scripts/demo [--site DIR] [--port N] [--encoder image|acr122]\n")) << ayuda.toStdString();
  EXPECT_FALSE(ayuda.contains(u'#')) << ayuda.toStdString();
  EXPECT_FALSE(ayuda.contains(u"set -")) << ayuda.toStdString();
}

// The demo script on a demo site of the test's own.
class ScriptDemoEnSitio : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a namespace of its own, a copy up elsewhere would make the script refuse for
    // that reason, and the case would prove nothing.
    const Aislamiento& a = AislamientoDisponible();
    if (a.unshare.isEmpty()) {
      const QString otra = DescribeOtrasCopias(QStringLiteral("Habitalis_IFC"));
      if (!otra.isEmpty())
        GTEST_SKIP() << "NOT PROVEN: Habitalis_IFC runs on this machine (" << otra.toStdString()
                     << ") and no PID namespace can be made to hide it (" << a.motivo.toStdString() << ")";
    }
    ASSERT_TRUE(GeneraDemo(Sitio()));
  }

  QString Sitio() const { return raiz.filePath(QStringLiteral("site")); }

  QTemporaryDir raiz;
};

// A switch to the ACR122 while pcscd does not answer changes nothing: the site keeps its
// encoder (so the next plain run still makes cards) and its port, and no new site is made.
TEST_F(ScriptDemoEnSitio, UnCambioAlLectorQueFallaDejaElSitioComoEstaba) {
  const QString sinPcscd = raiz.filePath(QStringLiteral("pcscd.comm"));
  const QMap<QString, QString> antes = HuellasCarpeta(raiz.path(), false);
  const auto [estado, salida] =
      Demo().Corre({QStringLiteral("--site"), Sitio(), QStringLiteral("--encoder"), QStringLiteral("acr122"),
                    QStringLiteral("--port"), QString::number(PuertoLibre())},
                   sinPcscd);
  EXPECT_EQ(estado, 1) << salida.toStdString();
  EXPECT_TRUE(salida.contains(QStringLiteral("pcscd, which does not answer at ") + sinPcscd)) << salida.toStdString();
  EXPECT_TRUE(salida.contains(Sitio() + QStringLiteral(" is left as it was"))) << salida.toStdString();
  EXPECT_EQ(HuellasCarpeta(raiz.path(), false), antes);

  const QString nuevo = raiz.filePath(QStringLiteral("nuevo"));
  EXPECT_EQ(Demo().Corre({QStringLiteral("--site"), nuevo, QStringLiteral("--encoder"), QStringLiteral("acr122")}, sinPcscd).first, 1);
  EXPECT_FALSE(QFileInfo::exists(nuevo));
  EXPECT_EQ(HuellasCarpeta(raiz.path(), false), antes);
}

// A second run while the site's program serves says which copy runs and touches nothing:
// the running program, its settings and its port stay, and it goes on serving. The first
// run's change of port stays once its program listens, and what it kept aside is gone.
TEST_F(ScriptDemoEnSitio, UnSegundoDemoConElSitioEnMarchaNoLoToca) {
  const quint16 puerto = PuertoLibre();
  Demo primero;
  primero.Arranca({QStringLiteral("--site"), Sitio(), QStringLiteral("--port"), QString::number(puerto)});
  ASSERT_TRUE(primero.EsperaEscuchando(puerto)) << primero.Salida().toStdString();
  const QString programa = QFileInfo(Sitio()).canonicalFilePath() + QStringLiteral("/Habitalis_IFC");
  const std::optional<qint64> pid = primero.PidPrograma(programa);
  ASSERT_TRUE(pid.has_value());
  EXPECT_EQ(QDir(raiz.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("site")});
  const QMap<QString, QString> antes = HuellasCarpeta(raiz.path(), false);

  const auto [estado, segunda] =
      Demo().Corre({QStringLiteral("--site"), Sitio(), QStringLiteral("--port"), QString::number(PuertoLibre())}, {},
                   true, &primero);
  EXPECT_EQ(estado, 1) << segunda.toStdString();
  const QString copia =
      QStringLiteral("Habitalis_IFC already runs (process %1 in %2)").arg(*pid).arg(QFileInfo(Sitio()).canonicalFilePath());
  EXPECT_TRUE(segunda.contains(copia)) << segunda.toStdString();
  EXPECT_EQ(HuellasCarpeta(raiz.path(), false), antes);

  ClientePMS pms;
  ASSERT_TRUE(pms.Conecta(puerto));
  EXPECT_TRUE(pms.Pide(QStringLiteral("KD|KC1|"), 1).value(0).startsWith(u"KA|ASOK|CTSuccess|KC1|"));
  pms.Cierra();
  primero.Termina();
  EXPECT_EQ(primero.EsperaFin(), 0) << primero.Salida().toStdString();
  EXPECT_EQ(ValorBD(Sitio() + QStringLiteral("/hotel.mdb"), QStringLiteral("SELECT puerto_socket FROM cfg")),
            QString::number(puerto));
}

// A folder that holds files of a site but is not a demo site this script made (someone's
// MariaDB site, a site cut short, a site whose database lies elsewhere, a file-database site
// of someone's own with their own build of the program), a demo site beside which the
// script may not write, and one whose lock database it may not write, are refused with the
// reason in words before anything is made, and left as they were to the byte, mode and time,
// the folders included, with no copy of theirs beside them.
TEST_F(ScriptDemoEnSitio, UnaCarpetaConFicherosDeOtroSitioSeRechazaTalCual) {
  const QByteArray cfgMariaDB = "<?xml version=\"1.0\"?>\n<Habitalis>\n<DBmode>1</DBmode>\n"
                                "<Server>db.hotel.example</Server>\n<Port>3306</Port>\n"
                                "<Database>habitalis</Database>\n<User>recepcion</User>\n<Password>" +
                                Encriptar(QStringLiteral("clave-del-hotel")).toLatin1() +
                                "</Password>\n<DBpath>.\\</DBpath>\n<Encoder1>17</Encoder1>\n</Habitalis>\n";
  const struct {
    const char* nombre;
    std::function<void(const QString&)> prepara;
    const char* motivo;  // after the folder's path
    bool padreSoloLectura = false;
    const char* soloLectura = nullptr;  // a file of the folder the script may not write
  } casos[] = {
      {"a MariaDB site's own cfg.xml and nothing else",
       [&](const QString& f) { Escribe(f + "/cfg.xml", cfgMariaDB, QFile::ReadOwner | QFile::WriteOwner); },
       " holds cfg.xml: its cfg.xml names the MariaDB server db.hotel.example:3306 (DBmode 1), not a file database"},
      {"a MariaDB cfg.xml beside a hotel.mdb",
       [&](const QString& f) {
         ASSERT_TRUE(GeneraDemo(f));
         Escribe(f + "/cfg.xml", cfgMariaDB, QFile::ReadOwner | QFile::WriteOwner);
       },
       " holds cfg.xml hotel.mdb LANG.GLF .habitalis-demo: its cfg.xml names the MariaDB server db.hotel.example:3306"},
      {"a demo site without hotel.mdb",
       [](const QString& f) {
         ASSERT_TRUE(GeneraDemo(f));
         ASSERT_TRUE(QFile::remove(f + "/hotel.mdb"));
       },
       " holds cfg.xml LANG.GLF .habitalis-demo: a demo site has both cfg.xml and hotel.mdb"},
      {"a lock database and a program without cfg.xml",
       [](const QString& f) {
         ASSERT_TRUE(Genera(f));
         ASSERT_TRUE(QFile::remove(f + "/cfg.xml"));
         Escribe(f + "/Habitalis_IFC", "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
       },
       " holds hotel.mdb LANG.GLF Habitalis_IFC: a demo site has both cfg.xml and hotel.mdb"},
      {"a site whose database folder is another",
       [](const QString& f) {
         ASSERT_TRUE(GeneraDemo(f));
         QString cfg = LeeTexto(f + "/cfg.xml");
         cfg.replace(QStringLiteral("<DBpath>.</DBpath>"), QStringLiteral("<DBpath>/srv/hotel/</DBpath>"));
         Escribe(f + "/cfg.xml", cfg.toUtf8());
       },
       " holds cfg.xml hotel.mdb LANG.GLF .habitalis-demo: its cfg.xml names the database folder /srv/hotel/, not its "
       "own"},
      // Every setting as a demo site has them, and the program a build of their own.
      {"a file-database site of someone's own",
       [](const QString& f) {
         ASSERT_TRUE(Genera(f));
         Escribe(f + "/Habitalis_IFC", "#!/bin/sh\necho their own build\n",
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
       },
       " holds cfg.xml hotel.mdb LANG.GLF Habitalis_IFC: it has no .habitalis-demo, the mark of a demo site this "
       "script made"},
      {"a demo site in a folder the script cannot write", [](const QString& f) { ASSERT_TRUE(GeneraDemo(f)); },
       "", true},
      // The port would be set in it, and the program writes it at every card.
      {"a demo site whose hotel.mdb is immutable", [](const QString& f) { ASSERT_TRUE(GeneraDemo(f)); }, "", false,
       "hotel.mdb"},
  };
  QStringList sinProbar;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    QTemporaryDir padre;
    const QString carpeta = padre.filePath(QStringLiteral("F"));
    ASSERT_TRUE(QDir().mkpath(carpeta));
    c.prepara(carpeta);
    Envejece(padre.path());
    std::optional<SoloLectura> cerrado;
    QString motivo = carpeta + QLatin1String(c.motivo);
    if (c.padreSoloLectura) {
      cerrado.emplace(padre.path());
      if (!cerrado->Aplicado()) {
        sinProbar << cerrado->Motivo();
        continue;
      }
      motivo = QStringLiteral("Cannot write in %1, where the demo keeps its copies of the site's files while it starts: ")
                   .arg(padre.path());
    }
    if (c.soloLectura != nullptr) {
      const QString fichero = carpeta + u'/' + QLatin1String(c.soloLectura);
      cerrado.emplace(fichero);
      if (!cerrado->Aplicado()) {
        sinProbar << cerrado->Motivo();
        continue;
      }
      motivo = QStringLiteral("Cannot write %1, the site's lock database: %2; %3 is left as it was\n")
                   .arg(fichero,
                        cerrado->PorAtributo() ? QStringLiteral("it is immutable (chattr -i takes that away)")
                                             : QStringLiteral("it is read-only (mode 400: chmod u+w takes that away)"),
                        carpeta);
    }
    const QMap<QString, QString> antes = HuellasCarpeta(padre.path(), true);
    const auto [estado, salida] = Demo().Corre({QStringLiteral("--site"), carpeta, QStringLiteral("--port"),
                                                QString::number(PuertoLibre()), QStringLiteral("--encoder"),
                                                QStringLiteral("image")});
    EXPECT_EQ(estado, 1) << salida.toStdString();
    EXPECT_TRUE(salida.contains(motivo)) << salida.toStdString();
    EXPECT_TRUE(salida.contains(carpeta + QStringLiteral(" is left as it was"))) << salida.toStdString();
    EXPECT_FALSE(salida.contains(u"Generating")) << salida.toStdString();
    EXPECT_EQ(HuellasCarpeta(padre.path(), true), antes);
  }
  if (!sinProbar.isEmpty()) GTEST_SKIP() << "NOT PROVEN: " << sinProbar.join(u"; ").toStdString();
}

// A run whose program fails to start after the switch (its texts are missing) puts back
// what it changed: the settings row's port, Encoder1 in cfg.xml and the program copy that
// the site had, byte for byte; nothing is left beside the site.
TEST_F(ScriptDemoEnSitio, UnArranqueFallidoTrasElCambioLoDeshace) {
  const QString sitio = raiz.filePath(QStringLiteral("lector"));
  ASSERT_TRUE(GeneraDemo(sitio, QStringLiteral("acr122")));
  Escribe(sitio + QStringLiteral("/Habitalis_IFC"), "#!/bin/sh\necho an earlier copy\n",
          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ASSERT_TRUE(QFile::remove(sitio + QStringLiteral("/LANG.GLF")));
  Envejece(raiz.path());
  const QMap<QString, QString> antes = HuellasCarpeta(raiz.path(), false);
  const QString puertoAntes = ValorBD(sitio + QStringLiteral("/hotel.mdb"), QStringLiteral("SELECT puerto_socket FROM cfg"));
  const quint16 puerto = PuertoLibre();
  ASSERT_NE(QString::number(puerto), puertoAntes);

  const auto [estado, salida] = Demo().Corre({QStringLiteral("--site"), sitio, QStringLiteral("--port"),
                                              QString::number(puerto), QStringLiteral("--encoder"), QStringLiteral("image")});
  EXPECT_NE(estado, 0) << salida.toStdString();
  EXPECT_TRUE(salida.contains(u"LANG.GLF")) << salida.toStdString();
  EXPECT_TRUE(salida.contains(QStringLiteral("before it listened: what this run changed is undone; ") + sitio +
                              QStringLiteral(" is left as it was")))
      << salida.toStdString();
  EXPECT_EQ(HuellasCarpeta(raiz.path(), false), antes);
  EXPECT_EQ(ValorBD(sitio + QStringLiteral("/hotel.mdb"), QStringLiteral("SELECT puerto_socket FROM cfg")), puertoAntes);
  EXPECT_TRUE(LeeTexto(sitio + QStringLiteral("/cfg.xml")).contains(u"<Encoder1>17</Encoder1>"));
}

// A copy of the script in a tree of its own, whose install and build steps are stand-ins
// that leave their path in a file of the tree and then run what the test gives them.
class CopiaConPasos final {
 public:
  CopiaConPasos() { QDir().mkpath(arbol_.filePath(QStringLiteral("scripts"))); QFile::copy(Script(), Demo()); }
  QString Demo() const { return arbol_.filePath(QStringLiteral("scripts/demo")); }
  QString Marca() const { return arbol_.filePath(QStringLiteral("reached")); }
  QString Ruta(const QString& nombre) const { return arbol_.filePath(nombre); }
  void Paso(const char* paso, const QByteArray& cuerpo) {
    Escribe(arbol_.filePath(QStringLiteral("scripts/") + QLatin1String(paso)),
            "#!/bin/sh\necho \"$0\" >>" + Marca().toUtf8() + '\n' + cuerpo,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

 private:
  QTemporaryDir arbol_;
};

// The checks that need no build come before the script installs or builds anything, so a
// refusal on a fresh machine comes at once. A copy of the script whose install and build
// steps only leave a mark shows whether they were reached; the last row reaches them.
TEST_F(ScriptDemoEnSitio, LasComprobacionesVanAntesDeInstalarYCompilar) {
  CopiaConPasos copia;
  for (const char* paso : {"install-deps", "build"}) copia.Paso(paso, "exit 1\n");
  const QString marca = copia.Marca();
  QTcpServer ocupante;
  ASSERT_TRUE(ocupante.listen(QHostAddress::Any, 0));
  const QString sinPcscd = raiz.filePath(QStringLiteral("pcscd.comm"));
  const QString mariadb = raiz.filePath(QStringLiteral("mariadb"));
  ASSERT_TRUE(QDir().mkpath(mariadb));
  Escribe(mariadb + QStringLiteral("/cfg.xml"), "<Habitalis>\n<DBmode>1</DBmode>\n</Habitalis>\n");
  const QString nuevo = raiz.filePath(QStringLiteral("nuevo"));
  const QString cerrada = raiz.filePath(QStringLiteral("cerrada"));
  ASSERT_TRUE(QDir().mkpath(cerrada));
  const struct {
    const char* nombre;
    QStringList argumentos;
    const char* motivo;
    bool alcanza;
    QString soloLectura = {};  // a folder the script may not write in during the run
  } casos[] = {
      {"the port taken", {"--site", nuevo, "--port", QString::number(ocupante.serverPort())}, "is taken by another program", false},
      {"pcscd silent for the ACR122", {"--site", nuevo, "--encoder", "acr122"}, "does not answer at", false},
      {"a folder of another site", {"--site", mariadb}, "names the MariaDB server", false},
      {"a parent folder it cannot write",
       {"--site", cerrada + QStringLiteral("/sitio/nuevo")},
       "where the demo keeps its copies of the site's files while it starts",
       false,
       cerrada},
      {"nothing in the way", {"--site", nuevo, "--port", QString::number(PuertoLibre())}, "is left as it was", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    QFile::remove(marca);
    std::optional<SoloLectura> cerrado;
    if (!c.soloLectura.isEmpty()) {
      cerrado.emplace(c.soloLectura);
      if (!cerrado->Aplicado()) {
        std::cout << "NOT PROVEN (" << c.nombre << "): " << cerrado->Motivo().toStdString() << '\n';
        continue;
      }
    }
    const auto [estado, salida] = Demo(copia.Demo()).Corre(c.argumentos, sinPcscd, false);
    EXPECT_EQ(estado, 1) << salida.toStdString();
    EXPECT_TRUE(salida.contains(QLatin1String(c.motivo))) << salida.toStdString();
    EXPECT_EQ(QFileInfo::exists(marca), c.alcanza) << salida.toStdString();
    EXPECT_FALSE(QFileInfo::exists(nuevo));
  }
}

// SIGTERM while the build runs stops the build at once, not after it ends, and leaves the
// site folder as it was. The stand-in build runs until the test lets it go.
TEST_F(ScriptDemoEnSitio, UnSIGTERMDuranteLaCompilacionLaPara) {
  CopiaConPasos copia;
  const QString suelta = copia.Ruta(QStringLiteral("release"));
  copia.Paso("install-deps", "exit 0\n");
  copia.Paso("build", "trap 'echo stopped >>" + copia.Marca().toUtf8() + "; exit 143' TERM\nwhile [ ! -e " +
                          suelta.toUtf8() + " ]; do sleep 0.1; done\n");
  const QString nuevo = raiz.filePath(QStringLiteral("nuevo"));
  Envejece(raiz.path());
  const QMap<QString, QString> antes = HuellasCarpeta(raiz.path(), true);
  Demo demo(copia.Demo());
  demo.Arranca({QStringLiteral("--site"), nuevo, QStringLiteral("--port"), QString::number(PuertoLibre())}, {}, false);
  EXPECT_TRUE(EsperaHasta([&] { return LeeTexto(copia.Marca()).contains(u"scripts/build"); }, 60000))
      << demo.Salida().toStdString();
  demo.Termina();
  const int estado = demo.EsperaFin();
  Escribe(suelta, "");
  EXPECT_EQ(estado, 143) << demo.Salida().toStdString();
  EXPECT_TRUE(LeeTexto(copia.Marca()).endsWith(u"stopped\n")) << LeeTexto(copia.Marca()).toStdString();
  EXPECT_TRUE(demo.Salida().contains(QStringLiteral("The build was stopped; ") + nuevo + QStringLiteral(" is left as it was")))
      << demo.Salida().toStdString();
  EXPECT_EQ(HuellasCarpeta(raiz.path(), true), antes);
}

// An undo that cannot put a file back goes on with the rest, names the file and the copy it
// keeps from before the run, and leaves that copy there. A stand-in for the program says it
// has started and fails once the test, meanwhile, has made the new program copy immutable.
TEST_F(ScriptDemoEnSitio, UnDeshacerQueNoPuedeDevolverUnFicheroSigueYLoNombra) {
  const QString sitio = raiz.filePath(QStringLiteral("lector"));
  ASSERT_TRUE(GeneraDemo(sitio, QStringLiteral("acr122")));
  const QByteArray anterior = "#!/bin/sh\necho an earlier copy\n";
  Escribe(sitio + QStringLiteral("/Habitalis_IFC"), anterior, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QTemporaryDir compilacion;
  const QString empezado = compilacion.filePath(QStringLiteral("started"));
  const QString suelta = compilacion.filePath(QStringLiteral("release"));
  ASSERT_TRUE(QDir().mkpath(compilacion.filePath(QStringLiteral("pmslink"))));
  ASSERT_TRUE(QDir().mkpath(compilacion.filePath(QStringLiteral("lockdb"))));
  ASSERT_TRUE(QFile::link(ProgramaIFC::CarpetaCompilacion() + QStringLiteral("/lockdb/habitalis-demo-site"),
                          compilacion.filePath(QStringLiteral("lockdb/habitalis-demo-site"))));
  Escribe(compilacion.filePath(QStringLiteral("pmslink/Habitalis_IFC")),
          "#!/bin/sh\ntouch " + empezado.toUtf8() + "\nwhile [ ! -e " + suelta.toUtf8() + " ]; do sleep 0.05; done\nexit 3\n",
          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  Envejece(raiz.path());
  QMap<QString, QString> antes = HuellasCarpeta(sitio, false);
  const QString puertoAntes = ValorBD(sitio + QStringLiteral("/hotel.mdb"), QStringLiteral("SELECT puerto_socket FROM cfg"));

  Demo demo;
  demo.UsaCompilacion(compilacion.path());
  demo.Arranca({QStringLiteral("--site"), sitio, QStringLiteral("--port"), QString::number(PuertoLibre()),
                QStringLiteral("--encoder"), QStringLiteral("image")});
  const bool empezo = EsperaHasta([&] { return QFileInfo::exists(empezado); }, 60000);
  int estado = -1;
  {
    SoloLectura fijo(sitio + QStringLiteral("/Habitalis_IFC"));
    Escribe(suelta, "");
    ASSERT_TRUE(empezo) << demo.Salida().toStdString();
    if (!fijo.Aplicado()) GTEST_SKIP() << "NOT PROVEN: " << fijo.Motivo().toStdString();
    estado = demo.EsperaFin();
  }
  const QString salida = demo.Salida();
  EXPECT_EQ(estado, 3) << salida.toStdString();
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("Could not put back %1/Habitalis_IFC \\(.+\\); its copy from before this run is (\\S+)\n")
                             .arg(QRegularExpression::escape(sitio)))
          .match(salida);
  ASSERT_TRUE(m.hasMatch()) << salida.toStdString();
  const QString copiaAnterior = m.captured(1);
  EXPECT_EQ(LeeTexto(copiaAnterior).toUtf8(), anterior);
  EXPECT_EQ(QDir(QFileInfo(copiaAnterior).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("Habitalis_IFC.before")});
  EXPECT_TRUE(salida.contains(u"before it listened: what this run changed is undone but for what is named above"))
      << salida.toStdString();
  // The rest is back: the settings row, Encoder1, every other file.
  QMap<QString, QString> despues = HuellasCarpeta(sitio, false);
  despues.remove(sitio + QStringLiteral("/Habitalis_IFC"));
  antes.remove(sitio + QStringLiteral("/Habitalis_IFC"));
  EXPECT_EQ(despues, antes);
  EXPECT_EQ(ValorBD(sitio + QStringLiteral("/hotel.mdb"), QStringLiteral("SELECT puerto_socket FROM cfg")), puertoAntes);
}

}  // namespace
