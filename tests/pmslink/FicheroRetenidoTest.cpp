// The file database held by another program (the card library's host, a second program of
// the site, an administrator's tool) is no lost database: a KR is answered within the PMS's
// time, status 1 and no card made, in words that say who holds what. A journal that is not
// SQLite's own (planted as a link) is named with why the file cannot be written.

#include "lockdb/AjustesSitio.h"
#include "pmslink/PeticionesPMS.h"
#include "tests/support/SitioEmision.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

QString Cuerpo(const QString& enmarcado) { return enmarcado.mid(1, enmarcado.size() - 2); }

const QString kKR = QStringLiteral("KR|RN101|K#1|GA240510|GD240512|KO11|KTN|G#5|");

// Another program's connection to the site's file, holding it in a transaction of its own.
class OtroPrograma {
 public:
  explicit OtroPrograma(const QString& fichero) {
    bd_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("OtroPrograma"));
    bd_.setDatabaseName(fichero);
    EXPECT_TRUE(bd_.open());
  }
  ~OtroPrograma() {
    { QSqlQuery(bd_).exec(QStringLiteral("ROLLBACK")); }
    bd_.close();
    bd_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("OtroPrograma"));
  }
  bool Corre(const QString& sql) {
    QSqlQuery q(bd_);
    return q.exec(sql);
  }

 private:
  QSqlDatabase bd_;
};

TEST(FicheroRetenido, SlowAFileHeldByAnotherProgramIsRefusedInWordsWithinTheTime) {
  const char* casos[] = {
      "BEGIN EXCLUSIVE",  // nothing can be read
      "BEGIN IMMEDIATE",  // reads go on, no write can start
  };
  for (const char* inicio : casos) {
    SCOPED_TRACE(inicio);
    SitioEmision sitio(MotorBD::SQLite);
    const QString fichero = Ajustes().FicheroBD;
    const int tarjetasAntes = sitio.Valor(QStringLiteral("select count(*) from log")).toInt();
    {
      OtroPrograma otro(fichero);
      ASSERT_TRUE(otro.Corre(QString::fromLatin1(inicio)));
      ASSERT_TRUE(otro.Corre(QStringLiteral("update cfg set codigo = codigo where codigo = 1")));
      QElapsedTimer reloj;
      reloj.start();
      const QString ka = Cuerpo(RespuestaPeticion(kKR));
      EXPECT_LT(reloj.elapsed(), 15000);
      EXPECT_TRUE(ka.startsWith(
          QStringLiteral("KA|ASRY|CT0001 Room refused: no card made: another program holds the lock database %1|KC|WS|G#5|")
              .arg(fichero)))
          << ka.toStdString();
    }
    EXPECT_EQ(sitio.Valor(QStringLiteral("select count(*) from log")).toInt(), tarjetasAntes);
    // Let go, the file serves the next request.
    const QString siguiente = Cuerpo(RespuestaPeticion(kKR));
    EXPECT_TRUE(siguiente.startsWith(u"KA|ASOK|CT0000 ")) << siguiente.toStdString();
  }
}

TEST(FicheroRetenido, AJournalPlantedAsALinkIsNamedWithWhy) {
  SitioEmision sitio(MotorBD::SQLite);
  const QString diario = Ajustes().FicheroBD + QStringLiteral("-journal");
  ASSERT_TRUE(QFile::link(sitio.bd.sitio.Ruta(QStringLiteral("nowhere")), diario));
  const QString ka = Cuerpo(RespuestaPeticion(kKR));
  EXPECT_TRUE(ka.startsWith(QStringLiteral("KA|ASUR|CT0099 No card made: the lock database %1 cannot be written: its "
                                           "journal %2 is a symbolic link, which the database engine does not write "
                                           "through|")
                                .arg(Ajustes().FicheroBD, diario)))
      << ka.toStdString();
  QFile::remove(diario);
}

}  // namespace
