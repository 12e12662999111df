// End-to-end, the real Habitalis_IFC against what a careless or hostile user may do: tracks
// sent in every broken shape, links planted where it writes, words it does not know on its
// command line.

#include "platform/Espera.h"
#include "shared/EscrituraFicheros.h"
#include "tests/support/AvisosSecretos.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/EnlacePlantado.h"
#include "tests/support/ProgramaIFC.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <memory>

#include <grp.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

class ProgramaProtegido : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  }
  QString Ruta(const QString& nombre) const { return programa.Carpeta() + u'/' + nombre; }
  // The logs of this month, named after the program's copy.
  QString LogErrores() const { return Ruta(ProgramaIFC::NombreCopia() + Yymm() + QStringLiteral("_log.log")); }
  QString LogTrafico() const {
    return Ruta(ProgramaIFC::NombreCopia() + u'_' + Yymm() + QStringLiteral("_datos.log"));
  }
  static QString Yymm() { return QDate::currentDate().toString(QStringLiteral("yyMM")); }
  QByteArray Lee(const QString& ruta) const {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  ProgramaIFC programa;
};

// The cases of a track that slipped past the mask before: a $2 after any byte, inside a
// room, right after an STX within a read, echoed back in a KA's WS or a ZRRE's host, and a
// track-shaped value with no $2. Neither log keeps four characters in a row of the track,
// while the field lists of the link's LR records, where "$2" is a name, stay readable.
TEST_F(ProgramaProtegido, NingunRegistroGuardaLaPista) {
  const QByteArray pista = ";4971828394756152=3108?";
  QFile marca(Ruta(QStringLiteral("debug.txt")));
  ASSERT_TRUE(marca.open(QIODevice::WriteOnly));
  marca.close();
  ClientePMS pms;
  ASSERT_TRUE(programa.ArrancaYConecta(pms)) << programa.Error().toStdString();

  const QByteArray casos[] = {
      "\x02LS|DA240315|TI093000|\x03",
      "\x02KD|KC1|\xff$2" + pista + "|\x03",
      "\x02KD|KC2| $2" + pista + "|\x03",
      "\x02KD|KC3|7$2" + pista + "|\x03",
      QByteArray("\x02KD|KC4|\0$2", 11) + pista + "|\x03",
      "\x02KR|RN101\xe8$2" + pista + "|KC5|K#1|KO1|\x03",
      "\x02KD|KC6|\x02$2" + pista + "|\x03",
      "\x02KD|KC7|WS$2" + pista + "|\x03",
      "\x02KR|RN999|KC8|K#1|KO1|WS$2" + pista + "|\x03",
      "\x02ZRHU|999|20240315|1400|20240318|1100|0|0|0|1|1|1||N|0|$2" + pista + "|||\x03",
      "\x02ZRLH|1|0101|20240315|1400|20240318|1100|x|" + pista + "|\x03",
      "\x02KD|KC9|RN" + pista + "|\x03",
  };
  for (const QByteArray& caso : casos) pms.EnviaBytes(caso);
  // The requests are answered in turn: the last one's answer comes after all the others.
  pms.Envia(QStringLiteral("KD|KC99|"));
  ASSERT_TRUE(EsperaHasta([&] { return pms.Cuerpos().join(u'\n').contains(u"|KC99|"); }, 30000))
      << pms.Cuerpos().join(u'\n').toStdString();
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();

  const QByteArray trafico = Lee(LogTrafico());
  const QByteArray errores = Lee(LogErrores());
  ASSERT_TRUE(trafico.contains("SKREEN")) << trafico.toStdString();
  EXPECT_TRUE((trafico + errores).contains("Room not found: 101\xe8$2****")) << trafico.toStdString();
  for (const char* lr : {"LR|RIKR|FLK#KCKTRNWS$2DTG#GAGDGGKOA0DATI|", "LR|RIKA|FLASCTKCWS$2G#DATI|"})
    EXPECT_TRUE(trafico.contains(lr)) << lr << "\n" << trafico.toStdString();
  for (qsizetype i = 0; i + 4 <= pista.size(); ++i) {
    const QByteArray trozo = pista.mid(i, 4);
    EXPECT_FALSE(trafico.contains(trozo)) << trozo.toStdString() << "\n" << trafico.toStdString();
    EXPECT_FALSE(errores.contains(trozo)) << trozo.toStdString() << "\n" << errores.toStdString();
  }
}

