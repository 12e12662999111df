// End-to-end: the real Habitalis_IFC on a site whose folder's name holds a newline. The name
// reaches the answers and the logs through the words that name a file; neither the record
// nor any log entry may be split by it.

#include "tests/support/ClientePMS.h"
#include "tests/support/ProgramaIFC.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

bool SinControles(const QString& texto) {
  for (const QChar c : texto)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  return true;
}

TEST(ProgramaLineas, AFolderNameWithANewlineSplitsNoLogEntryAndNoAnswer) {
  ProgramaIFC programa(QStringLiteral("si\nte"));
  if (!programa.Prepara()) GTEST_SKIP() << programa.Error().toStdString();
  // A setting that names no encoder: the answer and the error log name cfg.xml in its folder.
  ASSERT_TRUE(programa.FijaAjuste(QStringLiteral("Encoder1"), QStringLiteral("99")));
  QFile(programa.Carpeta() + QStringLiteral("/debug.txt")).open(QIODevice::WriteOnly);
  ClientePMS pms;
  ASSERT_TRUE(programa.ArrancaYConecta(pms)) << programa.Error().toStdString();
  const QString ka = pms.Pide(QStringLiteral("KR|RN101|K#1|GA240510|GD240512|G#7|")).value(0);
  EXPECT_EQ(programa.Termina(), 0) << programa.Salida().toStdString();

  EXPECT_TRUE(ka.startsWith(u"KA|ASRY|CT0001 ")) << ka.toStdString();
  EXPECT_TRUE(ka.contains(u"/si te/cfg.xml is 99")) << ka.toStdString();
  EXPECT_TRUE(SinControles(ka)) << ka.toStdString();

  // Every entry of both logs starts with its time: the error log's lines "yyyy/MM/dd
  // hh:mm:ss" or "yyMMdd hhmmss|", the traffic log's the first.
  static const QRegularExpression conHora(QStringLiteral(R"(^(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d |\d{6} \d{6}\|))"));
  const QStringList logs = QDir(programa.Carpeta()).entryList({QStringLiteral("*.log")}, QDir::Files);
  ASSERT_EQ(logs.size(), 2) << logs.join(u' ').toStdString();
  bool carpetaEnElLog = false;
  for (const QString& nombre : logs) {
    SCOPED_TRACE(nombre.toStdString());
    QFile f(programa.Carpeta() + u'/' + nombre);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString contenido = QString::fromLatin1(f.readAll());
    ASSERT_TRUE(contenido.endsWith(u"\r\n"));
    for (const QString& texto : contenido.chopped(2).split(QStringLiteral("\r\n"))) {
      EXPECT_TRUE(conHora.match(texto).hasMatch()) << texto.toStdString();
      EXPECT_TRUE(SinControles(texto)) << texto.toStdString();
      carpetaEnElLog |= texto.contains(u"/si\\nte/cfg.xml");
    }
  }
  EXPECT_TRUE(carpetaEnElLog);
}

}  // namespace
