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
#include "tests/support/SitioPrueba.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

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
// program goes on. The server is reached through a relay the test stops.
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
  EXPECT_TRUE(ultima[0].startsWith(u"KA|ASUR|CT0027 Lost connection to database|KC|WS|G#3|")) << ultima[0].toStdString();
  EXPECT_TRUE(ultima[1].startsWith(u"LE|DA")) << ultima[1].toStdString();
  EXPECT_EQ(programa.EsperaFin(), 1) << programa.Salida().toStdString();
  EXPECT_TRUE(programa.Salida().contains(QStringLiteral("The program will close"))) << programa.Salida().toStdString();
}

// Whether this user can mount a small file system of its own (a user and mount namespace).
QString SinSistemaPropio() {
  QProcess p;
  p.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                                       QStringLiteral("mount -t tmpfs -o size=64k tmpfs /mnt")});
  if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return QStringLiteral("cannot mount a file system of the test's own (unshare -rm): ") +
           QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
  return QString();
}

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
  } casos[] = {
      {16, "its operation-log rows, the stay and the room's sequence"},
      {28, "the stay and the room's sequence"},
      {64, nullptr},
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
    EXPECT_TRUE(ka.startsWith(u"KA|ASUR|CT0099 2 cards made and not recorded: database or disk is full"))
        << ka.toStdString();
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