// Links planted at the traffic log, cfg.xml (a copy of the site's, which the program fills
// in at its first start) and secrets.xml (dangling: the program would create the file), then
// at the error log: each target stays as it was, the program says so on standard error and,
// but for the error log itself, in the error log; it serves its PMS all the same. A site
// folder that anyone may write in is warned of at start, unless its sticky bit is on.
TEST_F(ProgramaProtegido, NadaSeEscribeATravesDeUnEnlace) {
  QFile marca(Ruta(QStringLiteral("debug.txt")));
  ASSERT_TRUE(marca.open(QIODevice::WriteOnly));
  marca.close();
  const QByteArray cfg = Lee(Ruta(QStringLiteral("cfg.xml")));
  ASSERT_FALSE(cfg.isEmpty());
  for (const bool errores : {false, true}) {
    SCOPED_TRACE(errores ? "a link at the error log" : "links at the traffic log, cfg.xml and secrets.xml");
    std::vector<std::unique_ptr<EnlacePlantado>> enlaces;
    if (errores) {
      enlaces.push_back(std::make_unique<EnlacePlantado>(LogErrores(), false));
    } else {
      enlaces.push_back(std::make_unique<EnlacePlantado>(LogTrafico(), false));
      enlaces.push_back(std::make_unique<EnlacePlantado>(Ruta(QStringLiteral("cfg.xml")), false, cfg));
      enlaces.push_back(std::make_unique<EnlacePlantado>(Ruta(QStringLiteral("secrets.xml")), true));
    }
    for (const auto& e : enlaces) ASSERT_TRUE(e->Plantado()) << e->Ruta().toStdString();
    ::chmod(QFile::encodeName(programa.Carpeta()).constData(), errores ? 01777 : 0777);
    ClientePMS pms;
    ASSERT_TRUE(programa.ArrancaYConecta(pms)) << programa.Error().toStdString();
    ::chmod(QFile::encodeName(programa.Carpeta()).constData(), 0700);
    EXPECT_EQ(programa.Salida().contains(QStringLiteral("anyone may write in ")), !errores)
        << programa.Salida().toStdString();
    // A key request refused for its card count: a line for each log.
    const QStringList ka = pms.Pide(QStringLiteral("KR|RN101|KC1|K#0|KO1|"), 1);
    ASSERT_EQ(ka.size(), 1);
    EXPECT_TRUE(ka[0].startsWith(u"KA|ASRY|CT0003 ")) << ka[0].toStdString();
    EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
    const QByteArray log = errores ? QByteArray() : Lee(LogErrores());
    for (const auto& e : enlaces) {
      QString motivo;
      EXPECT_TRUE(e->Intacto(&motivo)) << e->Ruta().toStdString() << ": " << motivo.toStdString();
      EXPECT_EQ(programa.Salida().count(TextoEnlace(e->Ruta())), 1) << programa.Salida().toStdString();
      if (!errores) {
        EXPECT_TRUE(log.contains(TextoEnlace(e->Ruta()).toLocal8Bit())) << log.toStdString();
      }
    }
    enlaces.clear();
    QFile::remove(LogErrores());
    QFile::remove(LogTrafico());
    QFile f(Ruta(QStringLiteral("cfg.xml")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cfg);
  }
}

// A hard link planted at the traffic log before the start (another name of a file out of the
// site, readable by all) is refused like a symbolic link: the file receives nothing and keeps
// its mode, and the program names it once on standard error and in its error log. A site
// folder that its group may write in, sticky bit off, is warned of as one anyone may write in.
TEST_F(ProgramaProtegido, UnEnlaceDuroEnElLogDeTraficoNoRecibeNada) {
  QFile marca(Ruta(QStringLiteral("debug.txt")));
  ASSERT_TRUE(marca.open(QIODevice::WriteOnly));
  marca.close();
  EnlacePlantado enlace(LogTrafico(), EnlacePlantado::Clase::Duro);
  ASSERT_TRUE(enlace.Plantado());
  const QByteArray carpeta = QFile::encodeName(programa.Carpeta());
  struct stat info {};
  ASSERT_EQ(::stat(carpeta.constData(), &info), 0);
  const struct group* grupo = ::getgrgid(info.st_gid);
  const QString nombreGrupo = grupo ? QString::fromLocal8Bit(grupo->gr_name) : QString::number(info.st_gid);
  ::chmod(carpeta.constData(), 0775);
  ClientePMS pms;
  const bool arrancado = programa.ArrancaYConecta(pms);
  ::chmod(carpeta.constData(), 0700);
  ASSERT_TRUE(arrancado) << programa.Error().toStdString();
  EXPECT_TRUE(programa.Salida().contains(
      QStringLiteral("warning: the group %1 may write in %2 (mode 0775, no sticky bit)").arg(nombreGrupo, programa.Carpeta())))
      << programa.Salida().toStdString();
  // A key request refused for its card count: a line for each log.
  const QStringList ka = pms.Pide(QStringLiteral("KR|RN101|KC1|K#0|KO1|"), 1);
  ASSERT_EQ(ka.size(), 1);
  EXPECT_TRUE(ka[0].startsWith(u"KA|ASRY|CT0003 ")) << ka[0].toStdString();
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
  QString motivo;
  EXPECT_TRUE(enlace.Intacto(&motivo)) << motivo.toStdString();
  const QString texto = TextoOtroNombre(LogTrafico(), 2);
  EXPECT_EQ(programa.Salida().count(texto), 1) << programa.Salida().toStdString();
  EXPECT_TRUE(Lee(LogErrores()).contains(texto.toLocal8Bit())) << Lee(LogErrores()).toStdString();
}

// Logs the program cannot write (a folder in each one's place, as it meets root's files
// when run as another user): each is said on standard error at start, and not again for
// the lines it then loses; the program serves its PMS all the same.
TEST_F(ProgramaProtegido, UnLogQueNoSePuedeEscribirSeDiceAlArrancarYUnaVez) {
  QFile marca(Ruta(QStringLiteral("debug.txt")));
  ASSERT_TRUE(marca.open(QIODevice::WriteOnly));
  marca.close();
  ASSERT_TRUE(QDir().mkdir(LogErrores()));
  ASSERT_TRUE(QDir().mkdir(LogTrafico()));
  ClientePMS pms;
  ASSERT_TRUE(programa.ArrancaYConecta(pms)) << programa.Error().toStdString();
  const struct {
    const char* cual;
    QString ruta;
  } logs[] = {{"error log", LogErrores()}, {"traffic log", LogTrafico()}};
  for (const auto& l : logs)
    EXPECT_TRUE(programa.Salida().contains(QStringLiteral("%1: the %2 %3 cannot be written: a folder lies at its path; its lines are lost until it can be\n")
                                               .arg(ProgramaIFC::NombreCopia(), QLatin1String(l.cual), l.ruta)))
        << programa.Salida().toStdString();
  // Key requests refused for their card count: lines for each log, lost.
  for (int i = 0; i < 2; ++i) {
    const QStringList ka = pms.Pide(QStringLiteral("KR|RN101|KC1|K#0|KO1|"), 1);
    ASSERT_EQ(ka.size(), 1);
    EXPECT_TRUE(ka[0].startsWith(u"KA|ASRY|CT0003 ")) << ka[0].toStdString();
  }
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
  for (const auto& l : logs)
    EXPECT_EQ(programa.Salida().count(QStringLiteral("the %1 %2 cannot be written").arg(QLatin1String(l.cual), l.ruta)), 1)
        << programa.Salida().toStdString();
}

// cfg.xml (the scrambled database passwords) and secrets.xml (the card keys) that their group
// or anyone may read or write are each warned of at start, with the chmod that cures it; at
// 0600 the program says nothing of them. It serves its PMS all the same.
TEST_F(ProgramaProtegido, UnFicheroDeSecretosQueOtrosPuedenLeerSeAvisa) {
  QFile secretos(Ruta(QStringLiteral("secrets.xml")));
  ASSERT_TRUE(secretos.open(QIODevice::WriteOnly));
  secretos.write("<Habitalis/>\n");
  secretos.close();
  const QStringList ficheros = {Ruta(QStringLiteral("cfg.xml")), Ruta(QStringLiteral("secrets.xml"))};
  for (const mode_t modo : {0600, 0640, 0644, 0660, 0604}) {
    SCOPED_TRACE(QString::number(modo, 8).toStdString());
    for (const QString& f : ficheros) ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), modo), 0);
    ASSERT_TRUE(programa.Arranca());
    ASSERT_TRUE(programa.EsperaEscuchando()) << programa.Salida().toStdString();
    EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();
    CompruebaAvisosSecretos(programa.Salida(), QString(), ficheros, modo);
  }
}

