/*
 * Checks what ArrancaServicioQuilta returns when the configured programs cannot be started and
 * when the logger is already running. Each test first points cfg.xml of a temporary site at a
 * logger path, then makes the call.
 */
#include "encoderservice/ArrancaServicioQuilta.h"
#include "lockdb/AjustesSitio.h"
#include "shared/CfgXml.h"
#include "tests/support/SitioPrueba.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Works with or without an existing cfg.xml or entry: a missing file is created with defaults, and
// a missing entry is added instead of overwritten.
void FijaRegistrador(SitioPrueba& s, const QString& ruta) {
  const QString cfg = s.Ruta(QStringLiteral("cfg.xml"));
  DocumentoXml doc;
  if (!CfgXml_Cargar(doc, cfg)) CfgXml_CreaPorDefecto(doc, cfg);
  if (CfgXml_Existe(doc, QStringLiteral("QuiltaEncoderLogPath")))
    CfgXml_Escribir(doc, QStringLiteral("QuiltaEncoderLogPath"), ruta);
  else
    CfgXml_Anade(doc, QStringLiteral("QuiltaEncoderLogPath"), ruta);
  CfgXml_Guardar(doc, cfg);
}

TEST(ArrancaServicioQuilta, NeitherProgramOrARelativePathStartsNothing) {
  SitioPrueba s;
  for (const char* ruta : {"/nonexistent/QuiltaEncoderLog", "QuiltaEncoderLog"}) {
    FijaRegistrador(s, QLatin1String(ruta));
    Ajustes().TapwellEmuPath = QStringLiteral("relative/service");
    EXPECT_EQ(ArrancaServicioQuilta(), 1) << ruta;
  }
  // The settings outlive this test, so the changed path must not reach the next one.
  ReiniciaAjustes();
}

// The logger already runs (a copy of sleep under its name): nothing is started, 0.
TEST(ArrancaServicioQuilta, RunningLoggerIsLeftAlone) {
  SitioPrueba s;
  const QString programa = s.Ruta(QStringLiteral("QuiltaEncoderLogPrueba"));
  ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), programa));
  QFile::setPermissions(programa, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  FijaRegistrador(s, programa);
  QProcess corriendo;
  // Sleeping 20 seconds keeps the process alive during the first call.
  corriendo.start(programa, {QStringLiteral("20")});
  ASSERT_TRUE(corriendo.waitForStarted());
  EXPECT_EQ(ArrancaServicioQuilta(), 0);
  corriendo.kill();
  // Waits until the process is really gone, or the second call could still find it.
  corriendo.waitForFinished();
  // Stopped, it is started with --start, which this stand-in refuses: it is not running.
  EXPECT_EQ(ArrancaServicioQuilta(), 1);
}

}  // namespace
