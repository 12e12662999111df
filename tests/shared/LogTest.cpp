/*
 * Checks the two monthly log files and the last error kept in Estado(). A test makes a
 * SitioPrueba, puts the marker debug.txt there to switch logging on, pins the clock where names or
 * times matter, calls the loggers and compares the bytes of the files. GrabaError has two effects
 * that are checked apart: it records the last error with or without the marker, and it adds a line
 * to the log if the marker is there.
 */
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"
#include "tests/support/DispositivoQueFalla.h"
#include "tests/support/SitioPrueba.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QDateTime Local(int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

TEST(LogLocalTime, WithoutMarkerNothingIsWrittenButLastErrorIsKept) {
  SitioPrueba sitio;
  GrabaError(QStringLiteral("Fidelio_TarjetaUsuario"), RtError(91, QStringLiteral("Object not set")));
  EXPECT_EQ(Estado().ErrorUltimoNumero, "91");
  EXPECT_EQ(Estado().ErrorUltimoTexto, "Object not set");
  EXPECT_EQ(Estado().ErrorUltimoProcedimiento, "Fidelio_TarjetaUsuario");
  // No file at all may appear, not even an empty one, when the marker is missing.
  EXPECT_TRUE(QDir(sitio.Carpeta()).entryList(QDir::Files).isEmpty());
}

TEST(LogLocalTime, FileNamesAndLineLayouts) {
  SitioPrueba sitio;
  sitio.PonMarca(QStringLiteral("debug.txt"));
  // The pinned time decides both the file names, through year and month as 2612, and the stamp
  // that opens each line.
  FijaRelojEn(Local(2026, 12, 15, 1, 52, 8));
  GrabaLog(QStringLiteral("TarjetaUsuario"), QStringLiteral("RoomNo=0101"));
  GrabaError(QStringLiteral("Main"), RtError(-5, QStringLiteral("Bad")), QStringLiteral("QUERY: x"));
  GrabaLogDatos(QStringLiteral("sokRecibe_DataArrival"), QStringLiteral("SKRERE"), QStringLiteral("a\r\nb"),
                QStringLiteral("1"));
  // GrabaLog and GrabaError share this file but keep layouts of their own: the first separates by
  // bars with a two-digit year, the second by blanks with a four-digit one.
  EXPECT_EQ(sitio.Lee(QStringLiteral("Habitalis_IFC2612_log.log")),
            "261215 015208|Habitalis_IFC|TarjetaUsuario|0||RoomNo=0101\r\n"
            "2026/12/15 01:52:08 Main -5 Bad QUERY: x\r\n");
  EXPECT_EQ(sitio.Lee(QStringLiteral("Habitalis_IFC_2612_datos.log")),
            "2026/12/15 01:52:08 sokRecibe_DataArrival 0  1 SKRERE a\\r\\nb\r\n");
}

// Whatever a line quotes (a folder's name with a newline, an engine's message, the frame
// bytes of a record), each entry is one line that starts with its time: the control
// characters are written escaped.
TEST(LogLocalTime, EveryEntryIsOneLine) {
  SitioPrueba sitio;
  sitio.PonMarca(QStringLiteral("debug.txt"));
  FijaRelojEn(Local(2026, 12, 15, 1, 52, 8));
  const QString carpeta = QStringLiteral("/srv/si\nte");
  GrabaLog(QStringLiteral("Lee_CFG_XML"), carpeta + QStringLiteral("/cfg.xml"));
  GrabaError(QStringLiteral("ZR_DB.OpenDatabase"), RtError(1049, QStringLiteral("Unknown database 'a\r\nb'")),
             QStringLiteral("QUERY:\t"));
  // The explicit nullptr must give the same 0 and empty field as leaving the argument out, as the
  // test above does.
  GrabaLogDatos(QStringLiteral("EnviaDatosSokRecibe"), QStringLiteral("SKREEN"), QStringLiteral("\x02LA|\x03"),
                QStringLiteral("0"), nullptr);
  EXPECT_EQ(sitio.Lee(QStringLiteral("Habitalis_IFC2612_log.log")),
            "261215 015208|Habitalis_IFC|Lee_CFG_XML|0||/srv/si\\nte/cfg.xml\r\n"
            "2026/12/15 01:52:08 ZR_DB.OpenDatabase 1049 Unknown database 'a\\r\\nb' QUERY:\\t\r\n");
  EXPECT_EQ(sitio.Lee(QStringLiteral("Habitalis_IFC_2612_datos.log")),
            "2026/12/15 01:52:08 EnviaDatosSokRecibe 0  0 SKREEN \\x02LA|\\x03\r\n");
}

// A failure met again by the steps after the one that said it (a lost server) is kept
// for the answer without another line.
TEST(LogLocalTime, AnErrorTheLogHoldsIsKeptWithoutASecondLine) {
  SitioPrueba sitio;
  sitio.PonMarca(QStringLiteral("debug.txt"));
  FijaRelojEn(Local(2026, 12, 15, 1, 52, 8));
  RtError e(2013, QStringLiteral("Lost connection to server during query"));
  GrabaError(QStringLiteral("ZR_DB.Execute"), e);
  // Dicho marks the error as already written. The second call then replaces the procedure in
  // Estado(), but its own text "given up" does not reach the file.
  e.Dicho = true;
  GrabaError(QStringLiteral("LogOperacionHuesped"), e, QStringLiteral("given up"));
  EXPECT_EQ(Estado().ErrorUltimoProcedimiento, "LogOperacionHuesped");
  EXPECT_EQ(Estado().ErrorUltimoNumero, "2013");
  // The blank before the line end is the separator of the extra text, which stays in the line when
  // that text is empty.
  EXPECT_EQ(sitio.Lee(QStringLiteral("Habitalis_IFC2612_log.log")),
            "2026/12/15 01:52:08 ZR_DB.Execute 2013 Lost connection to server during query \r\n");
}

