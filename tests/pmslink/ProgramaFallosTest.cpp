// End-to-end: the real Habitalis_IFC when what it records on goes wrong under it: a MariaDB
// server that goes away and perhaps comes back, and a disk that fills up while a KR makes
// its cards.

#include "lockdb/SitioDemo.h"
#include "platform/Espera.h"
#include "shared/CfgXml.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/MariaDBPrueba.h"
#include "tests/support/ProgramaIFC.h"
#include "tests/support/ProxyTcp.h"
#include "tests/support/SistemaPropio.h"
#include "tests/support/SitioPrueba.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

bool FijaAjustes(const QString& cfg, const std::vector<std::pair<QString, QString>>& ajustes) {
  DocumentoXml doc;
  if (!CfgXml_Cargar(doc, cfg)) return false;
  for (const auto& [clave, valor] : ajustes) CfgXml_Escribir(doc, clave, valor);
  CfgXml_Guardar(doc, cfg);
  return true;
}

// The lines of the program's error log (the traffic log is left out).
QStringList LineasError(const QString& carpeta) {
  QStringList lineas;
  for (const QString& nombre : QDir(carpeta).entryList({QStringLiteral("*_log.log")}, QDir::Files)) {
    QFile f(carpeta + u'/' + nombre);
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QString& l : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) lineas << l.trimmed();
  }
  return lineas;
}

// A KR that finds the server gone is answered with its failure, and only then does the
// program say LE and end for the watchdog; while the server can be reached again, the
// program goes on. The server is reached through a relay the test stops. The error log and
// standard error (a service's journal) each name the lost server once, in words, with
// nothing of Qt's driver.
TEST(ProgramaFallos, MariaDBGoneTheRequestIsAnsweredBeforeTheProgramEnds) {
  SALTA_SIN_MARIADB();
  ProgramaIFC programa;
  if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  // The scrambled password the demo writes is made with the test's own secrets.
  SitioPrueba secretos;
  BaseMariaDBPrueba base;
  const ServidorMariaDB& s = base.Servidor();
  ProxyTcp relevo(s.host, static_cast<quint16>(s.puerto.toUInt()));
  CreaSitioDemo(programa.Carpeta(), BaseDemoMySQL{s.host, s.puerto, s.usuario, s.password, base.Nombre()});
  ASSERT_TRUE(FijaAjustes(programa.Carpeta() + QStringLiteral("/cfg.xml"),
                          {{QStringLiteral("Server"), QStringLiteral("127.0.0.1")},
                           {QStringLiteral("Port"), QString::number(relevo.Puerto())}}));
  ASSERT_TRUE(base.Ejecuta(QStringLiteral("UPDATE `%1`.cfg SET puerto_socket = %2").arg(base.Nombre()).arg(programa.Puerto())));
  QFile(programa.Carpeta() + QStringLiteral("/debug.txt")).open(QIODevice::WriteOnly);
  ClientePMS pms;
  ASSERT_TRUE(programa.ArrancaYConecta(pms)) << programa.Error().toStdString();

  ASSERT_TRUE(pms.Pide(QStringLiteral("KR|RN101|K#1|GA240510|GD240512|G#1|")).value(0).startsWith(u"KA|ASOK|CT0000 "));
  relevo.Detiene();
  ASSERT_TRUE(relevo.Reanuda());
  const QStringList vuelve = pms.Pide(QStringLiteral("KR|RN102|K#1|GA240510|GD240512|G#2|"));
  EXPECT_TRUE(vuelve.value(0).startsWith(u"KA|ASOK|CT0000 ")) << vuelve.join(u'\n').toStdString();

  relevo.Detiene();
  const QStringList ultima = pms.Pide(QStringLiteral("KR|RN103|K#1|GA240510|GD240512|G#3|"), 2);
  ASSERT_EQ(ultima.size(), 2) << programa.Salida().toStdString();
  EXPECT_TRUE(ultima[0].startsWith(QStringLiteral("KA|ASUR|CT0027 Lost connection to database: MariaDB at 127.0.0.1:%1: ")
                                       .arg(relevo.Puerto())))
      << ultima[0].toStdString();
  EXPECT_TRUE(ultima[0].contains(u"|KC|WS|G#3|")) << ultima[0].toStdString();
  EXPECT_TRUE(ultima[1].startsWith(u"LE|DA")) << ultima[1].toStdString();
  EXPECT_EQ(programa.EsperaFin(), 1) << programa.Salida().toStdString();
  EXPECT_TRUE(programa.Salida().contains(QStringLiteral("The program will close"))) << programa.Salida().toStdString();
  const QString servidor = QStringLiteral("127.0.0.1:%1").arg(relevo.Puerto());
  const QStringList salida = programa.Salida().split(u'\n');
  const QStringList log = LineasError(programa.Carpeta());
  EXPECT_EQ(salida.filter(servidor).size(), 1) << programa.Salida().toStdString();
  EXPECT_EQ(log.filter(servidor).size(), 1) << log.join(u'\n').toStdString();
  for (const char* interno : {"QSqlQuery", "QMYSQL", "Object variable", "not open"}) {
    EXPECT_TRUE(salida.filter(QLatin1String(interno)).isEmpty()) << interno << '\n' << programa.Salida().toStdString();
    EXPECT_TRUE(log.filter(QLatin1String(interno)).isEmpty()) << interno << '\n' << log.join(u'\n').toStdString();
  }
}

