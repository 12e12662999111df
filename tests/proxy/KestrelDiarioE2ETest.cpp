// End-to-end: the real Kestrel's daily log is never lost in silence. A log folder that is
// missing is made where it may be (a folder it cannot be is refused at start, in the table of
// bad settings); a log that cannot be written later is said on standard error.

#include "tests/proxy/KestrelReal.h"
#include "tests/support/SistemaPropio.h"

#include <QDir>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

// A log folder missing in a folder the proxy may write in is made, owner-only like the
// files it holds, and said; the day's file is written there.
TEST_F(KestrelReal, AMissingLogFolderIsMadeOwnerOnlyAndSaid) {
  ASSERT_TRUE(QDir(kestrel.CarpetaLog()).removeRecursively());
  Arranca();
  auto c = Conecta();
  EXPECT_EQ(c->Pide(QStringLiteral("KD|KC1|"), 1).size(), 1);
  EXPECT_EQ(kestrel.Termina(), 0);
  const QString dicho = QStringLiteral("Kestrel: the log folder %1, named by DbgPath in %2/Kestrel.xml, did not exist: "
                                       "made it, owner-only\n")
                            .arg(kestrel.CarpetaLog(), kestrel.Carpeta());
  EXPECT_EQ(kestrel.Salida().count(dicho), 1) << kestrel.Salida().toStdString();
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(kestrel.CarpetaLog()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(kestrel.Log().contains(QStringLiteral("KD|KC1|")));
}

// The disk of the daily log (a small file system of the proxy's own) fills up under the
// running proxy: it says so on standard error once, however many lines are lost, and serves
// the PMS meanwhile; a line the disk took only in part is taken back. With room again it
// says how many lines were lost, in the file too, and writes on.
TEST_F(KestrelReal, ADailyLogThatCannotBeWrittenIsSaidOnceAndAgainOnceItIs) {
  const QString sinSistema = SinSistemaPropio();
  if (!sinSistema.isEmpty()) GTEST_SKIP() << sinSistema.toStdString();
  const QString monta = QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$0\" && exec \"$@\"");
  kestrel.FijaLanzador(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                   monta, kestrel.CarpetaLog()});
  Arranca();
  auto c = Conecta();
  // The rest of the file system, filled from outside through the proxy's view of it.
  QFile relleno(kestrel.VistaPorElPrograma(kestrel.CarpetaLog() + QStringLiteral("/relleno")));
  ASSERT_TRUE(relleno.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) << relleno.errorString().toStdString();
  const QByteArray bloque(1024, 'r');
  for (int i = 0; i < 100 && relleno.write(bloque) == bloque.size(); ++i) {
  }
  relleno.close();
  const QString ruta = kestrel.RutaLog();
  const QString aviso = QStringLiteral("Kestrel: the daily log %1 cannot be written: No space left on device; its "
                                       "lines are lost until it can be\n")
                            .arg(ruta);
  // What was left of the file's last page takes a few lines more.
  for (int kc = 1; kc < 200 && !kestrel.Salida().contains(aviso); ++kc)
    ASSERT_EQ(c->Pide(QStringLiteral("KD|KC%1|").arg(kc), 1).size(), 1);
  ASSERT_TRUE(kestrel.Salida().contains(aviso)) << kestrel.Salida().toStdString();
  for (int kc = 500; kc < 503; ++kc) ASSERT_EQ(c->Pide(QStringLiteral("KD|KC%1|").arg(kc), 1).size(), 1);
  const QString lleno = kestrel.Log();
  EXPECT_TRUE(lleno.endsWith(QStringLiteral("\r\n"))) << lleno.right(80).toStdString();
  EXPECT_FALSE(lleno.contains(QStringLiteral("KD|KC501|")));

  ASSERT_TRUE(QFile::remove(relleno.fileName()));
  ASSERT_EQ(c->Pide(QStringLiteral("KD|KC900|"), 1).size(), 1);
  const QRegularExpression otraVez(
      QStringLiteral("Kestrel: the daily log %1 is written again; (\\d+) lines were lost\n")
          .arg(QRegularExpression::escape(ruta)));
  ASSERT_TRUE(EsperaHasta([&] { return otraVez.match(kestrel.Salida()).hasMatch(); }, 5000))
      << kestrel.Salida().toStdString();
  const int perdidas = otraVez.match(kestrel.Salida()).captured(1).toInt();
  EXPECT_GE(perdidas, 3 * 3);
  const QString log = kestrel.Log();
  EXPECT_TRUE(log.contains(QStringLiteral("ERROR : Daily log: %1 lines before this one could not be written: No "
                                          "space left on device\r\n")
                               .arg(perdidas)))
      << log.right(400).toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("KD|KC900|")));
  EXPECT_EQ(kestrel.Termina(), 0);
  // Said once each, whatever came after.
  EXPECT_EQ(kestrel.Salida().count(aviso), 1) << kestrel.Salida().toStdString();
  EXPECT_EQ(kestrel.Salida().count(QStringLiteral(" is written again; ")), 1);
}

}  // namespace
