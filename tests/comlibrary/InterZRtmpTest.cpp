// The card-encoding library seen from outside: host processes that find the class by its
// ProgID through the registration folder, load it with dlopen and issue and read cards on a
// demo site of their own.

#include "comlibrary/InterZR.h"
#include "comlibrary/RegistroCOM.h"
#include "lockdb/SitioDemo.h"
#include "pmslink/api/clsPrincipal.h"
#include "shared/CfgXml.h"
#include "shared/EscrituraFicheros.h"
#include "tests/support/AvisosSecretos.h"
#include "tests/support/EnlacePlantado.h"
#include "tests/support/EstadosPantalla.h"
#include "tests/support/MariaDBPrueba.h"
#include "tests/support/PantallaAusente.h"
#include "tests/support/ProxyTcp.h"
#include "tests/support/SitioBD.h"
#include "tests/support/SitioPrueba.h"
#include "tests/support/XvfbPrueba.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <malloc.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

QString Compilacion(const QString& ruta) { return qEnvironmentVariable("HAB_BINARY_DIR") + u'/' + ruta; }

struct Salida {
  int codigo = -1;
  QString texto;
  QString errores;
};

// A demo site with the library beside its settings (the library's program folder is the
// folder it was loaded from) and a registration folder of its own.
class SitioLibreria {
 public:
  // On the demo's SQLite file, or on the server the settings name.
  explicit SitioLibreria(const BaseDemoMySQL& mysql = {}) {
    CreaSitioDemo(sitio.Carpeta(), mysql);
    biblioteca = sitio.Ruta(QStringLiteral("libInterZRtmp.so"));
    EXPECT_TRUE(QFile::copy(Compilacion(QStringLiteral("comlibrary/libInterZRtmp.so")), biblioteca));
  }

  // The host runs with the test's environment less the variables named.
  Salida Host(const QStringList& argumentos, const QStringList& sinVariables = {}) const {
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    for (const QString& v : sinVariables) entorno.remove(v);
    return Host(argumentos, entorno);
  }
  Salida Host(const QStringList& argumentos, QProcessEnvironment entorno) const {
    QProcess p;
    entorno.insert(QStringLiteral("INTERZR_REGISTRO"), registro.path());
    p.setProcessEnvironment(entorno);
    p.setWorkingDirectory(QDir::tempPath());
    p.start(Compilacion(QStringLiteral("comlibrary/InterZRhost")), argumentos);
    EXPECT_TRUE(p.waitForFinished(60000));
    Salida s;
    s.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    s.texto = QString::fromUtf8(p.readAllStandardOutput());
    s.errores = QString::fromUtf8(p.readAllStandardError());
    return s;
  }

  SitioPrueba sitio{QStringLiteral("InterZRtmp")};
  QTemporaryDir registro;
  QString biblioteca;
};

// "key=value" of a host output line that starts with the command.
QString Campo(const QString& salida, const QString& orden, const QString& clave) {
  for (const QString& linea : salida.split(u'\n')) {
    if (!linea.startsWith(orden + u' ')) continue;
    const QRegularExpression re(QStringLiteral("(?:^| )") + clave + QStringLiteral("=(\\S*)"));
    const QRegularExpressionMatch m = re.match(linea);
    if (m.hasMatch()) return m.captured(1);
  }
  return QStringLiteral("<absent>");
}

QString Fecha(int dias) { return QDate::currentDate().addDays(dias).toString(QStringLiteral("yyyyMMdd")); }

TEST(InterZRtmpHost, RegistersThenIssuesAGuestCardAndReadsItBackInAnotherProcess) {
  SitioLibreria s;
  const Salida registro = s.Host({QStringLiteral("register"), s.biblioteca});
  ASSERT_EQ(registro.codigo, 0) << registro.texto.toStdString() << registro.errores.toStdString();

  QFile entrada(s.registro.filePath(QStringLiteral(INTERZR_PROGID)));
  ASSERT_TRUE(entrada.open(QIODevice::ReadOnly));
  const QString contenido = QString::fromUtf8(entrada.readAll());
  EXPECT_TRUE(contenido.contains(QStringLiteral("CLSID=" INTERZR_CLSID "\n")));
  EXPECT_TRUE(contenido.contains(QStringLiteral("InprocServer32=") + QFileInfo(s.biblioteca).absoluteFilePath() + u'\n'));
  EXPECT_TRUE(contenido.contains(QStringLiteral("ThreadingModel=Apartment\n")));

  const Salida r = s.Host({QStringLiteral("guest"), QStringLiteral("101"), Fecha(0), QStringLiteral("1400"), Fecha(2),
                           QStringLiteral("1200"), QStringLiteral("readroom"), QStringLiteral("readcard")});
  ASSERT_EQ(Campo(r.texto, QStringLiteral("guest"), QStringLiteral("status")), QStringLiteral("0"))
      << r.texto.toStdString() << r.errores.toStdString();

  // The same three requests through the API class of the interface program, on the same site,
  // give the same statuses and the same values back.
  QString esperado;
  {
    clsPrincipal api;
    QVariant room = QStringLiteral("101"), room2 = 0, room3 = 0;
    QString dIn = Fecha(0), tIn = QStringLiteral("1400"), dOut = Fecha(2), tOut = QStringLiteral("1200");
    QString safe = QStringLiteral("0"), doors = QStringLiteral("000000"), track2, seq = QStringLiteral("N");
    QString show = QStringLiteral("0"), host, uid, cadena;
    qint16 cartas = 1, lector = 1;
    const qint16 g = api.InterZR2_GuestCard(room, dIn, tIn, dOut, tOut, room2, room3, safe, doors, cartas, lector,
                                            track2, seq, show, host, uid, cadena);
    esperado += QStringLiteral("guest status=%1 UIDCard=%2\n").arg(g).arg(uid);
    QString rr, a, b, c, d, t2, h, u;
    lector = 1;
    const qint16 e1 = api.InterZR2_ReadRoom(lector, rr, a, b, c, d, t2, h, u);
    esperado += QStringLiteral("readroom status=%1 RoomNo=%2 DateIn=%3 TimeIn=%4 DateOut=%5 TimeOut=%6 UIDCard=%7\n")
                    .arg(e1).arg(rr, a, b, c, d, u);
    qint16 tipo = 0, numero = 0;
    QString room4, valid, sq, i1, i2, o1, o2, tr, hh, dec = cadena, uu;
    lector = 1;
    const qint16 e2 =
        api.InterZR2_ReadCard(lector, tipo, numero, room4, valid, sq, i1, i2, o1, o2, tr, hh, dec, uu);
    esperado += QStringLiteral(
                    "readcard status=%1 CardType=%2 CardNo=%3 RoomNo=%4 Valid=%5 SeqNo=%6 DateIn=%7 TimeIn=%8 "
                    "DateOut=%9 ")
                    .arg(e2).arg(tipo).arg(numero).arg(room4, valid, sq, i1, i2, o1) +
                QStringLiteral("TimeOut=%1 UIDCard=%2\n").arg(o2, uu);
  }
  CierraSitio();
  EXPECT_EQ(Campo(r.texto, QStringLiteral("readcard"), QStringLiteral("status")), QStringLiteral("0"));
  EXPECT_EQ(Campo(r.texto, QStringLiteral("readcard"), QStringLiteral("RoomNo")), QStringLiteral("0101"));
  EXPECT_EQ(Campo(r.texto, QStringLiteral("readcard"), QStringLiteral("DateOut")), Fecha(2));
  EXPECT_EQ(r.texto.toStdString(), esperado.toStdString());
  EXPECT_EQ(r.codigo, esperado.contains(QStringLiteral("status=1")) ? 1 : 0) << r.errores.toStdString();
}

// A host in another language: Python's ctypes alone, with nothing of ours but the library
// and the registration file, issues a card and reads it back.
// --help and --version answer on standard output and end with 0, creating no class; a
// command line without a command is an error, its usage on standard error.
TEST(InterZRtmpHost, HelpAndVersionAnswerOnStandardOutput) {
  SitioLibreria s;
  const struct {
    QStringList argumentos;
    int codigo;
    const char* salida;
    const char* errores;
  } casos[] = {
      {{QStringLiteral("--help")}, 0, "usage: InterZRhost", ""},
      {{QStringLiteral("-h")}, 0, "usage: InterZRhost", ""},
      {{QStringLiteral("--version")}, 0, "InterZRhost 1.", ""},
      {{}, 2, "", "usage: InterZRhost"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.argumentos.join(u' ').toStdString());
    const Salida r = s.Host(c.argumentos);
    EXPECT_EQ(r.codigo, c.codigo);
    // An empty text stands for nothing printed at all.
    const auto empieza = [](const QString& texto, const char* comienzo) {
      return *comienzo == '\0' ? texto.isEmpty() : texto.startsWith(QLatin1String(comienzo));
    };
    EXPECT_TRUE(empieza(r.texto, c.salida)) << r.texto.toStdString();
    EXPECT_TRUE(empieza(r.errores, c.errores)) << r.errores.toStdString();
  }
}

