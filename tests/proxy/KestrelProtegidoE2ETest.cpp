// End-to-end, the real Kestrel against what a hostile user may do: tracks in every broken
// shape in the records it logs, links planted where it writes.

#include "shared/EscrituraFicheros.h"
#include "tests/proxy/KestrelReal.h"
#include "tests/support/AvisosSecretos.h"
#include "tests/support/EnlacePlantado.h"

#include <sys/stat.h>

namespace {

// A $2 after any byte, inside a room, right after an STX within a read, echoed in a KA's
// WS, and a track-shaped value without $2: the daily log keeps no four characters in a row
// of the track, in the records nor in the failure records and notes that quote them.
TEST_F(KestrelReal, TheDailyLogKeepsNoTrackWhateverPrecedesIt) {
  Arranca();
  auto c = Conecta();
  const QByteArray pista = ";4971828394756152=3108?";
  c->EnviaBytes("\x02KD|KC1|\xff$2" + pista + "|\x03" + "\x02KD|KC2|WS$2" + pista + "|\x03" +
                "\x02KR|RN101\xe8$2" + pista + "|\x03" + "\x02KD|KC3|\x02$2" + pista + "|\x03" +
                "\x02KD|KC4|RN" + pista + "|\x03" + "\x02KD|KC5|\x03");
  ASSERT_TRUE(EsperaHasta([&] { return c->Cuerpos().join(u'\n').contains(u"|KC5|"); }, 10000))
      << c->Cuerpos().join(u'\n').toStdString();
  EXPECT_EQ(kestrel.Termina(), 0);
  const QString log = kestrel.Log();
  ASSERT_TRUE(log.contains(QStringLiteral("KD|KC1|\xff$2****|"))) << log.toStdString();
  for (qsizetype i = 0; i + 4 <= pista.size(); ++i)
    EXPECT_FALSE(log.contains(QString::fromLatin1(pista.mid(i, 4)))) << pista.mid(i, 4).toStdString();
}

// A card number as a KR's workstation, in the shapes known only where the value ends or by
// the check digit: the daily log, which quotes the workstation among other fields, keeps no
// twelve characters of it in a row.
TEST_F(KestrelReal, TheDailyLogKeepsNoCardNumberGivenAsTheWorkstation) {
  Arranca();
  auto c = Conecta();
  const QByteArray formas[] = {"4168765432109876 D", "4168765432109876d", "4168765432109876 D25",
                               "4168 7654 3210 9872", "XX4168765432109872"};
  QByteArray envio;
  for (const QByteArray& forma : formas) envio += "\x02KR|RN101|KC1|WS" + forma + "|G#1|\x03";
  c->EnviaBytes(envio + "\x02KD|KC5|\x03");
  ASSERT_TRUE(EsperaHasta([&] { return c->Cuerpos().join(u'\n').contains(u"|KC5|"); }, 20000))
      << c->Cuerpos().join(u'\n').toStdString();
  EXPECT_EQ(kestrel.Termina(), 0);
  const QString log = kestrel.Log();
  ASSERT_TRUE(log.contains(QStringLiteral("WS="))) << log.toStdString();
  for (const QByteArray& forma : formas) {
    const qsizetype primero = forma.indexOf('4');
    for (qsizetype i = primero; i + 12 <= qMin(forma.size(), primero + 19); ++i)
      EXPECT_FALSE(log.contains(QString::fromLatin1(forma.mid(i, 12)))) << forma.mid(i, 12).toStdString() << "\n"
                                                                        << log.toStdString();
  }
}

// A card number as a KR's room and KC, in the shapes known only where the value ends: the
// line that names at exit each request its workstation still holds quotes them among other
// values, and keeps no twelve characters of them in a row.
TEST_F(KestrelReal, TheExitLinesKeepNoCardNumberGivenAsTheRoomOrTheKC) {
  Arranca();
  PuestoKestrel mudo(QStringLiteral("mudo"), kA, PuestoKestrel::Modo::Silencio);
  ASSERT_TRUE(mudo.Escucha(puertoGrb));
  auto c = Conecta();
  const QByteArray formas[] = {"4168765432109876 D", "4168765432109876d", "4168765432109876 D25"};
  QByteArray envio;
  for (const QByteArray& forma : formas) {
    envio += "\x02KR|RN" + forma + "|KC1|WS127.0.0.2|\x03";
    envio += "\x02KR|RN101|KC" + forma + "|WS127.0.0.2|\x03";
  }
  c->EnviaBytes(envio);
  ASSERT_TRUE(EsperaHasta(
      [&] {
        return std::count_if(mudo.Conexiones().cbegin(), mudo.Conexiones().cend(),
                             [](const auto& k) { return k->recibido.contains('\x03'); }) == 2 * std::size(formas);
      },
      10000));
  EXPECT_EQ(kestrel.Termina(8000), 0);
  const QString log = kestrel.Log();
  ASSERT_GE(log.count(QStringLiteral("Exit: request still in flight")), 2 * std::ssize(formas)) << log.toStdString();
  for (const QByteArray& forma : formas) {
    for (qsizetype i = 0; i + 12 <= 16; ++i)
      EXPECT_FALSE(log.contains(QString::fromLatin1(forma.mid(i, 12)))) << forma.mid(i, 12).toStdString() << "\n"
                                                                        << log.toStdString();
  }
}

// A link at the daily log: the proxy serves its PMS with the lines on the screen only, and
// says so; the target keeps its content and its mode (it is not made owner-only).
TEST_F(KestrelReal, ALinkAtTheDailyLogIsRefusedAndTheTargetKeepsItsMode) {
  for (const bool colgante : {false, true}) {
    SCOPED_TRACE(colgante ? "dangling link" : "link to a file");
    EnlacePlantado enlace(kestrel.RutaLog(), colgante);
    ASSERT_TRUE(enlace.Plantado());
    kestrel.EscribeConfig(Config(QString()));
    ASSERT_TRUE(kestrel.Arranca());
    ASSERT_TRUE(EsperaHasta([&] { return kestrel.Salida().contains(TextoEnlace(kestrel.RutaLog())); }, 10000))
        << kestrel.Salida().toStdString();
    ClientePMS c;
    ASSERT_TRUE(EsperaHasta([&] { return c.Conecta(puertoPMS, 500); }, 10000));
    EXPECT_EQ(c.Pide(QStringLiteral("KD|KC1|"), 1).size(), 1);
    EXPECT_EQ(kestrel.Termina(), 0);
    QString motivo;
    EXPECT_TRUE(enlace.Intacto(&motivo)) << motivo.toStdString();
    EXPECT_EQ(kestrel.Salida().count(TextoEnlace(kestrel.RutaLog())), 1) << kestrel.Salida().toStdString();
  }
}

// Kestrel.xml (the scrambled FTP settings) and secrets.xml (the keys that unscramble them)
// that their group or anyone may read or write are each warned of at start, with the chmod
// that cures it; at 0600 nothing is said of them. The proxy serves its PMS all the same.
TEST_F(KestrelReal, AFileOfSecretsOthersMayReadIsWarnedOf) {
  const QStringList ficheros = {kestrel.Carpeta() + QStringLiteral("/Kestrel.xml"),
                                kestrel.Carpeta() + QStringLiteral("/secrets.xml")};
  QFile secretos(ficheros[1]);
  ASSERT_TRUE(secretos.open(QIODevice::WriteOnly));
  secretos.write("<Habitalis/>\n");
  secretos.close();
  for (const mode_t modo : {0600, 0640, 0644, 0660, 0604}) {
    SCOPED_TRACE(QString::number(modo, 8).toStdString());
    kestrel.EscribeConfig(Config(QString()));
    for (const QString& f : ficheros) ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), modo), 0);
    // The log of this run alone tells when it has started.
    QFile::remove(kestrel.RutaLog());
    ASSERT_TRUE(kestrel.Arranca());
    ASSERT_TRUE(kestrel.EsperaEnLog(QStringLiteral("Server: "))) << kestrel.Salida().toStdString();
    EXPECT_EQ(kestrel.Termina(), 0);
    CompruebaAvisosSecretos(kestrel.Salida(), QStringLiteral("Kestrel"), ficheros, modo);
  }
}