// Free space on a site's file system (logs included) that lets a K#3 make its first card and
// stops the second.
constexpr int kLibreSegunda = 20;

// The disk of the lock database fills up while a K#2 KR makes its cards: both cards are
// made (they open the room), then their recording fails part-way. The answer says so in
// words, and the error log names each card made with its room and validity; with room
// enough, nothing of the kind. The database folder is a small file system of its own,
// mounted for the program alone; its logs stay in the program folder.
TEST(ProgramaFallos, DiskFullAfterTheCardsWereMadeNamesEveryCard) {
  const QString motivo = SinSistemaPropio();
  if (!motivo.isEmpty()) GTEST_SKIP() << motivo.toStdString();
  struct Caso {
    int librekB;        // left on the database's file system
    const char* falta;  // what each card misses, nullptr when everything went in
    const char* ka;     // the answer's words
  } casos[] = {
      // A KR without KT keeps the room's sequence: only the stay is missing of it.
      {16, "its operation-log rows, the stay", "2 cards made and not recorded: database or disk is full"},
      {28, "the stay", "2 cards made, the stay not recorded: database or disk is full"},
      {64, nullptr, nullptr},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.librekB);
    ProgramaIFC programa;
    if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
    const QString carpeta = programa.Carpeta();
    const QString base = carpeta + QStringLiteral("/base");
    ASSERT_TRUE(QDir().mkdir(base));
    ASSERT_TRUE(QFile::rename(carpeta + QStringLiteral("/hotel.mdb"), carpeta + QStringLiteral("/hotel.original")));
    ASSERT_TRUE(FijaAjustes(carpeta + QStringLiteral("/cfg.xml"), {{QStringLiteral("DBpath"), base}}));
    QFile(carpeta + QStringLiteral("/debug.txt")).open(QIODevice::WriteOnly);
    const qint64 tamanokB = (QFileInfo(carpeta + QStringLiteral("/hotel.original")).size() + 1023) / 1024;
    programa.FijaLanzador(
        QStringLiteral("unshare"),
        {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
         QStringLiteral("mount -t tmpfs -o size=$0k tmpfs \"$1\" && cp \"$2\" \"$1/hotel.mdb\" && shift 2 && exec \"$@\""),
         QString::number(tamanokB + c.librekB), base, carpeta + QStringLiteral("/hotel.original")});
    ClientePMS pms;
    ASSERT_TRUE(programa.ArrancaYConecta(pms)) << programa.Error().toStdString();
    const QString ka = pms.Pide(QStringLiteral("KR|RN101|K#2|GA240510|GD240512|G#7|")).value(0);
    EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();

    QStringList tarjetas;
    for (const QString& l : LineasError(carpeta))
      if (l.contains(QLatin1String(" made and not recorded "))) tarjetas << l;
    if (!c.falta) {
      EXPECT_TRUE(ka.startsWith(u"KA|ASOK|CT0000 ")) << ka.toStdString();
      EXPECT_TRUE(tarjetas.isEmpty()) << tarjetas.join(u'\n').toStdString();
      continue;
    }
    EXPECT_TRUE(ka.startsWith(QStringLiteral("KA|ASUR|CT0099 ") + QLatin1String(c.ka) + u'|')) << ka.toStdString();
    ASSERT_EQ(tarjetas.size(), 2) << LineasError(carpeta).join(u'\n').toStdString();
    for (int n = 1; n <= 2; ++n) {
      // The in-memory card image reports no UID; the card's validity is the one it carries.
      const QString esperada = QStringLiteral("Card %1 of 2 made and not recorded (%2): room 0101, UID none reported, "
                                              "valid from 09/05/2024 22:00 to 12/05/2024 00:00")
                                   .arg(n)
                                   .arg(QLatin1String(c.falta));
      EXPECT_TRUE(tarjetas[n - 1].endsWith(esperada)) << tarjetas[n - 1].toStdString();
      // Standard error, which a service's journal keeps when the disk of the logs is full.
      EXPECT_TRUE(programa.Salida().contains(esperada)) << programa.Salida().toStdString();
    }
  }
}

}  // namespace