// Every argument is checked before the class is created: a card count or a date that cannot
// be read, out of range, or a word the host does not know is named on standard error (the
// word, where it stands, why), then the usage, status 2, and no card is made (a made card
// would leave a stay in the database).
TEST(InterZRtmpHost, AnArgumentThatCannotBeReadMakesNoCard) {
  SitioLibreria s;
  ASSERT_EQ(s.Host({QStringLiteral("register"), s.biblioteca}).codigo, 0);
  const QStringList guest = {QStringLiteral("guest"), QStringLiteral("101"), Fecha(0), QStringLiteral("1400"), Fecha(2),
                             QStringLiteral("1200")};
  const struct {
    const char* nombre;
    QStringList argumentos;
    const char* motivo;  // the line before the usage: the word refused, where and why
  } casos[] = {
      {"a negative card count", guest + QStringList{QStringLiteral("-5")}, "guest CARDS '-5' is no card count (1 to 9999)"},
      {"a card count out of range", guest + QStringList{QStringLiteral("40000")},
       "guest CARDS '40000' is no card count (1 to 9999)"},
      {"no card at all", guest + QStringList{QStringLiteral("0")}, "guest CARDS '0' is no card count (1 to 9999)"},
      {"a card count that is no number", guest + QStringList{QStringLiteral("abc")},
       "guest CARDS 'abc' is no card count (1 to 9999)"},
      {"common doors that are no 0/1", guest + QStringList{QStringLiteral("1"), QStringLiteral("01x")},
       "guest COMMONDOORS '01x' is not one 0 or 1 per common door"},
      {"an impossible date",
       {QStringLiteral("guest"), QStringLiteral("101"), QStringLiteral("20240231"), QStringLiteral("1400"), Fecha(2),
        QStringLiteral("1200")},
       "guest DATEIN '20240231' is no date (yyyymmdd, or 00000000)"},
      {"an hour out of range",
       {QStringLiteral("guest"), QStringLiteral("101"), Fecha(0), QStringLiteral("2500"), Fecha(2),
        QStringLiteral("1200")},
       "guest TIMEIN '2500' is no time (hhmm)"},
      {"a departure of zeros",
       {QStringLiteral("guest"), QStringLiteral("101"), Fecha(0), QStringLiteral("1400"), QStringLiteral("00000000"),
        QStringLiteral("1200")},
       "guest DATEOUT '00000000' is no date (yyyymmdd)"},
      {"a guest command cut short", {QStringLiteral("guest"), QStringLiteral("101"), Fecha(0)},
       "guest needs ROOM DATEIN TIMEIN DATEOUT TIMEOUT, and 2 of them are given"},
      {"a word it does not know", QStringList{QStringLiteral("help")},
       "'help' is no command (guest, readroom, readcard; register or unregister LIBRARY alone)"},
      {"a stray word after a command", QStringList{QStringLiteral("readroom"), QStringLiteral("now")},
       "'now' is no command (guest, readroom, readcard; register or unregister LIBRARY alone)"},
      {"register without its library", QStringList{QStringLiteral("register")},
       "register needs LIBRARY, the library's file, and nothing else"},
      {"unregister with more than its library",
       QStringList{QStringLiteral("unregister"), QStringLiteral("libInterZRtmp.so"), QStringLiteral("readroom")},
       "unregister needs LIBRARY, the library's file, and nothing else"},
      {"a reader that is no number", {QStringLiteral("--reader"), QStringLiteral("x"), QStringLiteral("readroom")},
       "--reader 'x' is no reader number (0 to 32767)"},
      {"a reader without its number", {QStringLiteral("--reader")}, "--reader needs a value"},
      {"a show-message other than 0 or 1", QStringList{QStringLiteral("--show-message"), QStringLiteral("yes")} + guest,
       "--show-message 'yes' is neither 0 nor 1"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const Salida r = s.Host(c.argumentos);
    EXPECT_EQ(r.codigo, 2);
    EXPECT_TRUE(r.texto.isEmpty()) << r.texto.toStdString();
    EXPECT_TRUE(r.errores.startsWith(QStringLiteral("InterZRhost: ") + QLatin1String(c.motivo) +
                                     QStringLiteral("\nusage: InterZRhost")))
        << r.errores.toStdString();
  }
  int estancias = -1;
  {
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("argumentos"));
    bd.setDatabaseName(s.sitio.Ruta(QStringLiteral("hotel.mdb")));
    ASSERT_TRUE(bd.open());
    QSqlQuery q(QStringLiteral("select count(*) from checkin"), bd);
    if (q.next()) estancias = q.value(0).toInt();
    bd.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("argumentos"));
  EXPECT_EQ(estancias, 0);
  // The same command line with a count and doors that read well makes its card.
  const Salida bien = s.Host(guest + QStringList{QStringLiteral("1"), QStringLiteral("01")});
  EXPECT_EQ(Campo(bien.texto, QStringLiteral("guest"), QStringLiteral("status")), QStringLiteral("0"))
      << bien.errores.toStdString();
}

// The library writes its logs, cfg.xml and secrets.xml in its folder and its registration
// file in the registration folder: a link planted at any of them is refused, said on the
// host's standard error, and its target left as it was; the card is issued all the same.
TEST(InterZRtmpHost, NothingIsWrittenThroughALink) {
  SitioLibreria s;
  const QString entrada = s.registro.filePath(QStringLiteral(INTERZR_PROGID));
  {
    EnlacePlantado enlace(entrada, false);
    const Salida r = s.Host({QStringLiteral("register"), s.biblioteca});
    EXPECT_EQ(r.codigo, 2);
    EXPECT_TRUE(r.errores.contains(TextoEnlace(entrada))) << r.errores.toStdString();
    QString motivo;
    EXPECT_TRUE(enlace.Intacto(&motivo)) << motivo.toStdString();
  }
  ASSERT_EQ(s.Host({QStringLiteral("register"), s.biblioteca}).codigo, 0);
  s.sitio.PonMarca(QStringLiteral("debug.txt"));
  const QString yymm = QDate::currentDate().toString(QStringLiteral("yyMM"));
  const QByteArray cfg = s.sitio.Lee(QStringLiteral("cfg.xml"));
  std::vector<std::unique_ptr<EnlacePlantado>> enlaces;
  enlaces.push_back(std::make_unique<EnlacePlantado>(s.sitio.Ruta(QStringLiteral("InterZRtmp_") + yymm + QStringLiteral("_datos.log")), false));
  enlaces.push_back(std::make_unique<EnlacePlantado>(s.sitio.Ruta(QStringLiteral("secrets.xml")), true));
  enlaces.push_back(std::make_unique<EnlacePlantado>(s.sitio.Ruta(QStringLiteral("cfg.xml")), false, cfg));
  const Salida r = s.Host({QStringLiteral("guest"), QStringLiteral("101"), Fecha(0), QStringLiteral("1400"), Fecha(2),
                           QStringLiteral("1200")});
  EXPECT_EQ(Campo(r.texto, QStringLiteral("guest"), QStringLiteral("status")), QStringLiteral("0"))
      << r.errores.toStdString();
  const QByteArray log = s.sitio.Lee(QStringLiteral("InterZRtmp") + yymm + QStringLiteral("_log.log"));
  for (const auto& e : enlaces) {
    QString motivo;
    EXPECT_TRUE(e->Intacto(&motivo)) << e->Ruta().toStdString() << ": " << motivo.toStdString();
    EXPECT_EQ(r.errores.count(QStringLiteral("InterZRtmp: ") + TextoEnlace(e->Ruta())), 1) << r.errores.toStdString();
    EXPECT_TRUE(log.contains(TextoEnlace(e->Ruta()).toLocal8Bit())) << log.toStdString();
  }
  enlaces.clear();
  // The error log itself, which a count above the site's limit (20) writes to.
  EnlacePlantado errores(s.sitio.Ruta(QStringLiteral("InterZRtmp") + yymm + QStringLiteral("_log.log")), false);
  const Salida r2 = s.Host({QStringLiteral("guest"), QStringLiteral("101"), Fecha(0), QStringLiteral("1400"), Fecha(2),
                            QStringLiteral("1200"), QStringLiteral("21")});
  EXPECT_TRUE(r2.errores.contains(TextoEnlace(errores.Ruta()))) << r2.errores.toStdString();
  QString motivo;
  EXPECT_TRUE(errores.Intacto(&motivo)) << motivo.toStdString();
}

