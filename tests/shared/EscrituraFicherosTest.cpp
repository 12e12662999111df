#include "shared/EscrituraFicheros.h"

#include "shared/AlmacenRegistro.h"
#include "shared/CarpetaPrograma.h"
#include "shared/CfgXml.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Secretos.h"
#include "tests/support/EnlacePlantado.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/SitioPrueba.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

#include <grp.h>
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

// Where the programs append (the logs), a file with another name (a hard link to a file out
// of the site, which needs no right to write it) or that another user owns is refused like a
// symbolic link: it stays as it was, and the program says so once on standard error and,
// for the traffic log, in the error log.
TEST(EnlacesPlantados, AHardLinkOrAnotherUsersFileAtALogGetsNothing) {
  using Clase = EnlacePlantado::Clase;
  const struct {
    const char* nombre;
    std::function<QString()> ruta;
    Clase clase;
    bool anotado;
  } casos[] = {
      {"error log, hard link", [] { return FicheroLog(); }, Clase::Duro, false},
      {"traffic log, hard link", [] { return FicheroLogDatos(); }, Clase::Duro, true},
      {"traffic log, another user's file", [] { return FicheroLogDatos(); }, Clase::Ajeno, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Only root can give a file to another user.
    if (c.clase == Clase::Ajeno && ::geteuid() != 0) continue;
    SitioPrueba sitio;
    sitio.PonMarca(QStringLiteral("debug.txt"));
    const QString ruta = c.ruta();
    EnlacePlantado enlace(ruta, c.clase);
    ASSERT_TRUE(enlace.Plantado());
    CapturaErrores errores;
    for (int i = 0; i < 2; ++i) {
      GrabaError(QStringLiteral("P"), RtError(5, QStringLiteral("E")));
      GrabaLogDatos(QStringLiteral("P"), QStringLiteral("SKRERE"), QStringLiteral("LS|"), "0");
    }
    QString motivo;
    EXPECT_TRUE(enlace.Intacto(&motivo)) << motivo.toStdString();
    const QString texto = c.clase == Clase::Duro ? TextoOtroNombre(ruta, 2) : TextoOtroDueno(ruta, 65534);
    EXPECT_EQ(errores.Texto(), QStringLiteral("Habitalis_IFC: ") + texto + u'\n');
    const QByteArray log = c.anotado ? sitio.Lee(QFileInfo(FicheroLog()).fileName()) : QByteArray();
    EXPECT_EQ(log.count(texto.toLatin1()), c.anotado ? 1 : 0) << log.toStdString();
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

// The folder's group may hold other users as well: a folder it may write in is warned of
// like one anyone may write in.
TEST(EscrituraFicheros, AFolderOthersMayWriteInIsWarnedOfUnlessSticky) {
  const struct {
    mode_t modo;
    const char* quien;  // who the warning names; null: no warning
    const char* cura;   // whose write the command it gives takes away
  } casos[] = {{0777, "anyone", "go"}, {0773, "anyone", "go"}, {0757, "anyone", "o"}, {0775, "the group", "g"},
               {0770, "the group", "g"},  {01777, nullptr, ""},  {01775, nullptr, ""},    {0755, nullptr, ""},
               {0700, nullptr, ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.modo);
    SitioPrueba sitio;
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(sitio.Carpeta()).constData(), &info), 0);
    const struct group* grupo = ::getgrgid(info.st_gid);
    const QString nombreGrupo = grupo ? QString::fromLocal8Bit(grupo->gr_name) : QString::number(info.st_gid);
    ::chmod(QFile::encodeName(sitio.Carpeta()).constData(), c.modo);
    CapturaErrores errores;
    AvisaCarpetaAbierta(sitio.Carpeta());
    ::chmod(QFile::encodeName(sitio.Carpeta()).constData(), 0700);
    if (c.quien == nullptr) {
      EXPECT_TRUE(errores.Texto().isEmpty()) << errores.Texto().toStdString();
      continue;
    }
    const QString quien = qstrcmp(c.quien, "anyone") == 0 ? QStringLiteral("anyone")
                                                          : QStringLiteral("the group ") + nombreGrupo;
    EXPECT_TRUE(errores.Texto().contains(QStringLiteral("warning: %1 may write in %2 (mode %3, no sticky bit)")
                                             .arg(quien, sitio.Carpeta())
                                             .arg(c.modo, 4, 8, QChar(u'0'))))
        << errores.Texto().toStdString();
    EXPECT_TRUE(errores.Texto().contains(QStringLiteral("chmod %1-w '%2' takes that write away, or chmod +t '%2' keeps")
                                             .arg(QLatin1String(c.cura), sitio.Carpeta())))
        << errores.Texto().toStdString();
  }
}

// A file of secrets (cfg.xml, secrets.xml, Kestrel.xml) that its group or anyone may read or
// write is warned of, naming who may do what and the chmod that keeps it to its owner; one
// that only its owner may read and write, or that is not there yet, is not.
TEST(EscrituraFicheros, AFileOfSecretsOthersMayReadOrWriteIsWarnedOf) {
  const struct {
    mode_t modo;
    const char* quien;  // who may do what, with "%g" for the group's name; null: no warning
  } casos[] = {
      {0600, nullptr},
      {0400, nullptr},
      {0700, nullptr},
      {0640, "the group %g may read"},
      {0660, "the group %g may read and write"},
      {0620, "the group %g may write"},
      {0644, "anyone may read"},
      {0604, "anyone may read"},
      {0606, "anyone may read and write"},
      {0664, "the group %g may read and write, and anyone may read"},
  };
  for (const bool falta : {false, true}) {
    SitioPrueba sitio;
    const QString ruta = sitio.Ruta(QStringLiteral("it's secrets.xml"));
    if (falta) {
      CapturaErrores errores;
      AvisaSecretoAbierto(ruta);
      EXPECT_TRUE(errores.Texto().isEmpty()) << "a file not there: " << errores.Texto().toStdString();
      continue;
    }
    sitio.Escribe(QStringLiteral("it's secrets.xml"), "<Habitalis/>");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(ruta).constData(), &info), 0);
    const struct group* grupo = ::getgrgid(info.st_gid);
    const QString nombreGrupo = grupo ? QString::fromLocal8Bit(grupo->gr_name) : QString::number(info.st_gid);
    for (const auto& c : casos) {
      SCOPED_TRACE(QString::number(c.modo, 8).toStdString());
      ASSERT_EQ(::chmod(QFile::encodeName(ruta).constData(), c.modo), 0);
      CapturaErrores errores;
      AvisaSecretoAbierto(ruta);
      if (c.quien == nullptr) {
        EXPECT_TRUE(errores.Texto().isEmpty()) << errores.Texto().toStdString();
        continue;
      }
      const QString quien = QString::fromLatin1(c.quien).replace(QStringLiteral("%g"), nombreGrupo);
      EXPECT_EQ(errores.Texto(),
                QStringLiteral("%1: warning: %2 %3 (mode %4): it holds passwords or keys, which only its owner should "
                               "read or change; chmod 600 '%5' keeps it to its owner\n")
                    .arg(NombrePrograma(), quien, ruta)
                    .arg(c.modo, 4, 8, QChar(u'0'))
                    .arg(QString(ruta).replace(u'\'', QStringLiteral("'\\''"))));
    }
  }
}

}  // namespace
