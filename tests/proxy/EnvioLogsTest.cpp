/*
 * Exercises the proxy's daily log, and the shipping of its closed files, on real temporary folders
 * with a local FTP server. The EnvioLogs tests lay out files, take the sender through one run with
 * Ejecuta, then compare both folders and the lines the run logged. The DiarioKestrel tests freeze
 * the clock, log entries and read the daily files back; ProxyEnvio joins both halves through
 * CKestrel. The sender's instance, the clock and the program folder are shared by the whole
 * process, so a run must be over before the next begins, and a changed clock or folder is put
 * back.
 */
#include "proxy/CKestrel.h"
#include "proxy/CSendLog.h"
#include "proxy/CifradoKestrel.h"
#include "proxy/DiarioKestrel.h"
#include "platform/Espera.h"
#include "shared/CarpetaPrograma.h"
#include "shared/Reloj.h"
#include "tests/proxy/ServidorFTP.h"
#include "tests/support/EnlacePlantado.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/SoloLectura.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

namespace {

// Keeps what a run logs as "level label text", the form the tests compare, such as "5 LogOk File
// send: Vora1216.zip". The run goes on while the test thread polls for its end, so both methods
// take the mutex before touching the list.
class SumideroMemoria final : public IDlgLog {
 public:
  void Log(int nivel, int categoria, const QString& texto) override {
    std::lock_guard g(m);
    // The arg with two strings fills %2 and %3 in one pass, so a percent mark and digit inside the
    // text are not taken for a placeholder.
    lineas << QStringLiteral("%1 %2 %3").arg(nivel).arg(QString::fromLatin1(EtiquetaCategoria(categoria)), texto);
  }
  // Hands out a copy made under the lock, which stays as it is if more lines arrive.
  QStringList Lineas() {
    std::lock_guard g(m);
    return lineas;
  }
  std::mutex m;
  QStringList lineas;
};

// The ASSERT leaves only this helper: when the file cannot be opened the test is marked failed,
// but the caller goes on. The file closes on return, so its content is there for whoever opens it
// next.
void Escribe(const QString& ruta, const QByteArray& contenido) {
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(contenido);
}

// Folders are listed too, so a stray one breaks the comparison. The order by name is
// case-sensitive, which puts VORA1217.txt ahead of Vora1215.log in the expected lists.
QStringList Ficheros(const QString& carpeta) { return QDir(carpeta).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }

class EnvioLogs : public ::testing::Test {
 protected:
  // A run left behind by an earlier test would make GetInstance come back empty in Ejecuta, so
  // each test starts only once that instance is gone.
  void SetUp() override { ASSERT_TRUE(CSendLog::DestroyInstance(5000)); }
  // One run to its end.
  void Ejecuta(const QByteArray& servidor, const QString& base) {
    auto envio = CSendLog::GetInstance();
    ASSERT_TRUE(envio);
    EXPECT_FALSE(CSendLog::GetInstance());  // one run at a time
    envio->SetParams({log, servidor, ServidorFTP::kUsuario, ServidorFTP::kPassword, carpeta.path(), base});
    ASSERT_TRUE(envio->Inicia());
    // Folders and log are compared after this wait, when the run no longer changes them. A run
    // that does not end in time fails here, but the calling test still carries on with its own
    // checks.
    ASSERT_TRUE(EsperaHasta([] { return !CSendLog::EnCurso(); }, 30000));
  }
  QByteArray Servidor() const { return "127.0.0.1:" + QByteArray::number(ftp.Puerto()); }
  std::shared_ptr<SumideroMemoria> log = std::make_shared<SumideroMemoria>();
  QTemporaryDir carpeta;
  ServidorFTP ftp;
};

TEST_F(EnvioLogs, OldDailyFilesArrivePackedOnTheFTPServerAndTheOpenOneStays) {
  QString motivo;
  if (!ftp.Arranca(&motivo)) GTEST_SKIP() << motivo.toStdString();
  const QByteArray dia15 = "12.15 10:00:00 *INI* : ---\r\nlinea del 15\r\n";
  const QByteArray dia16 = QByteArray(20000, 'x') + "\r\n";
  Escribe(carpeta.filePath(QStringLiteral("Vora1215.txt")), dia15);
  // A stale archive under the name the run needs: the content check on Vora1215.zip below fails if
  // it were shipped or kept instead of being made anew.
  Escribe(carpeta.filePath(QStringLiteral("Vora1215.zip")), "an old archive, replaced");
  Escribe(carpeta.filePath(QStringLiteral("Vora1216.txt")), dia16);
  // Its case differs from the base name given to Ejecuta, Vora1217, yet it must be recognised as
  // the open file and left alone.
  Escribe(carpeta.filePath(QStringLiteral("VORA1217.txt")), "open now");
  Ejecuta(Servidor(), QStringLiteral("Vora1217"));

  EXPECT_EQ(Ficheros(ftp.Carpeta()), (QStringList{"Vora1215.zip", "Vora1216.zip"}));
  // The archive is read by another zip implementation, which gives each entry as name=content in
  // base64, so the bytes must survive the round trip exactly.
  EXPECT_EQ(LeeZipConPython(ftp.Carpeta() + QStringLiteral("/Vora1215.zip")),
            QStringLiteral("Vora1215.txt=") + QString::fromLatin1(dia15.toBase64()) + QStringLiteral("/8"));
  EXPECT_EQ(LeeZipConPython(ftp.Carpeta() + QStringLiteral("/Vora1216.zip")),
            QStringLiteral("Vora1216.txt=") + QString::fromLatin1(dia16.toBase64()) + QStringLiteral("/8"));
  // The packed texts are now .log files and their archives are gone from here, having been
  // delivered; the open file keeps its name and its case.
  EXPECT_EQ(Ficheros(carpeta.path()), (QStringList{"VORA1217.txt", "Vora1215.log", "Vora1216.log"}));
  const QStringList l = log->Lineas();
  EXPECT_EQ(l.first(), QStringLiteral("5 Log-- Log process STR"));
  EXPECT_TRUE(l.contains(QStringLiteral("5 LogOk Zip: ") + carpeta.filePath(QStringLiteral("Vora1215.txt"))));
  EXPECT_TRUE(l.contains(QStringLiteral("5 Log-- Log process MID")));
  EXPECT_TRUE(l.contains(QStringLiteral("5 LogOk File send: Vora1216.zip")));
  EXPECT_EQ(l.last(), QStringLiteral("5 Log-- Log process END"));
  // The run was handed the password in SetParams, so every line is searched for it.
  for (const QString& linea : l) EXPECT_FALSE(linea.contains(QLatin1String(ServidorFTP::kPassword)));
}

// Whoever may write in the log folder must not get another file the proxy can read (its
// secrets) packed or shipped by planting a link among the daily files and archives.
TEST_F(EnvioLogs, ALinkAmongTheDailyFilesIsNeitherPackedNorSent) {
  QString motivo;
  if (!ftp.Arranca(&motivo)) GTEST_SKIP() << motivo.toStdString();
  Escribe(carpeta.filePath(QStringLiteral("Vora1215.txt")), "linea del 15\r\n");
  // One link stands where a text to pack would be and the other where an archive to send would be,
  // so both steps of the run meet one.
  EnlacePlantado texto(carpeta.filePath(QStringLiteral("Vora1214.txt")), false, "<secrets>clave</secrets>\n");
  EnlacePlantado archivo(carpeta.filePath(QStringLiteral("Vora1213.zip")), false, "<secrets>clave</secrets>\n");
  ASSERT_TRUE(texto.Plantado() && archivo.Plantado());
  // Set up ahead of the run, since the messages naming the links are read from it afterwards.
  CapturaErrores errores;
  Ejecuta(Servidor(), QStringLiteral("Vora1217"));

  EXPECT_EQ(Ficheros(ftp.Carpeta()), QStringList{QStringLiteral("Vora1215.zip")});
  for (const EnlacePlantado* e : {&texto, &archivo}) {
    EXPECT_TRUE(e->Intacto(&motivo)) << motivo.toStdString();
    EXPECT_TRUE(errores.Texto().contains(e->Ruta())) << errores.Texto().toStdString();
  }
  // The links stay under their own names, neither renamed nor removed, while the ordinary file
  // beside them goes through the whole process.
  EXPECT_EQ(Ficheros(carpeta.path()), (QStringList{"Vora1213.zip", "Vora1214.txt", "Vora1215.log"}));
  const QStringList l = log->Lineas();
  // The first filter picks the kind of failure and the second the path: the linked text must fail
  // once at packing, the linked archive once at sending.
  EXPECT_EQ(l.filter(QStringLiteral("5 LogEr Zip: ")).filter(texto.Ruta()).size(), 1) << l.join(u'\n').toStdString();
  EXPECT_EQ(l.filter(QStringLiteral("5 LogEr File no send: ")).filter(archivo.Ruta()).size(), 1)
      << l.join(u'\n').toStdString();
}

TEST_F(EnvioLogs, AClosedFTPPortKeepsTheArchivesForTheNextRun) {
  Escribe(carpeta.filePath(QStringLiteral("Vora1215.txt")), "old");
  Ejecuta("127.0.0.1:" + QByteArray::number(PuertoLibre()), QStringLiteral("Vora1217"));
  // The text is renamed once it is packed, whether or not the delivery works; the archive is what
  // remains to be sent.
  EXPECT_EQ(Ficheros(carpeta.path()), (QStringList{"Vora1215.log", "Vora1215.zip"}));
  EXPECT_TRUE(log->Lineas().contains(QStringLiteral("5 LogEr Error FTP (7)")));
}

TEST_F(EnvioLogs, AFailedRenameIsLoggedAndTheFilesAreKept) {
  Escribe(carpeta.filePath(QStringLiteral("Vora1215.txt")), "old");
  // A folder with content where the renamed file should go.
  QDir(carpeta.path()).mkpath(QStringLiteral("Vora1215.log/ocupado"));
  // With no server on the port the archive cannot be delivered and erased, so its presence below
  // shows that packing came before the failed rename.
  Ejecuta("127.0.0.1:" + QByteArray::number(PuertoLibre()), QStringLiteral("Vora1217"));
  EXPECT_TRUE(QFile::exists(carpeta.filePath(QStringLiteral("Vora1215.txt"))));
  EXPECT_TRUE(QFile::exists(carpeta.filePath(QStringLiteral("Vora1215.zip"))));
  EXPECT_EQ(log->Lineas().filter(QStringLiteral("5 LogEr Rename: ")).size(), 1);
}

TEST_F(EnvioLogs, OnlyTheOpenFileMeansNoConnection) {
  Escribe(carpeta.filePath(QStringLiteral("Vora1217.txt")), "open now");
  // The base name is in lower case and the file is not, so the match must ignore case. The port is
  // closed: an attempt to connect would add an error line to the exact list below.
  Ejecuta("127.0.0.1:" + QByteArray::number(PuertoLibre()), QStringLiteral("vora1217"));
  EXPECT_EQ(log->Lineas(), (QStringList{"5 Log-- Log process STR", "5 Log-- Log process MID", "5 Log-- Log process END"}));
}

// The daily file: lines by level, and at the first line of a new day the old file is
// closed and the new one opened (which is where shipping starts).
TEST(DiarioKestrel, ADayChangeClosesTheFileAndOpensTheNext) {
  QTemporaryDir carpeta;
  FijaRelojEn(QDateTime(QDate(2026, 12, 16), QTime(23, 59, 59, 500)));
  // The first level is the screen's and the second the file's; an entry passes where its level is
  // not above the limit. With 0 and 9, the entry of level 0 reaches both and those of levels 7 and
  // 5 only the file.
  DiarioKestrel diario({0, 9, carpeta.path()});
  QStringList pantalla, abiertos;
  diario.FijaPantalla([&](const QString&, int, const QString& t) { pantalla << t; });
  diario.FijaAlAbrir([&](const QString&, const QString& base) { abiertos << base; });
  diario.OpenLogFile();
  diario.Log(0, CL_SrvOk, QStringLiteral("para los dos"));
  diario.Log(7, CL_SrvRecibe, QStringLiteral("solo el fichero"));
  // The entries of the 16th are dealt with before the clock jumps to the next day.
  diario.Vacia();
  FijaRelojEn(QDateTime(QDate(2026, 12, 17), QTime(0, 0, 1, 7)));
  diario.Log(5, CL_GrbOk, QStringLiteral("GB_000: del dia siguiente"));
  diario.CloseLogFile();
  // The clock goes back before the checks, because a failed ASSERT leaves the test at once and
  // would keep it frozen for the tests that follow.
  RestauraReloj();

  EXPECT_EQ(pantalla, QStringList{QStringLiteral("para los dos")});
  // The callback gets the base name without extension, for the first opening as well as for the
  // one at the day change.
  EXPECT_EQ(abiertos, (QStringList{"Vora1216", "Vora1217"}));
  QFile f16(carpeta.filePath(QStringLiteral("Vora1216.txt"))), f17(carpeta.filePath(QStringLiteral("Vora1217.txt")));
  ASSERT_TRUE(f16.open(QIODevice::ReadOnly));
  ASSERT_TRUE(f17.open(QIODevice::ReadOnly));
  // The old file's closing line bears the 17th at 00:00:01: it is closed when the first entry of
  // the new day arrives, not at midnight. Entries carry milliseconds, the opening and closing
  // lines do not.
  EXPECT_EQ(f16.readAll(),
            "12.16 23:59:59 *INI* : --------------------------------------- \r\n"
            "12.16 23:59:59.500 SrvOk : para los dos\r\n"
            "12.16 23:59:59.500 Srv>> : solo el fichero\r\n"
            "12.17 00:00:01 *FIN* : --------------------------------------- \r\n");
  EXPECT_EQ(f17.readAll(),
            "12.17 00:00:01 *INI* : --------------------------------------- \r\n"
            "12.17 00:00:01.007 GrbOk : GB_000: del dia siguiente\r\n"
            "12.17 00:00:01 *FIN* : --------------------------------------- \r\n");
}

// The next day's file cannot be made (its folder turned unwritable): the failure is said
// once, the file is tried again at each line, and once it can be made it is, noting the
// lines it lacks.
TEST(DiarioKestrel, ADayWhoseFileCannotBeMadeIsTriedAgainAtEachLine) {
  QTemporaryDir carpeta;
  FijaRelojEn(QDateTime(QDate(2026, 12, 16), QTime(23, 59, 59)));
  DiarioKestrel diario({9, 9, carpeta.path()});
  QStringList pantalla;
  diario.FijaPantalla([&](const QString&, int, const QString& t) { pantalla << t; });
  diario.OpenLogFile();
  diario.Log(5, CL_GrbOk, QStringLiteral("del 16"));
  diario.Vacia();
  // Held in an optional so that the folder can be made writable again halfway through, by
  // resetting it.
  std::optional<SoloLectura> bloqueo(std::in_place, carpeta.path());
  if (!bloqueo->Aplicado()) {
    RestauraReloj();
    GTEST_SKIP() << bloqueo->Motivo().toStdString();
  }
  FijaRelojEn(QDateTime(QDate(2026, 12, 17), QTime(0, 0, 1)));
  diario.Log(5, CL_GrbOk, QStringLiteral("perdida 1"));
  diario.Log(9, CL_GrbOk, QStringLiteral("perdida 2"));
  // Both entries must have failed before the folder is unlocked, or they could still find their
  // way into the file and the count of 2 would not hold.
  diario.Vacia();
  bloqueo.reset();
  diario.Log(5, CL_GrbOk, QStringLiteral("ya escrita"));
  diario.CloseLogFile();
  RestauraReloj();

  const QStringList dichas = pantalla.filter(QStringLiteral("the daily log "));
  // Two entries failed, but the screen was told only once.
  ASSERT_EQ(dichas.size(), 1) << pantalla.join(u'\n').toStdString();
  const QString dicha = QStringLiteral("the daily log %1/Vora1217.txt cannot be written: ").arg(carpeta.path());
  EXPECT_TRUE(dichas[0].startsWith(dicha)) << dichas[0].toStdString();
  QFile f17(carpeta.filePath(QStringLiteral("Vora1217.txt")));
  ASSERT_TRUE(f17.open(QIODevice::ReadOnly));
  const QList<QByteArray> lineas = f17.readAll().split('\n');
  // Four lines, each ended by a line feed, split into five pieces, the last one empty. The
  // carriage return stays at the end of each line, as the comparison of the third shows.
  ASSERT_EQ(lineas.size(), 5) << lineas.join('\n').toStdString();
  EXPECT_TRUE(lineas[0].contains(" *INI* : "));
  EXPECT_TRUE(lineas[1].startsWith("12.17 00:00:01.000 ERROR : Daily log: 2 lines before this one could not be "
                                    "written: "))
      << lineas[1].toStdString();
  EXPECT_EQ(lineas[2], "12.17 00:00:01.000 GrbOk : ya escrita\r");
  EXPECT_TRUE(lineas[3].contains(" *FIN* : "));
}

// The day's file taken away under the running proxy (removed by hand, its folder removed):
// the lines that follow do not vanish into a file no folder holds. The file is made again;
// a folder gone is said once, and once it is back the file notes the lines it lacks.
TEST(DiarioKestrel, ADailyFileTakenAwayIsMadeAgainOrSaid) {
  const struct {
    const char* que;
    bool carpeta;  // the folder goes too (and comes back)
  } casos[] = {{"the file removed", false}, {"the folder removed", true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    QTemporaryDir base;
    const QString carpeta = base.filePath(QStringLiteral("log"));
    ASSERT_TRUE(QDir().mkpath(carpeta));
    FijaRelojEn(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
    DiarioKestrel diario({9, 9, carpeta});
    QStringList pantalla;
    diario.FijaPantalla([&](const QString&, int, const QString& t) { pantalla << t; });
    diario.OpenLogFile();
    diario.Log(5, CL_GrbOk, QStringLiteral("antes"));
    diario.Vacia();
    const QString ruta = carpeta + QStringLiteral("/Vora1216.txt");
    if (c.carpeta) {
      ASSERT_TRUE(QDir(carpeta).removeRecursively());
      diario.Log(5, CL_GrbOk, QStringLiteral("perdida"));
      // The lost entry is settled while the folder is still missing; only then is the folder made
      // again.
      diario.Vacia();
      ASSERT_TRUE(QDir().mkpath(carpeta));
    } else {
      ASSERT_TRUE(QFile::remove(ruta));
    }
    diario.Log(5, CL_GrbOk, QStringLiteral("despues"));
    diario.CloseLogFile();
    RestauraReloj();
    const QStringList dichas = pantalla.filter(QStringLiteral("the daily log "));
    // A removed file is made again in silence, as its folder can still hold it; a missing folder
    // is reported once.
    EXPECT_EQ(dichas.size(), c.carpeta ? 1 : 0) << pantalla.join(u'\n').toStdString();
    QFile f(ruta);
    // EXPECT instead of ASSERT, so a missing file does not keep the second case from running; the
    // read below is guarded for that.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << "no file at " << ruta.toStdString();
    const QByteArray escrito = f.isOpen() ? f.readAll() : QByteArray();
    EXPECT_TRUE(escrito.contains("GrbOk : despues\r\n")) << escrito.toStdString();
    // The count covers only "perdida". The earlier entry "antes" had been written before the
    // folder went, so it is not among the missing lines.
    EXPECT_EQ(escrito.contains("Daily log: 1 lines before this one could not be written: "), c.carpeta)
        << escrito.toStdString();
  }
}

// A record or a workstation's answer quoted in a line (its frame bytes, a CR LF) never
// splits it: on the screen and in the file each entry is one line.
TEST(DiarioKestrel, ControlCharactersAreWrittenEscaped) {
  QTemporaryDir carpeta;
  FijaRelojEn(QDateTime(QDate(2026, 12, 16), QTime(9, 0, 0, 5)));
  DiarioKestrel diario({9, 9, carpeta.path()});
  QStringList pantalla;
  diario.FijaPantalla([&](const QString&, int, const QString& t) { pantalla << t; });
  diario.OpenLogFile();
  diario.Log(5, CL_SrvRecibe, QStringLiteral("\x02KR|RN101|\x03\r\nLD|IFDL|"));
  diario.CloseLogFile();
  RestauraReloj();
  // Doubled backslashes here stand for the visible characters: byte 2 becomes the four characters
  // \x02, and the line break becomes \r\n spelled out.
  const QString escapado = QStringLiteral("\\x02KR|RN101|\\x03\\r\\nLD|IFDL|");
  EXPECT_EQ(pantalla, QStringList{escapado});
  QFile f(carpeta.filePath(QStringLiteral("Vora1216.txt")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().split('\n').at(1), "12.16 09:00:00.005 Srv>> : " + escapado.toLatin1() + "\r");
}

TEST(DiarioKestrel, AFileOfThisMonthIsContinuedOneOfAnotherMonthReplaced) {
  QTemporaryDir carpeta;
  FijaRelojEn(QDateTime(QDate(2026, 12, 17), QTime(8, 0)));
  // Both files are dated 2025 while the clock says December 2026: the one from month 12 is
  // continued and the one from month 11 starts afresh, so the month decides and the year does not
  // count.
  for (const auto& [mes, continua] : {std::pair{12, true}, std::pair{11, false}}) {
    const QString ruta = carpeta.filePath(QStringLiteral("Vora1217.txt"));
    Escribe(ruta, "antes\r\n");
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The date is set through the open file after its content is written, since a later write
    // would move it to the present.
    f.setFileTime(QDateTime(QDate(2025, mes, 17), QTime(9, 0)), QFileDevice::FileModificationTime);
    f.close();
    QFile::remove(carpeta.filePath(QStringLiteral("Vora1217.log")));
    Escribe(carpeta.filePath(QStringLiteral("Vora1217.log")), "packed earlier");
    {
      // No CloseLogFile here: the end of the block destroys the diary before its file is read.
      DiarioKestrel diario({9, 9, carpeta.path()});
      diario.OpenLogFile();
    }
    QFile leido(ruta);
    ASSERT_TRUE(leido.open(QIODevice::ReadOnly));
    EXPECT_EQ(leido.readAll().startsWith("antes"), continua) << mes;
    // Opening the day's text removes the packed copy of the same name, in both cases.
    EXPECT_FALSE(QFile::exists(carpeta.filePath(QStringLiteral("Vora1217.log"))));
  }
  RestauraReloj();
}

// The whole road: the proxy's scrambled settings, a day change in its log, the old
// day's file packed and on the FTP server.
TEST(ProxyEnvio, ADayChangeShipsThePreviousDayToTheFTPServer) {
  ServidorFTP ftp;
  QString motivo;
  if (!ftp.Arranca(&motivo)) GTEST_SKIP() << motivo.toStdString();
  ASSERT_TRUE(CSendLog::DestroyInstance(5000));
  QTemporaryDir programa;
  FijaCarpetaPrograma(programa.path());
  ConfigKestrel c;
  // A relative folder, which is taken from the program folder set above.
  c.carpetaLog = QStringLiteral("log");
  QDir(programa.path()).mkpath(QStringLiteral("log"));
  const ClavesFTP claves = ClavesFTPKestrel();
  // Each of the three values is scrambled with its own key, as the proxy expects to find them in
  // its settings.
  ASSERT_TRUE(EncryptText("127.0.0.1:" + QByteArray::number(ftp.Puerto()), claves.servidor, c.ftpServidor));
  ASSERT_TRUE(EncryptText(ServidorFTP::kUsuario, claves.usuario, c.ftpUsuario));
  ASSERT_TRUE(EncryptText(ServidorFTP::kPassword, claves.password, c.ftpPassword));
  FijaRelojEn(QDateTime(QDate(2026, 12, 16), QTime(23, 59, 58)));
  {
    CKestrel kestrel(c);
    kestrel.OpenLogFile();
    // Opening the log already starts a run. It must be over before the day changes, as only one
    // can exist at a time and the 16th would otherwise find the sender taken.
    ASSERT_TRUE(EsperaHasta([] { return !CSendLog::EnCurso(); }, 10000));
    kestrel.Diario()->Log(5, CL_GrbOk, QStringLiteral("ultimo del 16"));
    kestrel.Diario()->Vacia();
    FijaRelojEn(QDateTime(QDate(2026, 12, 17), QTime(0, 0, 2)));
    kestrel.Diario()->Log(5, CL_GrbOk, QStringLiteral("primero del 17"));
    // The archive is awaited first, because before the new run starts EnCurso is still false and
    // the second wait alone could pass too early. That second wait then covers the clean-up after
    // the upload.
    ASSERT_TRUE(EsperaHasta([&] { return QFile::exists(ftp.Carpeta() + QStringLiteral("/Vora1216.zip")); }, 20000));
    ASSERT_TRUE(EsperaHasta([] { return !CSendLog::EnCurso(); }, 10000));
    kestrel.Termina();
  }
  RestauraReloj();
  FijaCarpetaPrograma(QString());
  EXPECT_TRUE(LeeZipConPython(ftp.Carpeta() + QStringLiteral("/Vora1216.zip")).startsWith(u"Vora1216.txt="));
  EXPECT_FALSE(QFile::exists(programa.filePath(QStringLiteral("log/Vora1216.zip"))));
  EXPECT_TRUE(QFile::exists(programa.filePath(QStringLiteral("log/Vora1216.log"))));
  QFile hoy(programa.filePath(QStringLiteral("log/Vora1217.txt")));
  ASSERT_TRUE(hoy.open(QIODevice::ReadOnly));
  const QByteArray texto = hoy.readAll();
  // The run reports into the very log that set it off, so the delivery of the 16th is noted in the
  // file of the 17th.
  EXPECT_TRUE(texto.contains("LogOk : File send: Vora1216.zip"));
  EXPECT_FALSE(texto.contains(ServidorFTP::kPassword));
}

}  // namespace