// Logs the library cannot write (a folder in each one's place): each is said once on the
// host's standard error, from the first call, however many lines it then loses; the card
// is issued all the same.
TEST(InterZRtmpHost, ALogThatCannotBeWrittenIsSaidOnce) {
  SitioLibreria s;
  ASSERT_EQ(s.Host({QStringLiteral("register"), s.biblioteca}).codigo, 0);
  s.sitio.PonMarca(QStringLiteral("debug.txt"));
  const QString yymm = QDate::currentDate().toString(QStringLiteral("yyMM"));
  const struct {
    const char* cual;
    QString ruta;
  } logs[] = {{"error log", s.sitio.Ruta(QStringLiteral("InterZRtmp") + yymm + QStringLiteral("_log.log"))},
              {"traffic log", s.sitio.Ruta(QStringLiteral("InterZRtmp_") + yymm + QStringLiteral("_datos.log"))}};
  for (const auto& l : logs) ASSERT_TRUE(QDir().mkdir(l.ruta));
  // A count above the site's limit (20): an error line besides the traffic.
  const Salida r = s.Host({QStringLiteral("guest"), QStringLiteral("101"), Fecha(0), QStringLiteral("1400"), Fecha(2),
                           QStringLiteral("1200"), QStringLiteral("21")});
  EXPECT_TRUE(r.texto.contains(QStringLiteral("guest status="))) << r.texto.toStdString();
  for (const auto& l : logs)
    EXPECT_EQ(r.errores.count(QStringLiteral("InterZRtmp: the %1 %2 cannot be written: a folder lies at its path; its "
                                             "lines are lost until it can be\n")
                                  .arg(QLatin1String(l.cual), l.ruta)),
              1)
        << r.errores.toStdString();
}

// The library reads the same cfg.xml and secrets.xml as the interface program, from its own
// folder: each that its group or anyone may read or write is warned of on the host's
// standard error, with the chmod that cures it; at 0600 nothing is said of them.
// A card number given as the room of a library call, with the request's trace on
// (debug2.txt): the library's logs hold no twelve characters of it, whether its shape ends
// where the value does (a "D" and an expiry cut short) or is known by its check digit.
TEST(InterZRtmpHost, ACardNumberAsTheRoomStaysOutOfTheLogs) {
  SitioLibreria s;
  ASSERT_EQ(s.Host({QStringLiteral("register"), s.biblioteca}).codigo, 0);
  s.sitio.PonMarca(QStringLiteral("debug.txt"));
  s.sitio.PonMarca(QStringLiteral("debug2.txt"));
  const QString habitaciones[] = {
      QStringLiteral("4168765432109876 D"), QStringLiteral("4168765432109876d"), QStringLiteral("4168765432109876 D25"),
      QStringLiteral("4168 7654 3210 9872"), QStringLiteral("XX4168765432109872"),
  };
  for (const QString& habitacion : habitaciones) {
    const Salida r = s.Host({QStringLiteral("guest"), habitacion, Fecha(0), QStringLiteral("1400"), Fecha(2),
                             QStringLiteral("1200")});
    EXPECT_NE(Campo(r.texto, QStringLiteral("guest"), QStringLiteral("status")), QStringLiteral("0")) << r.texto.toStdString();
  }
  QByteArray logs;
  for (const QString& nombre : QDir(s.sitio.Carpeta()).entryList({QStringLiteral("*.log")}, QDir::Files))
    logs += s.sitio.Lee(nombre);
  EXPECT_EQ(logs.count("|TarjetaUsuario|0||RoomNo="), std::size(habitaciones)) << logs.toStdString();
  for (const QString& habitacion : habitaciones) {
    const qsizetype primero = habitacion.indexOf(u'4');
    for (qsizetype i = primero; i + 12 <= qMin(habitacion.size(), primero + 19); ++i)
      EXPECT_FALSE(logs.contains(habitacion.mid(i, 12).toLatin1())) << habitacion.mid(i, 12).toStdString() << "\n"
                                                                    << logs.toStdString();
  }
}

TEST(InterZRtmpHost, AFileOfSecretsOthersMayReadIsWarnedOf) {
  SitioLibreria s;
  ASSERT_EQ(s.Host({QStringLiteral("register"), s.biblioteca}).codigo, 0);
  s.sitio.Escribe(QStringLiteral("secrets.xml"), "<Habitalis/>\n");
  const QStringList ficheros = {s.sitio.Ruta(QStringLiteral("cfg.xml")), s.sitio.Ruta(QStringLiteral("secrets.xml"))};
  for (const mode_t modo : {0600, 0640, 0644, 0660, 0604}) {
    SCOPED_TRACE(QString::number(modo, 8).toStdString());
    for (const QString& f : ficheros) ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), modo), 0);
    const Salida r = s.Host({QStringLiteral("readroom")});
    EXPECT_TRUE(r.texto.contains(QStringLiteral("readroom status="))) << r.texto.toStdString();
    CompruebaAvisosSecretos(r.errores, QStringLiteral("InterZRtmp"), ficheros, modo);
  }
}

TEST(InterZRtmpHost, APythonHostUsesTheClassThroughCtypes) {
  if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3"))) GTEST_SKIP() << "no /usr/bin/python3";
  SitioLibreria s;
  ASSERT_EQ(s.Host({QStringLiteral("register"), s.biblioteca}).codigo, 0);
  QProcess p;
  QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
  entorno.insert(QStringLiteral("INTERZR_REGISTRO"), s.registro.path());
  p.setProcessEnvironment(entorno);
  p.start(QStringLiteral("/usr/bin/python3"),
          {qEnvironmentVariable("HAB_SOURCE_DIR") + QStringLiteral("/tests/comlibrary/host_ctypes.py"),
           QStringLiteral("101"), Fecha(0), QStringLiteral("1400"), Fecha(2), QStringLiteral("1200")});
  ASSERT_TRUE(p.waitForFinished(60000));
  const QString salida = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_EQ(Campo(salida, QStringLiteral("guest"), QStringLiteral("status")), QStringLiteral("0")) << salida.toStdString();
  EXPECT_NE(Campo(salida, QStringLiteral("guest"), QStringLiteral("image")), QStringLiteral("0"));
  EXPECT_EQ(Campo(salida, QStringLiteral("readcard"), QStringLiteral("status")), QStringLiteral("0"));
  EXPECT_EQ(Campo(salida, QStringLiteral("readcard"), QStringLiteral("RoomNo")), QStringLiteral("0101"));
  EXPECT_EQ(Campo(salida, QStringLiteral("readcard"), QStringLiteral("DateOut")), Fecha(2));
}

// The host stays alive whatever the library meets: a site without its database answers 27,
// and an unregistered class is reported without loading anything.
TEST(InterZRtmpHost, MissingDatabaseAnswers27AndUnregisterRemovesTheClass) {
  SitioLibreria s;
  ASSERT_EQ(s.Host({QStringLiteral("register"), s.biblioteca}).codigo, 0);
  ASSERT_TRUE(QFile::remove(s.sitio.Ruta(QStringLiteral("hotel.mdb"))));
  s.sitio.PonMarca(QStringLiteral("debug.txt"));
  const QStringList guest = {QStringLiteral("guest"), QStringLiteral("101"), Fecha(0), QStringLiteral("1400"),
                             Fecha(1), QStringLiteral("1200"), QStringLiteral("guest"), QStringLiteral("102"),
                             Fecha(0), QStringLiteral("1400"), Fecha(1), QStringLiteral("1200")};
  const Salida r = s.Host(guest);
  EXPECT_EQ(r.codigo, 1) << r.errores.toStdString();
  // Both requests answered: the process lived through the first failure.
  EXPECT_EQ(r.texto.count(QStringLiteral("guest status=27 ")), 2) << r.texto.toStdString();
  // The library's log is named after the library file and lies in its folder.
  const QString log =
      QStringLiteral("InterZRtmp") + QDate::currentDate().toString(QStringLiteral("yyMM")) + QStringLiteral("_log.log");
  EXPECT_TRUE(QString::fromLatin1(s.sitio.Lee(log)).contains(QStringLiteral("Database not found: ")))
      << log.toStdString();

  ASSERT_EQ(s.Host({QStringLiteral("unregister"), s.biblioteca}).codigo, 0);
  EXPECT_FALSE(QFile::exists(s.registro.filePath(QStringLiteral(INTERZR_PROGID))));
  const Salida sinClase = s.Host({QStringLiteral("readroom")});
  EXPECT_EQ(sinClase.codigo, 2);
  EXPECT_TRUE(sinClase.errores.contains(QStringLiteral("Class not registered"))) << sinClase.errores.toStdString();

  ASSERT_EQ(s.Host({QStringLiteral("register"), s.biblioteca}).codigo, 0);
  EXPECT_EQ(s.Host(guest).texto.count(QStringLiteral("guest status=27 ")), 2);
}

