// What a card operation reads again at its start, and what it keeps from the operation
// before: the settings file, the translations database and the reads of the settings
// tables. Whatever changed is seen by the next operation; nothing unchanged is parsed,
// opened or compiled again.

#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgFichero.h"
#include "lockdb/CfgTablas.h"
#include "lockdb/Idiomas.h"
#include "lockdb/SentenciasCompiladas.h"
#include "lockdb/SitioDemo.h"
#include "lockdb/ZR_DB.h"
#include "shared/FechaHora.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/SitioBD.h"
#include "tests/support/SitioPrueba.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// The file rewritten in place (same inode) with one text replaced by another.
void CambiaEnSitio(const QString& ruta, const QByteArray& antes, const QByteArray& despues) {
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray contenido = f.readAll();
  f.close();
  ASSERT_TRUE(contenido.contains(antes));
  contenido.replace(antes, despues);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));  // truncates, keeps the inode
  f.write(contenido);
}

// The file replaced by another one under the same name (a new inode).
void Reemplaza(const QString& ruta, const QByteArray& antes, const QByteArray& despues) {
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray contenido = f.readAll();
  f.close();
  contenido.replace(antes, despues);
  QFile nuevo(ruta + QStringLiteral(".nuevo"));
  ASSERT_TRUE(nuevo.open(QIODevice::WriteOnly));
  nuevo.write(contenido);
  nuevo.close();
  ASSERT_EQ(::rename(QFile::encodeName(nuevo.fileName()).constData(), QFile::encodeName(ruta).constData()), 0);
}

class RelecturaCfgXml : public ::testing::Test {
 protected:
  void SetUp() override { ReiniciaAjustes(); }
  void TearDown() override { ReiniciaAjustes(); }
  void Lee() {
    qint16 encoder = 0, puerto = 0;
    Lee_CFG_XML(encoder, puerto);
  }
  SitioPrueba sitio;
};

// Rows run in order on one site. A change of the same size right after a read is seen too:
// what is compared is the file's content, not its time stamp.
TEST_F(RelecturaCfgXml, TheFileIsParsedAgainExactlyWhenItChanged) {
  struct Caso {
    const char* nombre;
    std::function<void(const QString&)> cambio;
    int analisis;
    const char* servidor;
  } casos[] = {
      {"a new file, its missing keys written back", [](const QString&) {}, 1, "localhost"},
      {"the file as that read left it", [](const QString&) {}, 1, "localhost"},
      {"unchanged", [](const QString&) {}, 0, "localhost"},
      {"unchanged again", [](const QString&) {}, 0, "localhost"},
      {"changed in place, same size, at once",
       [](const QString& r) { CambiaEnSitio(r, "<Server>localhost<", "<Server>localhosx<"); }, 1, "localhosx"},
      {"replaced by another file",
       [](const QString& r) { Reemplaza(r, "<Server>localhosx<", "<Server>dbhost<"); }, 1, "dbhost"},
      {"a key removed is written back",
       [](const QString& r) { CambiaEnSitio(r, "<Printer>(Null)</Printer>", ""); }, 1, "dbhost"},
      {"the file as that read left it, once more", [](const QString&) {}, 1, "dbhost"},
      {"unchanged at last", [](const QString&) {}, 0, "dbhost"},
  };
  const QString ruta = sitio.Ruta(QStringLiteral("cfg.xml"));
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    c.cambio(ruta);
    const quint64 antes = VecesAnalizadoCfgXml();
    Lee();
    EXPECT_EQ(VecesAnalizadoCfgXml() - antes, static_cast<quint64>(c.analisis));
    EXPECT_EQ(Ajustes().ServidorMySQL, QLatin1String(c.servidor));
  }
  EXPECT_TRUE(sitio.Lee(QStringLiteral("cfg.xml")).contains("<Printer>(Null)</Printer>"));
}

// A file that does not parse fails every read until it is mended.
TEST_F(RelecturaCfgXml, AFileThatDoesNotParseFailsUntilMended) {
  Lee();
  const QByteArray bueno = sitio.Lee(QStringLiteral("cfg.xml"));
  sitio.Escribe(QStringLiteral("cfg.xml"), "<Habitalis><Server>x</Serv");
  EXPECT_ANY_THROW(Lee());
  EXPECT_ANY_THROW(Lee());
  sitio.Escribe(QStringLiteral("cfg.xml"), bueno);
  EXPECT_NO_THROW(Lee());
  EXPECT_EQ(Ajustes().ServidorMySQL, QStringLiteral("localhost"));
}

class RelecturaIdiomas : public ::testing::Test {
 protected:
  void SetUp() override {
    sitio = std::make_unique<SitioBD>(MotorBD::SQLite);
    sitio->Carga();
  }
  void TearDown() override { sitio.reset(); }
  // What every card operation's start-up does with the translations.
  void Abre() {
    AbreBDIdiomas();
    AbreTablasIdiomas();
  }
  std::unique_ptr<SitioBD> sitio;
};

// Text n in English, written through a connection of its own, as another program would;
// then the file's time stamp is put back as it was, to the nanosecond.
void PonTextoIngles(const QString& fichero, int n, const QString& texto) {
  struct stat antes {};
  ASSERT_EQ(::stat(QFile::encodeName(fichero).constData(), &antes), 0);
  {
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("editaIdiomas"));
    bd.setDatabaseName(fichero);
    ASSERT_TRUE(bd.open());
    QSqlQuery q(bd);
    q.prepare(QStringLiteral("UPDATE idiomas SET ingles = ? WHERE codigo = ?"));
    q.addBindValue(texto);
    q.addBindValue(n);
    ASSERT_TRUE(q.exec());
    q.finish();
    bd.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("editaIdiomas"));
  const timespec tiempos[2] = {antes.st_atim, antes.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(fichero).constData(), tiempos, 0), 0);
  struct stat despues {};
  ASSERT_EQ(::stat(QFile::encodeName(fichero).constData(), &despues), 0);
  ASSERT_EQ(despues.st_size, antes.st_size);
}