TEST(LogLocalTime, NewMonthStartsNewFiles) {
  SitioPrueba sitio;
  sitio.PonMarca(QStringLiteral("debug.txt"));
  FijaRelojEn(Local(2026, 12, 31, 23, 59, 59));
  GrabaError(QStringLiteral("A"));
  // One second later the month differs, so the name has to be worked out again for a new line, not
  // kept from the first one.
  FijaRelojEn(Local(2027, 1, 1, 0, 0, 0));
  GrabaError(QStringLiteral("B"));
  // Called without an error, GrabaError writes the number 0 after the procedure.
  EXPECT_TRUE(sitio.Lee(QStringLiteral("Habitalis_IFC2612_log.log")).contains(" A 0"));
  EXPECT_TRUE(sitio.Lee(QStringLiteral("Habitalis_IFC2701_log.log")).contains(" B 0"));
}

TEST(LogLocalTime, UnwritableLogNeverRaisesAndKeepsLastError) {
  SitioPrueba sitio;
  sitio.PonMarca(QStringLiteral("debug.txt"));
  // A folder with the log's own name makes opening the file fail, whatever rights the test runs
  // with.
  QDir(sitio.Carpeta()).mkdir(FicheroLog().section(u'/', -1));  // a folder where the file should be
  EXPECT_NO_THROW(GrabaError(QStringLiteral("Guarda_CFG"), RtError(3004, QStringLiteral("Write"))));
  // The error kept is the one passed in, not the failure to write it.
  EXPECT_EQ(Estado().ErrorUltimoNumero, "3004");
  EXPECT_EQ(Estado().ErrorUltimoProcedimiento, "Guarda_CFG");
}

// A disk that fills up in the middle of a line: the part written is taken back, so the
// next line does not run on from a torn one.
TEST(LogLocalTime, ALineWrittenInPartIsTakenBack) {
  SitioPrueba sitio;
  sitio.PonMarca(QStringLiteral("debug.txt"));
  FijaRelojEn(Local(2026, 12, 15, 1, 52, 8));
  GrabaLog(QStringLiteral("A"), QStringLiteral("first"));
  {
    // The inner block limits the failing file to the second entry, so that the third is written
    // normally.
    FicherosQueFallan llena(QFileInfo(FicheroLog()).fileName(), PlanFallo{1, 10});
    EXPECT_NO_THROW(GrabaError(QStringLiteral("B"), RtError(61, QStringLiteral("Disk full"))));
    // Shows that the failing file was really opened; a GrabaError that had not tried to write
    // would leave the same two lines behind.
    EXPECT_EQ(llena.Creados(), 1);
  }
  EXPECT_EQ(Estado().ErrorUltimoNumero, "61");
  GrabaLog(QStringLiteral("C"), QStringLiteral("third"));
  EXPECT_EQ(sitio.Lee(QStringLiteral("Habitalis_IFC2612_log.log")),
            "261215 015208|Habitalis_IFC|A|0||first\r\n"
            "261215 015208|Habitalis_IFC|C|0||third\r\n");
}

TEST(LogLocalTime, MarkerSwitchesEveryLoggerAtOnceAndLinesAreAnsi) {
  SitioPrueba sitio;
  FijaRelojEn(Local(2026, 3, 1, 9, 5, 7));
  GrabaLog(QStringLiteral("A"), QStringLiteral("x"));
  GrabaLogDatos(QStringLiteral("Main"), QStringLiteral("SKMAIN"), QStringLiteral("Working in port 5071"), "0");
  // Both loggers were called without the marker. It is put in place and taken away below within
  // the same test, so its presence must be looked up again at a later call, not once per run.
  EXPECT_TRUE(QDir(sitio.Carpeta()).entryList(QDir::Files).isEmpty());

  sitio.PonMarca(QStringLiteral("debug.txt"));
  GrabaLog(QString(), QStringLiteral("Habitación €"));
  // Null texts leave empty fields but keep their separators, so the line still has its full number
  // of fields.
  GrabaLogDatos(QString(), QString(), QString(), QString());
  sitio.QuitaMarca(QStringLiteral("debug.txt"));
  GrabaLog(QStringLiteral("B"), QStringLiteral("not written"));

  // In Windows-1252 the accented o is the single byte F3 and the euro sign 80; UTF-8 would take
  // two and three bytes.
  EXPECT_EQ(sitio.Lee(QStringLiteral("Habitalis_IFC2603_log.log")),
            QByteArray("260301 090507|Habitalis_IFC||0||Habitaci\xF3n \x80\r\n"));
  EXPECT_EQ(sitio.Lee(QStringLiteral("Habitalis_IFC_2603_datos.log")), QByteArray("2026/03/01 09:05:07  0    \r\n"));
  // Other users of the system must have no right to read the log.
  EXPECT_EQ(QFile::permissions(sitio.Ruta(QStringLiteral("Habitalis_IFC2603_log.log"))) & QFileDevice::ReadOther, 0);
}

}  // namespace