// The host's site on a server that cannot be reached: the message the library shows says
// in words what was lost and where, although the language texts that would say it live on
// that server, and not that the program closes; the request answers 27.
TEST(InterZRtmpHost, AnUnreachableServerIsSaidInWords) {
  SALTA_SIN_MARIADB();
  BaseMariaDBPrueba base;
  const ServidorMariaDB& servidor = base.Servidor();
  SitioLibreria s(BaseDemoMySQL{servidor.host, servidor.puerto, servidor.usuario, servidor.password, base.Nombre()});
  ProxyTcp relevo(servidor.host, static_cast<quint16>(servidor.puerto.toUInt()));
  {
    DocumentoXml doc;
    ASSERT_TRUE(CfgXml_Cargar(doc, s.sitio.Ruta(QStringLiteral("cfg.xml"))));
    CfgXml_Escribir(doc, QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    CfgXml_Escribir(doc, QStringLiteral("Port"), QString::number(relevo.Puerto()));
    CfgXml_Guardar(doc, s.sitio.Ruta(QStringLiteral("cfg.xml")));
  }
  relevo.Detiene();
  ASSERT_EQ(s.Host({QStringLiteral("register"), s.biblioteca}).codigo, 0);
  for (const char* mostrar : {"0", "1"}) {
    SCOPED_TRACE(mostrar);
    const Salida r = s.Host({QStringLiteral("--show-message"), QString::fromLatin1(mostrar), QStringLiteral("guest"),
                             QStringLiteral("101"), Fecha(0), QStringLiteral("1400"), Fecha(1), QStringLiteral("1200")},
                            {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY")});
    EXPECT_TRUE(r.texto.contains(QStringLiteral("guest status=27 "))) << r.texto.toStdString();
    EXPECT_FALSE(r.errores.contains(QStringLiteral("NO TEXT"))) << r.errores.toStdString();
    EXPECT_TRUE(r.errores.contains(QStringLiteral("The connection to the database has been lost. (MariaDB at 127.0.0.1:%1)")
                                       .arg(relevo.Puerto())))
        << r.errores.toStdString();
    // The host carries on after the call: nothing says that a program closes.
    EXPECT_FALSE(r.errores.contains(QStringLiteral("will close"))) << r.errores.toStdString();
  }
}

void ModoAlquiler(const SitioLibreria& s) {
  {
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ticket"));
    bd.setDatabaseName(s.sitio.Ruta(QStringLiteral("hotel.mdb")));
    ASSERT_TRUE(bd.open());
    QSqlQuery q(bd);
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE cfg SET appnombre = 'QUORVEL'")));
    bd.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("ticket"));
}

// In the rental product mode a guest request prints the rental ticket instead: silent from
// the host, accepted for a room of the hotel, refused for a room that does not exist.
TEST(InterZRtmpHost, RentalModeAcceptsTheSilentTicketForARoomOfTheHotel) {
  SitioLibreria s;
  ASSERT_EQ(s.Host({QStringLiteral("register"), s.biblioteca}).codigo, 0);
  ModoAlquiler(s);
  const Salida r = s.Host({QStringLiteral("guest"), QStringLiteral("101"), Fecha(0), QStringLiteral("1400"), Fecha(1),
                           QStringLiteral("1200"), QStringLiteral("guest"), QStringLiteral("9999"), Fecha(0),
                           QStringLiteral("1400"), Fecha(1), QStringLiteral("1200")});
  EXPECT_EQ(r.texto.toStdString(), "guest status=0 UIDCard=\nguest status=1 UIDCard=\n") << r.errores.toStdString();
}

// A host without a display that opens (none named, or a DISPLAY naming an X server that is
// not there, refuses the host, closes the connection or never answers): the library makes a
// core application, within the display check's deadline, instead of Qt ending or holding the
// host; the silent ticket still works, and a ticket that asks a person is refused with a
// logged error; the host lives on.
TEST(InterZRtmpHost, WithoutADisplayThatOpensTheInteractiveTicketIsRefusedAndTheHostLives) {
  SitioLibreria s;
  ASSERT_EQ(s.Host({QStringLiteral("register"), s.biblioteca}).codigo, 0);
  ModoAlquiler(s);
  s.sitio.PonMarca(QStringLiteral("debug.txt"));
  const PantallasQueNoAbren pantallas;
  ASSERT_TRUE(pantallas.Error().isEmpty()) << pantallas.Error().toStdString();
  const QStringList guest = {QStringLiteral("guest"), QStringLiteral("101"), Fecha(0), QStringLiteral("1400"),
                             Fecha(1), QStringLiteral("1200")};
  const Salida silencioso =
      s.Host(QStringList{QStringLiteral("--show-message"), QStringLiteral("0")} + guest, pantallas.Filas()[0].Entorno());
  EXPECT_EQ(silencioso.texto.toStdString(), "guest status=0 UIDCard=\n") << silencioso.errores.toStdString();
  for (const PantallaQueNoAbre& pantalla : pantallas.Filas()) {
    SCOPED_TRACE(pantalla.nombre);
    for (const QString& f : QDir(s.sitio.Carpeta()).entryList({QStringLiteral("*_log.log")}, QDir::Files))
      QFile::remove(s.sitio.Ruta(f));
    const Salida persona =
        s.Host(QStringList{QStringLiteral("--show-message"), QStringLiteral("1")} + guest + guest, pantalla.Entorno());
    EXPECT_EQ(persona.codigo, 1) << persona.errores.toStdString();
    EXPECT_EQ(persona.texto.toStdString(), "guest status=1 UIDCard=\nguest status=1 UIDCard=\n");
    // Nothing of the display check reaches the host's standard error.
    EXPECT_EQ(persona.errores.toStdString(), "");
    QByteArray logs;
    for (const QString& f : QDir(s.sitio.Carpeta()).entryList({QStringLiteral("*_log.log")}, QDir::Files))
      logs += s.sitio.Lee(f);
    EXPECT_TRUE(logs.contains("The host has no GUI application to show the rental ticket in")) << logs.toStdString();
  }
  // A host with neither XAUTHORITY nor HOME (as some services run) has no cookie file to read,
  // and nothing is said of one.
  for (const PantallaQueNoAbre& pantalla : pantallas.Filas()) {
    if (pantalla.display.isEmpty()) continue;
    SCOPED_TRACE(pantalla.nombre + ", without XAUTHORITY and HOME");
    QProcessEnvironment entorno = pantalla.Entorno();
    entorno.remove(QStringLiteral("XAUTHORITY"));
    entorno.remove(QStringLiteral("HOME"));
    const Salida r = s.Host(guest, entorno);
    EXPECT_EQ(r.texto.toStdString(), "guest status=0 UIDCard=\n") << r.errores.toStdString();
    EXPECT_EQ(r.errores.toStdString(), "");
  }
}

// Two guest requests from a host whose environment holds these variables: every platform the
// host names, every display, leaves the host alive with its cards made.
Salida DosHuespedes(const SitioLibreria& s, const QProcessEnvironment& entorno) {
  const QStringList guest = {QStringLiteral("guest"), QStringLiteral("101"), Fecha(0), QStringLiteral("1400"),
                             Fecha(1), QStringLiteral("1200")};
  const Salida r = s.Host(guest + guest, entorno);
  EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
  EXPECT_EQ(r.texto.count(QStringLiteral("guest status=0 ")), 2) << r.texto.toStdString();
  return r;
}

// Every platform a host may name, in every display state: the host lives (never Qt's abort,
// status 134), its cards are made, and it is done within the display check's deadlines. A
// platform that cannot start there (no plugin, a plugin that cannot be loaded, a display that
// is not there, refuses or never answers, a device that cannot be checked) leaves the
// library without windows, said once on standard error; a list falls back to its next entry.
TEST(InterZRtmpHost, EveryPlatformInEveryDisplayStateLeavesTheHostAlive) {
  SALTA_SIN_XVFB();
  const EstadosPantalla estados;
  ASSERT_TRUE(estados.Error().isEmpty()) << estados.Error().toStdString();
  // A site and a host per platform, the hosts of one display state run at once.
  std::vector<std::unique_ptr<SitioLibreria>> sitios;
  for (size_t i = 0; i < std::size(kFilasPlataforma); ++i) {
    sitios.push_back(std::make_unique<SitioLibreria>());
    ASSERT_EQ(sitios.back()->Host({QStringLiteral("register"), sitios.back()->biblioteca}).codigo, 0);
  }
  const QStringList guest = {QStringLiteral("guest"), QStringLiteral("101"), Fecha(0), QStringLiteral("1400"),
                             Fecha(1), QStringLiteral("1200")};
  for (const auto& estado : kEstadosPantalla) {
    std::vector<std::unique_ptr<QProcess>> hosts;
    QElapsedTimer reloj;
    reloj.start();
    for (size_t i = 0; i < std::size(kFilasPlataforma); ++i) {
      auto p = std::make_unique<QProcess>();
      QProcessEnvironment entorno =
          estados.Entorno(estado.estado, QString::fromLatin1(kFilasPlataforma[i].plataforma));
      entorno.insert(QStringLiteral("INTERZR_REGISTRO"), sitios[i]->registro.path());
      p->setProcessEnvironment(entorno);
      p->setWorkingDirectory(QDir::tempPath());
      p->start(Compilacion(QStringLiteral("comlibrary/InterZRhost")), guest + guest);
      hosts.push_back(std::move(p));
    }
    for (size_t i = 0; i < hosts.size(); ++i) {
      const FilaPlataforma& fila = kFilasPlataforma[i];
      SCOPED_TRACE(std::string(fila.nombre) + ", " + estado.nombre);
      QProcess& p = *hosts[i];
      ASSERT_TRUE(p.waitForFinished(30000)) << "the host is still running";
      // Two display checks (X, Wayland) of 3 seconds at most, and the cards.
      EXPECT_LT(reloj.elapsed(), 20000);
      EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(p.exitCode(), 0);
      const QString texto = QString::fromUtf8(p.readAllStandardOutput());
      const QString errores = QString::fromUtf8(p.readAllStandardError());
      EXPECT_EQ(texto.count(QStringLiteral("guest status=0 ")), 2) << texto.toStdString() << errores.toStdString();
      if (const QString linea = estados.Linea(fila, estado.estado); !linea.isEmpty()) {
        EXPECT_TRUE(errores.startsWith(QStringLiteral("InterZRtmp: ") + linea)) << errores.toStdString();
        EXPECT_TRUE(errores.endsWith(QStringLiteral("); it runs without windows\n"))) << errores.toStdString();
        EXPECT_EQ(errores.count(u'\n'), 1) << errores.toStdString();
      } else {
        EXPECT_FALSE(errores.contains(QStringLiteral("InterZRtmp:"))) << errores.toStdString();
      }
    }
  }
}

// On a working X display the host gets Qt's X platform, named or not; a screen that the X
// server does not have leaves it headless instead of ended (said on standard error only where
// the host named Qt's X platform).
TEST(InterZRtmpHost, OnAWorkingXDisplayOnlyAScreenItHasIsTaken) {
  SALTA_SIN_XVFB();
  const XvfbPrueba xvfb;
  ASSERT_TRUE(xvfb.Error().isEmpty()) << xvfb.Error().toStdString();
  SitioLibreria s;
  ASSERT_EQ(s.Host({QStringLiteral("register"), s.biblioteca}).codigo, 0);
  const QString sinPantalla = QStringLiteral(
      "InterZRtmp: QT_QPA_PLATFORM=xcb names no platform that can start here (xcb: DISPLAY=%1.7: the X server has no "
      "screen 7 (it has 1)); it runs without windows\n").arg(xvfb.Display());
  const struct {
    const char* pantalla;    // after the display number
    const char* plataforma;  // QT_QPA_PLATFORM, "" for none
    QString errores;
  } casos[] = {
      {"", "", {}}, {"", "xcb", {}}, {".0", "xcb", {}}, {".7", "", {}}, {".7", "xcb", sinPantalla},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string("screen '") + c.pantalla + "', platform '" + c.plataforma + "'");
    QProcessEnvironment entorno = xvfb.Entorno();
    entorno.insert(QStringLiteral("DISPLAY"), xvfb.Display() + QLatin1String(c.pantalla));
    if (*c.plataforma != '\0') entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.plataforma));
    EXPECT_EQ(DosHuespedes(s, entorno).errores.toStdString(), c.errores.toStdString());
  }
}

