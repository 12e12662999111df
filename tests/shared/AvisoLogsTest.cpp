// The error and traffic logs that cannot be written are said on standard error: at start,
// and once per run of lost lines, with their count once a line goes in again.

#include "shared/AvisoLogs.h"
#include "shared/Log.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"
#include "tests/support/EnlacePlantado.h"
#include "tests/support/SitioPrueba.h"
#include "tests/support/SoloLectura.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

struct Registro {
  const char* nombre;
  std::function<QString()> ruta;
  std::function<void()> escribe;
  const char* cual;
};

const Registro kRegistros[] = {
    {"error log", [] { return FicheroLog(); },
     [] { GrabaError(QStringLiteral("Fidelio_TarjetaUsuario"), RtError(32767, QStringLiteral("K#32767"))); },
     "error log"},
    {"traffic log", [] { return FicheroLogDatos(); },
     [] { GrabaLogDatos(QStringLiteral("sokRecibe_DataArrival"), QStringLiteral("SKRERE"), QStringLiteral("KR|"), "0"); },
     "traffic log"},
};

class AvisoLogs : public ::testing::Test {
 protected:
  void SetUp() override {
    sitio.PonMarca(QStringLiteral("debug.txt"));
    FijaRelojEn(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
  }
  void TearDown() override { RestauraReloj(); }
  SitioPrueba sitio;
};

// A folder in the log's place: said at start, not again for the lines lost after it; once
// the file can be written the count of lost lines is said, and a new failure is said anew.
TEST_F(AvisoLogs, ALogThatCannotBeWrittenIsSaidAtStartAndOncePerRunOfLostLines) {
  for (const Registro& r : kRegistros) {
    SCOPED_TRACE(r.nombre);
    const QString ruta = r.ruta();
    ASSERT_TRUE(QDir().mkdir(ruta));
    CapturaErrores errores;
    AvisaLogsAlArrancar();
    const QString dicho = QStringLiteral("Habitalis_IFC: the %1 %2 cannot be written: a folder lies at its path; its lines are lost until it can be\n")
                              .arg(QLatin1String(r.cual), ruta);
    EXPECT_EQ(errores.Texto(), dicho);
    for (int i = 0; i < 3; ++i) r.escribe();
    EXPECT_EQ(errores.Texto(), dicho);

    ASSERT_TRUE(QDir().rmdir(ruta));
    r.escribe();
    const QString otraVez = QStringLiteral("Habitalis_IFC: the %1 %2 is written again; 3 lines were lost\n").arg(QLatin1String(r.cual), ruta);
    EXPECT_EQ(errores.Texto(), dicho + otraVez);
    EXPECT_EQ(QFileInfo(ruta).size() > 0, true);

    // The file turned unwritable under the running program: said at its first lost line.
    std::optional<SoloLectura> bloqueo(std::in_place, ruta);
    if (!bloqueo->Aplicado()) GTEST_SKIP() << bloqueo->Motivo().toStdString();
    r.escribe();
    r.escribe();
    const QString texto = errores.Texto();
    EXPECT_TRUE(texto.startsWith(dicho + otraVez)) << texto.toStdString();
    EXPECT_EQ(texto.count(QStringLiteral(" cannot be written: ")), 2) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Habitalis_IFC: the %1 %2 cannot be written: ").arg(QLatin1String(r.cual), ruta)));
    bloqueo.reset();
    r.escribe();
    EXPECT_TRUE(errores.Texto().endsWith(
        QStringLiteral("Habitalis_IFC: the %1 %2 is written again; 2 lines were lost\n").arg(QLatin1String(r.cual), ruta)))
        << errores.Texto().toStdString();
  }
}

// Nothing is said, and nothing made, where the logs can be written or are not kept.
TEST_F(AvisoLogs, AtStartWritableOrUnkeptLogsSayNothingAndNothingIsMade) {
  CapturaErrores errores;
  AvisaLogsAlArrancar();
  sitio.Escribe(QFileInfo(FicheroLog()).fileName(), "earlier\r\n");
  AvisaLogsAlArrancar();
  sitio.QuitaMarca(QStringLiteral("debug.txt"));
  ASSERT_TRUE(QDir().mkdir(FicheroLogDatos()));
  AvisaLogsAlArrancar();
  EXPECT_EQ(errores.Texto(), QString());
  EXPECT_FALSE(QFileInfo::exists(FicheroLogDatos() + QStringLiteral("/x")));
  EXPECT_EQ(QDir(sitio.Carpeta()).entryList(QDir::Files), QStringList{QFileInfo(FicheroLog()).fileName()});
}

}  // namespace