namespace {

// The lock database in a folder of its own, base/ beside the program, which the launcher
// mounts as it likes before the program starts (the file is copied from hotel.original).
QString BaseAparte(ProgramaIFC& programa) {
  const QString carpeta = programa.Carpeta();
  const QString base = carpeta + QStringLiteral("/base");
  if (!QDir().mkdir(base)) return QString();
  if (!QFile::rename(carpeta + QStringLiteral("/hotel.mdb"), carpeta + QStringLiteral("/hotel.original"))) return QString();
  if (!FijaAjustes(carpeta + QStringLiteral("/cfg.xml"), {{QStringLiteral("DBpath"), base}})) return QString();
  QFile(carpeta + QStringLiteral("/debug.txt")).open(QIODevice::WriteOnly);
  return base;
}

// A K#3 on a site whose disk (logs included) fills up while its cards are made: the disk
// stops the second card after the first was made, and the answer says how many cards
// were made, which was not and what of the made ones is missing; standard error names each
// of them. The whole site folder is a small file system of its own, mounted for the program
// alone, with its files copied in.
TEST(ProgramaFallos, DiskFullBetweenTwoCardsSaysTheCardMade) {
  const QString motivo = SinSistemaPropio();
  if (!motivo.isEmpty()) GTEST_SKIP() << motivo.toStdString();
  ProgramaIFC programa;
  if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  const QString carpeta = programa.Carpeta();
  QFile(carpeta + QStringLiteral("/debug.txt")).open(QIODevice::WriteOnly);
  QTemporaryDir original;
  ASSERT_TRUE(original.isValid());
  qint64 bytes = 0;
  for (const QFileInfo& f : QDir(carpeta).entryInfoList(QDir::Files)) {
    ASSERT_TRUE(QFile::copy(f.filePath(), original.filePath(f.fileName()))) << f.fileName().toStdString();
    QFile::setPermissions(original.filePath(f.fileName()), f.permissions());
    bytes += (f.size() + 4095) / 4096 * 4096;
  }
  programa.FijaLanzador(
      QStringLiteral("unshare"),
      {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
       QStringLiteral("mount -t tmpfs -o size=$0k tmpfs \"$1\" && cp -p \"$2\"/* \"$1\"/ && shift 2 && exec \"$@\""),
       QString::number(bytes / 1024 + kLibreSegunda), carpeta, original.path()});
  ClientePMS pms;
  ASSERT_TRUE(programa.ArrancaYConecta(pms)) << programa.Error().toStdString();
  const QString ka = pms.Pide(QStringLiteral("KR|RN101|K#3|GA240510|GD240512|G#7|")).value(0);
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
  EXPECT_TRUE(ka.startsWith(u"KA|ASRY|CT0001 1 of 3 cards made; card 2 not written: database or disk is full; "
                            u"the 1 made is not recorded|"))
      << ka.toStdString();
  EXPECT_TRUE(programa.Salida().contains(
      QStringLiteral("Card 1 of 3 made and not recorded (its operation-log rows, the stay): "
                     "room 0101, UID none reported")))
      << programa.Salida().toStdString();
}

// The lock database file turns read-only under the running program (a read-only file put in
// its place; the program refuses to start on one): every KR gets the same status, and words
// that name the file and why it cannot be written.
TEST(ProgramaFallos, ADatabaseFileThatTurnsReadOnlyIsNamedInEveryAnswer) {
  const QString motivo = SinSistemaPropio();
  if (!motivo.isEmpty()) GTEST_SKIP() << motivo.toStdString();
  ProgramaIFC programa;
  if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  const QString base = BaseAparte(programa);
  ASSERT_FALSE(base.isEmpty());
  ASSERT_TRUE(QFile::copy(programa.Carpeta() + QStringLiteral("/hotel.original"), base + QStringLiteral("/hotel.mdb")));
  programa.FijaLanzador(QStringLiteral("unshare"),
                        {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("mount --bind \"$0\" \"$0\" && exec \"$@\""), base});
  ClientePMS pms;
  ASSERT_TRUE(programa.ArrancaYConecta(pms)) << programa.Error().toStdString();
  ASSERT_TRUE(pms.Pide(QStringLiteral("KR|RN101|K#1|GA240510|GD240512|G#1|")).value(0).startsWith(u"KA|ASOK|CT0000 "));
  // A copy of the file, read-only, takes its place in the program's own mount namespace.
  const QString copia = programa.Carpeta() + QStringLiteral("/copia.mdb");
  ASSERT_TRUE(QFile::copy(base + QStringLiteral("/hotel.mdb"), copia));
  QProcess ro;
  ro.start(QStringLiteral("nsenter"),
           {QStringLiteral("-t"), QString::number(programa.Pid()), QStringLiteral("-U"), QStringLiteral("-m"),
            QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("mount --bind \"$0\" \"$1\" && mount -o remount,bind,ro \"$1\""), copia,
            base + QStringLiteral("/hotel.mdb")});
  ASSERT_TRUE(ro.waitForFinished(10000));
  ASSERT_EQ(ro.exitCode(), 0) << ro.readAllStandardError().toStdString();
  const QString esperada = QStringLiteral("KA|ASUR|CT0099 No card made: the lock database %1/hotel.mdb cannot be "
                                          "written: Read-only file system|")
                               .arg(base);
  for (int i = 2; i <= 4; ++i) {
    const QString ka = pms.Pide(QStringLiteral("KR|RN10%1|K#1|GA240510|GD240512|G#%1|").arg(i)).value(0);
    EXPECT_TRUE(ka.startsWith(esperada)) << i << ": " << ka.toStdString();
  }
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
}

// The same with the file, or the folder where SQLite makes its journal, made immutable under
// the program, which keeps the file open: every KR gets the same status and words naming
// what refuses the write (the flag needs a privileged user: skipped where it cannot be set).
TEST(ProgramaFallos, ADatabaseFileOrFolderMadeImmutableIsNamedInEveryAnswer) {
  struct Caso {
    const char* nombre;
    bool carpeta;  // the folder is made immutable, else the file
  } casos[] = {{"the file", false}, {"its folder", true}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    ProgramaIFC programa;
    if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
    const QString fichero = programa.Carpeta() + QStringLiteral("/hotel.mdb");
    const QString inmutable = c.carpeta ? programa.Carpeta() : fichero;
    QFile(programa.Carpeta() + QStringLiteral("/debug.txt")).open(QIODevice::WriteOnly);
    ClientePMS pms;
    ASSERT_TRUE(programa.ArrancaYConecta(pms)) << programa.Error().toStdString();
    ASSERT_TRUE(
        pms.Pide(QStringLiteral("KR|RN101|K#1|GA240510|GD240512|G#1|")).value(0).startsWith(u"KA|ASOK|CT0000 "));
    const auto chattr = [&](const char* bandera) {
      QProcess p;
      p.start(QStringLiteral("chattr"), {QString::fromLatin1(bandera), inmutable});
      return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    if (!chattr("+i")) {
      programa.Termina();
      GTEST_SKIP() << "chattr +i is refused here";
    }
    QStringList respuestas;
    for (int i = 2; i <= 4; ++i)
      respuestas << pms.Pide(QStringLiteral("KR|RN10%1|K#1|GA240510|GD240512|G#%1|").arg(i)).value(0);
    ASSERT_TRUE(chattr("-i"));
    EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
    const QString porque = c.carpeta ? QStringLiteral("no file can be made in its folder %1 (Operation not permitted)")
                                           .arg(inmutable)
                                     : QStringLiteral("Operation not permitted");
    const QString esperada = QStringLiteral("KA|ASUR|CT0099 No card made: the lock database %1 cannot be written: %2")
                                 .arg(fichero, porque);
    for (const QString& ka : respuestas) EXPECT_TRUE(ka.startsWith(esperada)) << ka.toStdString();
  }
}

// Encoder1 naming no encoder there is: no card can be made, and the answer and the error log
// say which file and setting, and its value.
TEST(ProgramaFallos, AnEncoderSettingThatNamesNoEncoderIsSaid) {
  for (const char* valor : {"0", "99"}) {
    SCOPED_TRACE(valor);
    ProgramaIFC programa;
    if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
    ASSERT_TRUE(programa.FijaAjuste(QStringLiteral("Encoder1"), QString::fromLatin1(valor)));
    QFile(programa.Carpeta() + QStringLiteral("/debug.txt")).open(QIODevice::WriteOnly);
    ClientePMS pms;
    ASSERT_TRUE(programa.ArrancaYConecta(pms)) << programa.Error().toStdString();
    const QString ka = pms.Pide(QStringLiteral("KR|RN101|K#1|GA240510|GD240512|G#7|")).value(0);
    EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
    const QString porque =
        QStringLiteral("Encoder1 in %1/cfg.xml is %2, which names no encoder").arg(programa.Carpeta(), QLatin1String(valor));
    EXPECT_TRUE(ka.startsWith(QStringLiteral("KA|ASRY|CT0001 Room refused: no card made: ") + porque + u'|'))
        << ka.toStdString();
    EXPECT_TRUE(LineasError(programa.Carpeta()).filter(QStringLiteral("No encoder: ") + porque).size() == 1)
        << LineasError(programa.Carpeta()).join(u'\n').toStdString();
  }
}

}  // namespace