// The command-line chores write Kestrel.xml (/config, /kestrel) and secrets.xml (/kestrel,
// on a first run): a link at either is refused with a message, the target left as it was.
TEST_F(KestrelReal, TheChoresWriteNothingThroughALink) {
  const QString config = kestrel.Carpeta() + QStringLiteral("/Kestrel.xml");
  const QString secretos = kestrel.Carpeta() + QStringLiteral("/secrets.xml");
  {
    EnlacePlantado enlace(config, false);
    const Salida f = Ejecuta(kestrel, {QStringLiteral("/config")});
    EXPECT_EQ(f.codigo, 1);
    // Said once, and nothing else.
    EXPECT_EQ(f.err.toStdString(), (QStringLiteral("Kestrel: ") + TextoEnlace(config) + u'\n').toStdString());
    QString motivo;
    EXPECT_TRUE(enlace.Intacto(&motivo)) << motivo.toStdString();
  }
  kestrel.EscribeConfig(QStringLiteral("<FTP server=\"ftp.example.net\" user=\"hotel\" pass=\"s3cret\"/>"));
  QFile::remove(secretos);
  EnlacePlantado enlace(secretos, true);
  const Salida f = Ejecuta(kestrel, {QStringLiteral("/kestrel")});
  // The keys of the installation's defaults, kept in memory: Kestrel.xml is scrambled all the same.
  EXPECT_EQ(f.codigo, 0) << f.err.toStdString();
  EXPECT_TRUE(f.err.contains(TextoEnlace(secretos))) << f.err.toStdString();
  EXPECT_FALSE(kestrel.Lee(QStringLiteral("Kestrel.xml")).contains("s3cret"));
  QString motivo;
  EXPECT_TRUE(enlace.Intacto(&motivo)) << motivo.toStdString();
}

}  // namespace