// Every file of the folder, with its size and time: what a run that writes nothing leaves.
std::map<QString, std::pair<qint64, qint64>> Ficheros(const QString& carpeta) {
  std::map<QString, std::pair<qint64, qint64>> ficheros;
  QDirIterator it(carpeta, QDir::Files | QDir::Hidden);
  while (it.hasNext()) {
    const QFileInfo f(it.next());
    ficheros[f.fileName()] = {f.size(), f.lastModified().toMSecsSinceEpoch()};
  }
  return ficheros;
}

// A word the program does not know gives its usage and status 64 before it writes anything
// (a first start would write cfg.xml and secrets.xml) or listens; Qt's own options pass.
TEST_F(ProgramaProtegido, UnArgumentoDesconocidoDaElUsoYNoEscribeNada) {
  const struct {
    QStringList argumentos;
    const char* nombrado;
  } casos[] = {
      {{QStringLiteral("help")}, "'help'"},
      {{QStringLiteral("5071")}, "'5071'"},
      {{QStringLiteral("--port"), QStringLiteral("5071")}, "'--port'"},
      {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-x")}, "'-x'"},
  };
  QFile::remove(Ruta(QStringLiteral("secrets.xml")));
  const auto antes = Ficheros(programa.Carpeta());
  for (const auto& c : casos) {
    SCOPED_TRACE(c.argumentos.join(u' ').toStdString());
    ASSERT_TRUE(programa.Arranca(c.argumentos));
    EXPECT_EQ(programa.EsperaFin(10000), 64) << programa.Salida().toStdString();
    EXPECT_TRUE(programa.Salida().contains(QStringLiteral("unknown argument ") + QLatin1String(c.nombrado)))
        << programa.Salida().toStdString();
    EXPECT_TRUE(programa.Salida().contains(u"usage: Habitalis_IFC")) << programa.Salida().toStdString();
    EXPECT_FALSE(programa.Salida().contains(u"Working in port"));
    EXPECT_EQ(Ficheros(programa.Carpeta()), antes);
  }
}

}  // namespace