TEST(InterZRtmpRegistro, ProgIDsNeverNameAFileOutsideTheFolder) {
  struct Caso {
    const char* progId;
    bool valido;
  };
  const Caso casos[] = {{"InterZR_20.clsPrincipal", true}, {"../x", false},   {"a/b", false},
                        {".oculto", false},                {"", false},       {"a b", false}};
  for (const Caso& c : casos) EXPECT_EQ(ProgIDValido(QString::fromUtf8(c.progId)), c.valido) << c.progId;
}

// The library carries the API layer and below, and never the PMS listener: its symbol table
// (every symbol, also those the export list hides) holds the API class and no code of the link.
TEST(InterZRtmpBiblioteca, CarriesTheApiClassAndNotThePmsListener) {
  QProcess nm;
  nm.start(QStringLiteral("nm"), {QStringLiteral("-C"), Compilacion(QStringLiteral("comlibrary/libInterZRtmp.so"))});
  ASSERT_TRUE(nm.waitForFinished(60000));
  ASSERT_EQ(nm.exitCode(), 0);
  const QString simbolos = QString::fromUtf8(nm.readAllStandardOutput());
  EXPECT_TRUE(simbolos.contains(QStringLiteral("clsPrincipal::InterZR2_GuestCard")));
  EXPECT_FALSE(simbolos.contains(QStringLiteral("slForm")));
  EXPECT_FALSE(simbolos.contains(QStringLiteral("Salir_App")));

  // Only the entry points are exported.
  QProcess nmD;
  nmD.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                   Compilacion(QStringLiteral("comlibrary/libInterZRtmp.so"))});
  ASSERT_TRUE(nmD.waitForFinished(60000));
  QStringList exportados;
  for (const QString& linea : QString::fromUtf8(nmD.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList partes = linea.split(u' ', Qt::SkipEmptyParts);
    if (partes.size() == 3 && partes[1] == QStringLiteral("T")) exportados << partes[2];
  }
  exportados.sort();
  EXPECT_EQ(exportados.join(u','),
            QStringLiteral("DllCanUnloadNow,DllGetClassObject,DllRegisterServer,DllUnregisterServer,"
                           "InterZR_AllocString,InterZR_FreeString"));
}

}  // namespace

