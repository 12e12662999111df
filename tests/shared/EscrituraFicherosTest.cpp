#include "shared/EscrituraFicheros.h"

#include "shared/AlmacenRegistro.h"
#include "shared/CfgXml.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Secretos.h"
#include "tests/support/EnlacePlantado.h"
#include "tests/support/SitioPrueba.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// A link planted at each path the logs, the settings, the secrets and the registry store
// write: the target stays as it was (content and mode, or missing for a dangling link),
// the program says so on standard error, once, and notes it in the error log where that is
// not itself the link.
TEST(EnlacesPlantados, NothingIsWrittenThroughALinkAtAPathTheProgramWrites) {
  const struct {
    const char* nombre;
    std::function<QString(const SitioPrueba&)> ruta;
    QByteArray contenido;  // of the existing target: what the writer reads before it writes
    std::function<void(const QString&)> escribe;
    bool anotado;  // the error log has a line about it
    bool colgante = true;  // also tried with a dangling link (the store refuses to load one)
  } casos[] = {
      {"error log", [](const SitioPrueba&) { return FicheroLog(); }, "x",
       [](const QString&) { GrabaError(QStringLiteral("P"), RtError(5, QStringLiteral("E"))); }, false},
      {"traffic log", [](const SitioPrueba&) { return FicheroLogDatos(); }, "x",
       [](const QString&) { GrabaLogDatos(QStringLiteral("P"), QStringLiteral("SKRERE"), QStringLiteral("LS|"), "0"); },
       true},
      {"cfg.xml", [](const SitioPrueba& s) { return s.Ruta(QStringLiteral("cfg.xml")); }, "<Habitalis/>",
       [](const QString& ruta) {
         DocumentoXml doc;
         CfgXml_CreaPorDefecto(doc, ruta);
       },
       true},
      {"secrets.xml", [](const SitioPrueba&) { return RutaSecretos(); }, "<Habitalis/>",
       [](const QString&) { EXPECT_FALSE(Secreto(QStringLiteral("MySQL_Password")).isNull()); }, true},
      {"registry store", [](const SitioPrueba& s) { return s.Ruta(QStringLiteral("registro")); }, "{\"raices\":[]}",
       [](const QString& ruta) {
         AlmacenRegistro almacen(ruta);
         ASSERT_TRUE(almacen.Carga());
         ASSERT_NE(almacen.Clave(1, QStringLiteral("Software\\Habitalis"), true), nullptr);
         EXPECT_FALSE(almacen.Guarda());
       },
       false, false},
  };
  for (const auto& c : casos) {
    for (const bool colgante : {false, true}) {
      if (colgante && !c.colgante) continue;
      SCOPED_TRACE(std::string(c.nombre) + (colgante ? ", dangling link" : ", link to a file"));
      SitioPrueba sitio;
      sitio.PonMarca(QStringLiteral("debug.txt"));
      const QString ruta = c.ruta(sitio);
      EnlacePlantado enlace(ruta, colgante, c.contenido);
      ASSERT_TRUE(enlace.Plantado());
      CapturaErrores errores;
      c.escribe(ruta);
      c.escribe(ruta);
      QString motivo;
      EXPECT_TRUE(enlace.Intacto(&motivo)) << motivo.toStdString();
      EXPECT_EQ(errores.Texto(), QStringLiteral("Habitalis_IFC: ") + TextoEnlace(ruta) + u'\n');
      const QByteArray log =
          FicheroLog() == ruta ? QByteArray() : sitio.Lee(QFileInfo(FicheroLog()).fileName());
      EXPECT_EQ(log.count(TextoEnlace(ruta).toLatin1()), c.anotado ? 1 : 0) << log.toStdString();
    }
  }
}

// Once the link is gone the file is written again, and a link planted later is said again.
TEST(EnlacesPlantados, ALinkPlantedAgainIsSaidAgain) {
  SitioPrueba sitio;
  sitio.PonMarca(QStringLiteral("debug.txt"));
  const QString ruta = FicheroLogDatos();
  const auto escribe = [] { GrabaLogDatos(QStringLiteral("P"), QStringLiteral("SKRERE"), QStringLiteral("LS|"), "0"); };
  CapturaErrores errores;
  {
    EnlacePlantado enlace(ruta, true);
    escribe();
  }
  escribe();
  EXPECT_TRUE(sitio.Lee(QFileInfo(ruta).fileName()).contains("LS|"));
  QFile::remove(ruta);
  EnlacePlantado otra(ruta, false);
  escribe();
  EXPECT_EQ(errores.Texto().count(TextoEnlace(ruta)), 2) << errores.Texto().toStdString();
}

TEST(EscrituraFicheros, ASavedFileIsReplacedWholeAndKeepsOrSetsItsMode) {
  SitioPrueba sitio;
  const QString ruta = sitio.Ruta(QStringLiteral("f.txt"));
  const auto modo = [&] {
    struct stat st {};
    ::stat(QFile::encodeName(ruta).constData(), &st);
    return st.st_mode & 07777;
  };
  const auto propietario = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  ASSERT_EQ(GuardaFichero(ruta, "uno", propietario, false), Escritura::Hecha);
  EXPECT_EQ(modo(), 0600u);
  ::chmod(QFile::encodeName(ruta).constData(), 0640);
  ASSERT_EQ(GuardaFichero(ruta, "dos", propietario, false), Escritura::Hecha);
  EXPECT_EQ(modo(), 0640u);
  ASSERT_EQ(GuardaFichero(ruta, "tres", propietario, true), Escritura::Hecha);
  EXPECT_EQ(modo(), 0600u);
  EXPECT_EQ(sitio.Lee(QStringLiteral("f.txt")), "tres");
  EXPECT_EQ(QDir(sitio.Carpeta()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("f.txt")});
}

TEST(EscrituraFicheros, AFolderOthersMayWriteInIsWarnedOfUnlessSticky) {
  const struct {
    mode_t modo;
    bool aviso;
  } casos[] = {{0777, true}, {0773, true}, {01777, false}, {0775, false}, {0700, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.modo);
    SitioPrueba sitio;
    ::chmod(QFile::encodeName(sitio.Carpeta()).constData(), c.modo);
    CapturaErrores errores;
    AvisaCarpetaAbierta(sitio.Carpeta());
    EXPECT_EQ(errores.Texto().contains(QStringLiteral("anyone may write in ") + sitio.Carpeta()), c.aviso)
        << errores.Texto().toStdString();
    ::chmod(QFile::encodeName(sitio.Carpeta()).constData(), 0700);
  }
}

}  // namespace
