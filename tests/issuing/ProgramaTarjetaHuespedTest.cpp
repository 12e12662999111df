// End-to-end: the real Habitalis_IFC on a generated demo site (encoder type 16, the
// in-memory card image) issues guest cards for a PMS over TCP, and the lock database
// holds the stay and the operation log afterwards.

#include "tests/support/ClientePMS.h"
#include "tests/support/ProgramaIFC.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

TEST(ProgramaTarjetaHuesped, KeyRequestsOfAPMSSession) {
  ProgramaIFC programa;
  if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  ClientePMS pms;
  ASSERT_TRUE(programa.ArrancaYConecta(pms)) << programa.Error().toStdString();

  const QStringList conocida =
      pms.Pide(QStringLiteral("KR|RN101|GA240510|TI140000|GD240512|DT12:00|KTN|K#1|KC1|G#75|WSPC1|"));
  ASSERT_EQ(conocida.size(), 1);
  EXPECT_TRUE(conocida[0].startsWith(u"KA|ASOK|CT0000 ")) << conocida[0].toStdString();
  EXPECT_TRUE(conocida[0].contains(u"|KC1|WSPC1|G#75|")) << conocida[0].toStdString();

  const QStringList desconocida = pms.Pide(QStringLiteral("KR|RN9999|GA240510|TI140000|GD240512|DT12:00|KC1|"));
  ASSERT_EQ(desconocida.size(), 1);
  EXPECT_TRUE(desconocida[0].startsWith(u"KA|ASRY|CT0001 ")) << desconocida[0].toStdString();

  // The four-letter request hands back the serialised card image.
  const QStringList zrhu =
      pms.Pide(QStringLiteral("ZRHU|102|20240510|1400|20240512|1200|0|0|0||1|1||N|0|PC1|||"));
  ASSERT_EQ(zrhu.size(), 1);
  const QStringList campos = zrhu[0].split(u'|');
  ASSERT_GE(campos.size(), 5) << zrhu[0].toStdString();
  EXPECT_EQ(campos[0], QLatin1String("ZRRE"));
  EXPECT_EQ(campos[1], QLatin1String("0"));
  EXPECT_EQ(campos[2], QLatin1String("PC1"));
  EXPECT_TRUE(campos[4].startsWith(QLatin1String(";1,0,"))) << campos[4].toStdString();

  pms.Cierra();
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();

  // The stays and the log rows are in the site's hotel.mdb.
  {
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("e2e-hotel"));
    bd.setDatabaseName(programa.Carpeta() + QStringLiteral("/hotel.mdb"));
    ASSERT_TRUE(bd.open());
    QSqlQuery q(bd);
    ASSERT_TRUE(q.exec(QStringLiteral("select habitacion, numtarj from checkin order by habitacion")));
    QStringList estancias;
    while (q.next()) estancias << q.value(0).toString() + u'/' + q.value(1).toString();
    EXPECT_EQ(estancias, (QStringList{"0101/1", "0102/1"}));
    ASSERT_TRUE(q.exec(QStringLiteral("select tipo, usuario from log order by contador")));
    QStringList filas;
    while (q.next()) filas << q.value(0).toString() + u'/' + q.value(1).toString();
    EXPECT_EQ(filas, (QStringList{"G/IFC_PC1", "ASC_G/IFC_PC1", "G/IFC_PC1", "ASC_G/IFC_PC1"}));
    bd.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("e2e-hotel"));
}

// The PMS sends two-digit years: a stay in 2030 is a coming stay under the site's default
// window (a year up to 20 years ahead of today), which the program writes into cfg.xml.
TEST(ProgramaTarjetaHuesped, AStayIn2030IsStoredIn2030) {
  ProgramaIFC programa;
  if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  ClientePMS pms;
  ASSERT_TRUE(programa.ArrancaYConecta(pms)) << programa.Error().toStdString();
  const QStringList ka =
      pms.Pide(QStringLiteral("KR|RN101|GA300101|TI140000|GD300103|DT12:00|KTN|K#1|KC1|G#76|WSPC1|"));
  ASSERT_EQ(ka.size(), 1);
  EXPECT_TRUE(ka[0].startsWith(u"KA|ASOK|CT0000 ")) << ka[0].toStdString();
  pms.Cierra();
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();

  QFile cfg(programa.Carpeta() + QStringLiteral("/cfg.xml"));
  ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
  EXPECT_TRUE(cfg.readAll().contains("<MaxAnioDosCifras>+20</MaxAnioDosCifras>"));
  {
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("e2e-2030"));
    bd.setDatabaseName(programa.Carpeta() + QStringLiteral("/hotel.mdb"));
    ASSERT_TRUE(bd.open());
    QSqlQuery q(bd);
    ASSERT_TRUE(q.exec(QStringLiteral("select substr(fecha_in, 1, 10), substr(fecha_out, 1, 10), estancia from checkin")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("2030-01-01"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("2030-01-03"));
    EXPECT_EQ(q.value(2).toInt(), 2);
    EXPECT_FALSE(q.next());
    bd.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("e2e-2030"));
}

}  // namespace