// Rows run in order. An edit that another program commits is seen even when it leaves the
// file's size and time stamp as they were.
TEST_F(RelecturaIdiomas, TheTranslationsStayOpenUntilTheFileChanges) {
  const QString ruta = sitio->sitio.Ruta(QStringLiteral("LANG.GLF"));
  struct Caso {
    const char* nombre;
    std::function<void()> cambio;
    bool reabierta;
    const char* texto1003;
  } casos[] = {
      {"unchanged", [] {}, false, "Key OK"},
      {"a text edited by another program", [&] { PonTextoIngles(ruta, 1003, QStringLiteral("Key fine")); }, true,
       "Key fine"},
      {"unchanged after the edit", [] {}, false, "Key fine"},
      {"replaced by another file",
       [&] {
         const QString otra = sitio->sitio.Ruta(QStringLiteral("otra.glf"));
         CreaIdiomasDemo(otra);
         PonTextoIngles(otra, 1003, QStringLiteral("Key good"));
         ASSERT_EQ(::rename(QFile::encodeName(otra).constData(), QFile::encodeName(ruta).constData()), 0);
       },
       true, "Key good"},
      {"unchanged after the replacement", [] {}, false, "Key good"},
  };
  Abre();
  EXPECT_EQ(TextoIdioma(1003), QStringLiteral("Key OK"));
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    c.cambio();
    const quint64 apertura = AperturaBDIdiomas();
    const quint64 compiladas = SentenciasCompiladas();
    Abre();
    EXPECT_EQ(AperturaBDIdiomas() != apertura, c.reabierta);
    EXPECT_EQ(TextoIdioma(1003), QLatin1String(c.texto1003));
    if (!c.reabierta) {
      EXPECT_EQ(SentenciasCompiladas(), compiladas);
    }
  }
}

class LecturasConservadas : public PruebaBD {
 protected:
  // Which of the two kept reads (the settings row, the areas' sectors) the database object
  // asks the engine for again.
  std::pair<bool, bool> LeidasOtraVez() {
    bool cfg = false, areas = false;
    FijaObservadorSentencias([&](const QString& sql, const QVariantList&) {
      cfg = cfg || sql.contains(QLatin1String("FROM \"cfg\"")) || sql.contains(QLatin1String("FROM `cfg`"));
      areas = areas || sql.contains(QLatin1String("FROM areas"));
    });
    Lee();
    FijaObservadorSentencias({});
    return {cfg, areas};
  }
  void Lee() {
    ZR_DB& bd = BaseDatosActual();
    bd.FilaAjustes(QStringLiteral("cfg"));
    ASSERT_NE(bd.LecturaConservada(QStringLiteral("SELECT sector FROM areas GROUP BY sector")), nullptr);
  }
};
EN_AMBOS_MOTORES(LecturasConservadas);

TEST_P(LecturasConservadas, AWriteDropsOnlyTheKeptReadsOfTheTableItWrites) {
  struct Caso {
    const char* nombre;
    const char* escritura;
    bool cfg, areas;
  } casos[] = {
      {"nothing written", nullptr, false, false},
      {"a row of another table", "insert into log (tipo, descripcion) values ('X', 'test')", false, false},
      {"the settings row", "UPDATE cfg SET contadorrf = '0000000A' WHERE codigo = 1", true, false},
      {"the areas", "update areas set horario = horario where codigo = -1", false, true},
      {"a statement whose table cannot be told", "/* either */ update log set tipo = tipo where 1 = 0", true, true},
  };
  ZR_DB& bd = BaseDatosActual();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    bd.OlvidaConservadas();
    Lee();
    if (c.escritura) bd.Execute_Error(QLatin1String(c.escritura));
    EXPECT_EQ(LeidasOtraVez(), std::make_pair(c.cfg, c.areas));
  }
}

TEST_P(LecturasConservadas, ARollbackDropsWhatWasReadInsideTheTransaction) {
  ZR_DB& bd = BaseDatosActual();
  EXPECT_ANY_THROW(bd.Transaccion([&] {
    bd.Execute_Error(QStringLiteral("UPDATE cfg SET codigoh = '7777' WHERE codigo = 1"));
    EXPECT_EQ(Lee_CFG(QStringLiteral("codigoh")).toString(), QStringLiteral("7777"));
    throw std::runtime_error("undone");
  }));
  EXPECT_EQ(Lee_CFG(QStringLiteral("codigoh")).toString(), QStringLiteral("1234"));
}

// The settings columns come from row codigo = 1 whatever other rows the table holds.
TEST_P(LecturasConservadas, SettingsColumnsComeFromRowOne) {
  Ejecuta(QStringLiteral("insert into cfg (codigo, codigoh) values (0, '5555')"));
  Ejecuta(QStringLiteral("insert into cfg (codigo, codigoh) values (2, '6666')"));
  BaseDatosActual().OlvidaConservadas();
  EXPECT_EQ(Lee_CFG(QStringLiteral("codigoh")).toString(), QStringLiteral("1234"));
  EXPECT_EQ(BaseDatosActual().FilasAjustes(QStringLiteral("cfg")).RecordCount(), 3);
  Ejecuta(QStringLiteral("delete from cfg where codigo = 1"));
  EXPECT_ANY_THROW(Lee_CFG(QStringLiteral("codigoh")));
}

}  // namespace