namespace {

// A guest card through the library's exported class, loaded by dlopen into this process.
struct Resultado {
  INTERZR_HRESULT hr = INTERZR_E_FAIL;
  int16_t estado = -1;
  std::string imagen;
  std::string habitacionLeida;
  int16_t estadoLectura = -1;
};

Resultado EmiteYLee(InterZR_clsPrincipal* o, const std::string& habitacion, const QString& entrada,
                    const QString& salida, int16_t cartas = 1) {
  Resultado r;
  InterZR_Variant room{INTERZR_VT_BSTR, 0, ::strdup(habitacion.c_str())};
  InterZR_Variant room2{INTERZR_VT_I4, 0, nullptr}, room3{INTERZR_VT_I4, 0, nullptr};
  char* dIn = ::strdup(entrada.toUtf8().constData());
  char* tIn = ::strdup("1400");
  char* dOut = ::strdup(salida.toUtf8().constData());
  char* tOut = ::strdup("1200");
  char* show = ::strdup("0");
  char* cadena = nullptr;
  int16_t lector = 1;
  // Optional texts omitted (NULL) arrive as empty texts.
  r.hr = o->lpVtbl->InterZR2_GuestCard(o, &room, &dIn, &tIn, &dOut, &tOut, &room2, &room3, nullptr, nullptr, &cartas,
                                       &lector, nullptr, nullptr, &show, nullptr, nullptr, &cadena, &r.estado);
  r.imagen = cadena ? cadena : "";
  int16_t tipo = 0, numero = 0;
  char* leida = nullptr;
  char* decodifica = ::strdup(r.imagen.c_str());
  lector = 1;
  o->lpVtbl->InterZR2_ReadCard(o, &lector, &tipo, &numero, &leida, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, &decodifica, nullptr, &r.estadoLectura);
  r.habitacionLeida = leida ? leida : "";
  for (char* p : {dIn, tIn, dOut, tOut, show, cadena, leida, decodifica}) std::free(p);
  if (room.vt == INTERZR_VT_BSTR) std::free(room.bstrVal);
  return r;
}

// Two host threads, each with its own object, issue cards at the same time; each gets its own
// card back, and a bad pointer is refused without harm.
TEST(InterZRtmpHilos, TwoThreadsIssueCardsAtOnceWithoutMixingTheirCards) {
  SitioLibreria s;
  void* h = ::dlopen(QFile::encodeName(s.biblioteca).constData(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << ::dlerror();
  auto obtener = reinterpret_cast<InterZR_DllGetClassObject_t>(::dlsym(h, "DllGetClassObject"));
  ASSERT_NE(obtener, nullptr);
  void* f = nullptr;
  ASSERT_EQ(obtener(INTERZR_CLSID, INTERZR_IID_IClassFactory, &f), INTERZR_S_OK);
  auto* fabrica = static_cast<InterZR_ClassFactory*>(f);
  void* objetos[2] = {nullptr, nullptr};
  for (void*& o : objetos) ASSERT_EQ(fabrica->lpVtbl->CreateInstance(fabrica, nullptr, INTERZR_IID_clsPrincipal, &o), 0);
  EXPECT_EQ(obtener("{00000000-0000-0000-0000-000000000000}", INTERZR_IID_IClassFactory, &f),
            INTERZR_CLASS_E_CLASSNOTAVAILABLE);

  const QString entrada = Fecha(0), salida = Fecha(3);
  Resultado resultados[2];
  const std::string habitaciones[2] = {"101", "102"};
  {
    std::thread a([&] { resultados[0] = EmiteYLee(static_cast<InterZR_clsPrincipal*>(objetos[0]), habitaciones[0], entrada, salida); });
    std::thread b([&] { resultados[1] = EmiteYLee(static_cast<InterZR_clsPrincipal*>(objetos[1]), habitaciones[1], entrada, salida); });
    a.join();
    b.join();
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(resultados[i].hr, INTERZR_S_OK);
    EXPECT_EQ(resultados[i].estado, 0) << i;
    EXPECT_EQ(resultados[i].estadoLectura, 0) << i;
    EXPECT_EQ(resultados[i].habitacionLeida, "0" + habitaciones[i]) << i;
  }
  int16_t estado = 0;
  auto* o = static_cast<InterZR_clsPrincipal*>(objetos[0]);
  EXPECT_EQ(o->lpVtbl->InterZR2_ReadRoom(o, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr),
            INTERZR_E_POINTER);
  (void)estado;

  auto poderDescargar = reinterpret_cast<InterZR_DllRegisterServer_t>(::dlsym(h, "DllCanUnloadNow"));
  EXPECT_EQ(poderDescargar(), INTERZR_S_FALSE);
  for (void* p : objetos) static_cast<InterZR_clsPrincipal*>(p)->lpVtbl->Release(static_cast<InterZR_clsPrincipal*>(p));
  EXPECT_EQ(poderDescargar(), INTERZR_S_OK);
}

// How many descriptors of this process have the file open.
int DescriptoresAbiertos(const QString& fichero) {
  const QString buscado = QFileInfo(fichero).canonicalFilePath();
  int n = 0;
  for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System)) {
    if (fd.symLinkTarget() == buscado) ++n;
  }
  return n;
}

// Each host thread is an apartment: its start-up opens the lock database on connections of its
// own, which stay open between its calls and are closed when the thread ends.
TEST(InterZRtmpHilos, EachThreadKeepsItsOwnDatabaseConnectionsUntilItEnds) {
  SitioLibreria s;
  const QString hotel = s.sitio.Ruta(QStringLiteral("hotel.mdb"));
  ASSERT_TRUE(QFileInfo::exists(hotel));
  void* h = ::dlopen(QFile::encodeName(s.biblioteca).constData(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << ::dlerror();
  auto obtener = reinterpret_cast<InterZR_DllGetClassObject_t>(::dlsym(h, "DllGetClassObject"));
  void* f = nullptr;
  ASSERT_EQ(obtener(INTERZR_CLSID, INTERZR_IID_IClassFactory, &f), INTERZR_S_OK);
  auto* fabrica = static_cast<InterZR_ClassFactory*>(f);
  InterZR_clsPrincipal* objetos[2] = {nullptr, nullptr};
  for (auto*& o : objetos) {
    void* v = nullptr;
    ASSERT_EQ(fabrica->lpVtbl->CreateInstance(fabrica, nullptr, INTERZR_IID_clsPrincipal, &v), 0);
    o = static_cast<InterZR_clsPrincipal*>(v);
  }
  // Loading the library and creating its objects opens nothing: the first call does.
  const int antes = DescriptoresAbiertos(hotel);
  EXPECT_EQ(antes, 0);
  const QString entrada = Fecha(0), salida = Fecha(3);
  Resultado resultados[2];
  std::latch hecho0(1), hecho1(1), fin(1);
  std::thread a([&] {
    resultados[0] = EmiteYLee(objetos[0], "101", entrada, salida);
    hecho0.count_down();
    fin.wait();
    resultados[0].estado = EmiteYLee(objetos[0], "103", entrada, salida).estado;
  });
  hecho0.wait();
  const int unHilo = DescriptoresAbiertos(hotel) - antes;
  std::thread b([&] {
    resultados[1] = EmiteYLee(objetos[1], "102", entrada, salida);
    hecho1.count_down();
    fin.wait();
  });
  hecho1.wait();
  const int dosHilos = DescriptoresAbiertos(hotel) - antes;
  fin.count_down();
  a.join();
  b.join();
  EXPECT_GT(unHilo, 0);
  EXPECT_EQ(dosHilos, 2 * unHilo);
  // A second call of the first thread still works on its own connections after the other
  // thread's start-up.
  EXPECT_EQ(resultados[0].estado, 0);
  EXPECT_EQ(resultados[1].estado, 0);
  EXPECT_EQ(resultados[1].habitacionLeida, "0102");
  EXPECT_EQ(DescriptoresAbiertos(hotel), antes);
  for (auto* o : objetos) o->lpVtbl->Release(o);
}

// The library's object on a fresh thread of this process, as a host creates it.
InterZR_clsPrincipal* ObjetoDeBiblioteca(const SitioLibreria& s) {
  void* h = ::dlopen(QFile::encodeName(s.biblioteca).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!h) return nullptr;
  auto obtener = reinterpret_cast<InterZR_DllGetClassObject_t>(::dlsym(h, "DllGetClassObject"));
  void* f = nullptr;
  if (!obtener || obtener(INTERZR_CLSID, INTERZR_IID_IClassFactory, &f) != INTERZR_S_OK) return nullptr;
  auto* fabrica = static_cast<InterZR_ClassFactory*>(f);
  void* v = nullptr;
  if (fabrica->lpVtbl->CreateInstance(fabrica, nullptr, INTERZR_IID_clsPrincipal, &v) != INTERZR_S_OK) return nullptr;
  return static_cast<InterZR_clsPrincipal*>(v);
}

// A host's card count is bounded as a PMS's: outside 1 to the site's limit (20) the call
// answers status 3 at once and records no stay, instead of a success for -5 or a thread held
// for minutes by 32767.
TEST(InterZRtmpHilos, CardCountOutsideTheSiteLimitIsRefused) {
  SitioLibreria s;
  InterZR_clsPrincipal* o = ObjetoDeBiblioteca(s);
  ASSERT_NE(o, nullptr) << ::dlerror();
  const struct {
    int16_t cartas;
    int16_t estado;
  } casos[] = {{-5, 3}, {0, 3}, {21, 3}, {32767, 3}, {2, 0}};
  std::vector<Resultado> resultados;
  std::thread hilo([&] {
    for (const auto& c : casos) resultados.push_back(EmiteYLee(o, "101", Fecha(0), Fecha(2), c.cartas));
    o->lpVtbl->Release(o);
  });
  hilo.join();
  ASSERT_EQ(resultados.size(), std::size(casos));
  for (size_t i = 0; i < resultados.size(); ++i) {
    EXPECT_EQ(resultados[i].hr, INTERZR_S_OK) << casos[i].cartas;
    EXPECT_EQ(resultados[i].estado, casos[i].estado) << casos[i].cartas;
  }
  int estancias = -1;
  {
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cuenta"));
    bd.setDatabaseName(s.sitio.Ruta(QStringLiteral("hotel.mdb")));
    ASSERT_TRUE(bd.open());
    QSqlQuery q(QStringLiteral("select numtarj from checkin"), bd);
    estancias = 0;
    while (q.next()) {
      ++estancias;
      EXPECT_EQ(q.value(0).toInt(), 2);
    }
    bd.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("cuenta"));
  EXPECT_EQ(estancias, 1);
}

// Every call reads the site's settings at its start: a limit raised between two calls counts
// for the second, even when the edit leaves the settings file's size and time stamps as
// they were.
TEST(InterZRtmpHilos, ALimitRaisedBetweenTwoCallsCountsForTheSecond) {
  SitioLibreria s;
  InterZR_clsPrincipal* o = ObjetoDeBiblioteca(s);
  ASSERT_NE(o, nullptr) << ::dlerror();
  std::vector<int16_t> estados;
  bool editado = false;
  std::thread hilo([&] {
    estados.push_back(EmiteYLee(o, "101", Fecha(0), Fecha(2), 25).estado);
    editado = s.sitio.EditaSinHuella(QStringLiteral("cfg.xml"), "<MaxTarjetasKR>20<", "<MaxTarjetasKR>30<");
    estados.push_back(EmiteYLee(o, "101", Fecha(0), Fecha(2), 25).estado);
    o->lpVtbl->Release(o);
  });
  hilo.join();
  EXPECT_TRUE(editado);
  EXPECT_EQ(estados, (std::vector<int16_t>{3, 0}));
}

// Whether a thread of this process sleeps in a futex wait, from /proc: on its way into a call
// while another call holds the library's turn, the one wait a host thread can meet is the
// turn's.
bool DuermeEnFutex(pid_t hilo) {
  QFile estado(QStringLiteral("/proc/self/task/%1/stat").arg(hilo));
  QFile llamada(QStringLiteral("/proc/self/task/%1/syscall").arg(hilo));
  if (!estado.open(QIODevice::ReadOnly) || !llamada.open(QIODevice::ReadOnly)) return false;
  const QByteArray stat = estado.readAll();
  const qsizetype fin = stat.lastIndexOf(')');
  if (fin < 0 || stat.mid(fin + 2, 1) != "S") return false;
  return llamada.readAll().split(' ').value(0).toLong() == SYS_futex;
}

// A guest card for the room, nothing more.
int16_t EmiteTarjeta(InterZR_clsPrincipal* o, const std::string& habitacion) {
  InterZR_Variant room{INTERZR_VT_BSTR, 0, ::strdup(habitacion.c_str())};
  InterZR_Variant room2{INTERZR_VT_I4, 0, nullptr}, room3{INTERZR_VT_I4, 0, nullptr};
  char* dIn = ::strdup(Fecha(0).toUtf8().constData());
  char* tIn = ::strdup("1400");
  char* dOut = ::strdup(Fecha(2).toUtf8().constData());
  char* tOut = ::strdup("1200");
  char* show = ::strdup("0");
  char* cadena = nullptr;
  int16_t cartas = 1, lector = 1, estado = -1;
  if (o->lpVtbl->InterZR2_GuestCard(o, &room, &dIn, &tIn, &dOut, &tOut, &room2, &room3, nullptr, nullptr, &cartas,
                                    &lector, nullptr, nullptr, &show, nullptr, nullptr, &cadena, &estado) != INTERZR_S_OK)
    estado = -1;
  for (char* p : {dIn, tIn, dOut, tOut, show, cadena}) std::free(p);
  if (room.vt == INTERZR_VT_BSTR) std::free(room.bstrVal);
  return estado;
}

// A host's threads are served in the order their calls arrive. The first thread's call holds
// the turn, waiting for the settings table the test keeps locked; the others call one after
// another, each once the one before it waits for the turn. Each thread calls again as soon as
// its call returns: the thread that just left must not take the turn again before those that
// were waiting. The order is the operation log's, which every guest card writes in its turn.
TEST(InterZRtmpHilos, CallsFromManyThreadsAreServedInTheOrderTheyArrive) {
  SALTA_SIN_MARIADB();
  BaseMariaDBPrueba base;
  const ServidorMariaDB& servidor = base.Servidor();
  SitioLibreria s(BaseDemoMySQL{servidor.host, servidor.puerto, servidor.usuario, servidor.password, base.Nombre()});
  constexpr int kHilos = 8;
  const std::string habitaciones[kHilos] = {"101", "102", "103", "104", "105", "106", "202", "203"};
  InterZR_clsPrincipal* objetos[kHilos] = {};
  for (auto*& o : objetos) {
    o = ObjetoDeBiblioteca(s);
    ASSERT_NE(o, nullptr) << ::dlerror();
  }
  // The test's own connection, to see the library's session wait for the lock.
  const QString conexion = QStringLiteral("espera_turno");
  {
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), conexion);
    bd.setHostName(servidor.host);
    bd.setPort(servidor.puerto.toInt());
    bd.setUserName(servidor.usuario);
    bd.setPassword(servidor.password);
    ASSERT_TRUE(bd.open());
  }
  const auto esperandoCfg = [&] {
    QSqlQuery q(QSqlDatabase::database(conexion, false));
    q.prepare(QStringLiteral("SELECT count(*) FROM information_schema.processlist WHERE db = ? AND state LIKE 'Waiting for table%'"));
    q.addBindValue(base.Nombre());
    return q.exec() && q.next() && q.value(0).toInt() > 0;
  };
  // Bounded only so that a broken turn fails the test instead of hanging it.
  const auto espera = [](const std::function<bool()>& condicion) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(50);
    while (!condicion()) {
      if (std::chrono::steady_clock::now() > limite) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  };

  ASSERT_TRUE(base.Ejecuta(QStringLiteral("LOCK TABLES `") + base.Nombre() + QStringLiteral("`.cfg WRITE")));
  std::atomic<pid_t> hilosSO[kHilos] = {};
  int16_t estados[kHilos][2] = {};
  std::vector<std::thread> hilos;
  bool enFila = true;
  for (int i = 0; i < kHilos && enFila; ++i) {
    hilos.emplace_back([&, i] {
      hilosSO[i] = static_cast<pid_t>(::gettid());
      for (int16_t& estado : estados[i]) estado = EmiteTarjeta(objetos[i], habitaciones[i]);
      objetos[i]->lpVtbl->Release(objetos[i]);
    });
    // The first call's start-up waits for the locked table; each later one for the turn.
    enFila = i == 0 ? espera(esperandoCfg) : espera([&] { return hilosSO[i] != 0 && DuermeEnFutex(hilosSO[i]); });
    EXPECT_TRUE(enFila) << "call " << i << " never waited";
  }
  EXPECT_TRUE(base.Ejecuta(QStringLiteral("UNLOCK TABLES")));
  for (std::thread& h : hilos) h.join();
  ASSERT_TRUE(enFila);
  for (int i = 0; i < kHilos; ++i) {
    EXPECT_EQ(estados[i][0], 0) << habitaciones[i];
    EXPECT_EQ(estados[i][1], 0) << habitaciones[i];
  }

  std::vector<std::string> orden;
  {
    QSqlQuery q(QSqlDatabase::database(conexion, false));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT descripcion FROM `") + base.Nombre() +
                       QStringLiteral("`.log WHERE tipo = 'G' ORDER BY contador")));
    const QRegularExpression habitacion(QStringLiteral("\\(0(\\d+)\\)"));
    while (q.next()) orden.push_back(habitacion.match(q.value(0).toString()).captured(1).toStdString());
  }
  QSqlDatabase::database(conexion, false).close();
  QSqlDatabase::removeDatabase(conexion);
  const std::vector<std::string> llegada(std::begin(habitaciones), std::end(habitaciones));
  ASSERT_EQ(orden.size(), 2 * llegada.size());
  // The first calls in the order they arrived; the second ones only after all of them.
  EXPECT_EQ(std::vector<std::string>(orden.begin(), orden.begin() + kHilos), llegada);
  std::vector<std::string> segundas(orden.begin() + kHilos, orden.end());
  std::sort(segundas.begin(), segundas.end());
  EXPECT_EQ(segundas, llegada);
}

// The heap of this process in use: every arena, and the blocks given their own mapping.
size_t MemoriaEnUso() {
  const struct mallinfo2 m = ::mallinfo2();
  return m.uordblks + m.hblkhd;
}

// A host's memory stays flat from call to call: between calls the library keeps the lock
// database open but gives back the pages its engine cached, which would otherwise grow with
// the operation log (about 0.6 kB a card) up to the engine's bound.
TEST(InterZRtmpMemoria, GuestCallsLeaveTheHostsMemoryFlat) {
  SitioLibreria s;
  InterZR_clsPrincipal* o = ObjetoDeBiblioteca(s);
  ASSERT_NE(o, nullptr) << ::dlerror();
  constexpr int kCalentamiento = 30, kLlamadas = 300;
  size_t antes = 0, despues = 0;
  int fallos = 0;
  std::thread hilo([&] {
    for (int i = 0; i < kCalentamiento + kLlamadas; ++i) {
      if (i == kCalentamiento) antes = MemoriaEnUso();
      if (EmiteYLee(o, "101", Fecha(0), Fecha(2)).estado != 0) ++fallos;
    }
    despues = MemoriaEnUso();
    o->lpVtbl->Release(o);
  });
  hilo.join();
  EXPECT_EQ(fallos, 0);
  // Kept, the engine's cache grows some 600 bytes a call; given back, what is left is the
  // allocator's own bookkeeping, a few dozen bytes a call and slowing down.
  const double porLlamada = (static_cast<double>(despues) - static_cast<double>(antes)) / kLlamadas;
  EXPECT_LT(porLlamada, 200.0) << "bytes a call: " << porLlamada;
}


// A guest card of a counting lock's room through the library, for a stay that arrived
// yesterday: the card image the call hands back.
std::string ImagenTarjeta(InterZR_clsPrincipal* o, const std::string& habitacion) {
  InterZR_Variant room{INTERZR_VT_BSTR, 0, ::strdup(habitacion.c_str())};
  InterZR_Variant room2{INTERZR_VT_I4, 0, nullptr}, room3{INTERZR_VT_I4, 0, nullptr};
  char* dIn = ::strdup(Fecha(-1).toUtf8().constData());
  char* tIn = ::strdup("1400");
  char* dOut = ::strdup(Fecha(3).toUtf8().constData());
  char* tOut = ::strdup("1100");
  char* show = ::strdup("0");
  char* cadena = nullptr;
  int16_t cartas = 1, lector = 1, estado = -1;
  o->lpVtbl->InterZR2_GuestCard(o, &room, &dIn, &tIn, &dOut, &tOut, &room2, &room3, nullptr, nullptr, &cartas, &lector,
                                nullptr, nullptr, &show, nullptr, nullptr, &cadena, &estado);
  const std::string imagen = estado == 0 && cadena ? cadena : "";
  for (char* p : {dIn, tIn, dOut, tOut, show, cadena}) std::free(p);
  if (room.vt == INTERZR_VT_BSTR) std::free(room.bstrVal);
  return imagen;
}

// What the library reads of the card an image holds.
struct LecturaImagen {
  std::string leido;  // status, Valid and SeqNo
  QDateTime inicio;   // DateIn and TimeIn
};

LecturaImagen LeeImagen(InterZR_clsPrincipal* o, const std::string& imagen) {
  int16_t lector = 1, tipo = 0, numero = 0, estado = -1;
  char *valida = nullptr, *secuencia = nullptr, *fecha = nullptr, *hora = nullptr;
  char* decodifica = ::strdup(imagen.c_str());
  o->lpVtbl->InterZR2_ReadCard(o, &lector, &tipo, &numero, nullptr, &valida, &secuencia, &fecha, &hora, nullptr,
                               nullptr, nullptr, nullptr, &decodifica, nullptr, &estado);
  const auto texto = [](const char* t) { return std::string(t ? t : ""); };
  LecturaImagen l{"status=" + std::to_string(estado) + " Valid=" + texto(valida) + " SeqNo=" + texto(secuencia),
                  QDateTime::fromString(QString::fromStdString(texto(fecha) + texto(hora)), QStringLiteral("yyyyMMddHHmm"))};
  for (char* p : {valida, secuencia, fecha, hora, decodifica}) std::free(p);
  return l;
}

// Cards of a counting lock's room made through the library and read back from their image
// once the room's counter and stays stand elsewhere: a card of the lap before that the room's
// latest stay shows superseded (the stay arrived after the card's start) is not current; a
// card ahead of the counter that no stay shows older was made after the database was set
// back and is. A card made now starts a minute before it was made, so a stay of the minute
// it was made, or later, has arrived after its start. `sql` runs a statement on the site's
// database.
void TarjetasDeLaVueltaAnterior(const SitioLibreria& s, const std::function<bool(const QString&)>& sql) {
  InterZR_clsPrincipal* o = ObjetoDeBiblioteca(s);
  ASSERT_NE(o, nullptr) << ::dlerror();
  const auto enHilo = [&](const std::function<void()>& llamada) { std::thread(llamada).join(); };
  // The counter, and the room's one stay of that number when it arrived.
  const auto situa = [&](int contador, const QDateTime& llegada) {
    bool hecho = sql(QStringLiteral("update habitacion set secuencia = '%1' where numhab = '0105'")
                         .arg(contador, 8, 10, QLatin1Char('0'))) &&
                 sql(QStringLiteral("delete from checkin")) && sql(QStringLiteral("delete from checkinh"));
    if (hecho && llegada.isValid())
      hecho = sql(QStringLiteral("insert into checkinh (habitacion, camanumero, fecha_in, hora_in, numsec) "
                                 "values ('0105', 0, '%1 00:00:00', '%2', '%3')")
                      .arg(llegada.date().toString(Qt::ISODate), llegada.time().toString(QStringLiteral("hh:mm")))
                      .arg(contador));
    return hecho;
  };
  ASSERT_TRUE(sql(QStringLiteral("update cfg set controlsecuencia = 1")));
  std::map<int, std::string> imagenes;
  std::map<int, QDateTime> inicios;
  for (const int numero : {2, 130, 251}) {
    ASSERT_TRUE(situa(numero - 1, {}));
    enHilo([&] {
      imagenes[numero] = ImagenTarjeta(o, "105");
      inicios[numero] = LeeImagen(o, imagenes[numero]).inicio;
    });
    ASSERT_FALSE(imagenes[numero].empty()) << numero;
    ASSERT_TRUE(inicios[numero].isValid()) << numero;
  }
  const struct {
    const char* nombre;
    int contador;
    std::optional<int> llegada;  // the latest stay's arrival, minutes after the card's start
    int tarjeta;
    const char* valida;
  } filas[] = {
      {"a card 128 older, no stays: made after a restore", 3, std::nullopt, 130, "1"},
      {"a card 128 older, the latest stay arrived after its start", 3, 1, 130, "0"},
      {"a card 128 older, the latest stay arrived at its start", 3, 0, 130, "1"},
      {"a card 128 older, the latest stay arrived before its start", 3, -24 * 60, 130, "1"},
      {"a card 254 older, the latest stay arrived after its start", 250, 1, 251, "0"},
      {"a card 248 older across the wrap, the latest stay arrived after", 250, 1, 2, "0"},
      {"a card 248 older across the wrap, no stays", 250, std::nullopt, 2, "1"},
      {"its own card, its stay arrived after its start", 130, 1, 130, "1"},
      {"a card behind the counter, no stays", 131, std::nullopt, 130, "0"},
  };
  for (const auto& f : filas) {
    SCOPED_TRACE(f.nombre);
    ASSERT_TRUE(situa(f.contador, f.llegada ? inicios[f.tarjeta].addSecs(60 * *f.llegada) : QDateTime()));
    std::string leido;
    enHilo([&] { leido = LeeImagen(o, imagenes[f.tarjeta]).leido; });
    EXPECT_EQ(leido, std::string("status=0 Valid=") + f.valida + " SeqNo=" +
                         std::to_string(QString::number(f.tarjeta).toInt(nullptr, 16)));
  }
  o->lpVtbl->Release(o);
}

TEST(InterZRtmpLectura, ACardOfTheLapBeforeIsNotCurrentOnTheFile) {
  SitioLibreria s;
  const QString conexion = QStringLiteral("vuelta_anterior");
  {
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexion);
    bd.setDatabaseName(s.sitio.Ruta(QStringLiteral("hotel.mdb")));
    ASSERT_TRUE(bd.open());
    TarjetasDeLaVueltaAnterior(s, [&](const QString& sentencia) {
      QSqlQuery q(bd);
      const bool hecho = q.exec(sentencia);
      EXPECT_TRUE(hecho) << sentencia.toStdString() << ": " << q.lastError().text().toStdString();
      return hecho;
    });
    bd.close();
  }
  QSqlDatabase::removeDatabase(conexion);
}

TEST(InterZRtmpLectura, ACardOfTheLapBeforeIsNotCurrentOnTheServer) {
  SALTA_SIN_MARIADB();
  BaseMariaDBPrueba base;
  const ServidorMariaDB& servidor = base.Servidor();
  SitioLibreria s(BaseDemoMySQL{servidor.host, servidor.puerto, servidor.usuario, servidor.password, base.Nombre()});
  // The test account's connection names no database of its own.
  ASSERT_TRUE(base.Ejecuta(QStringLiteral("USE `%1`").arg(base.Nombre())));
  TarjetasDeLaVueltaAnterior(s, [&](const QString& sentencia) { return base.Ejecuta(sentencia); });
}

}  // namespace
