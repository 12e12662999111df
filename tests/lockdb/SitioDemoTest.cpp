#include "encoders/ClavesTarjeta.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgFichero.h"
#include "lockdb/CfgTablas.h"
#include "lockdb/PisosAscensores.h"
#include "lockdb/SitioDemo.h"
#include "lockdb/ui/AplicaFuenteIdioma.h"
#include "shared/CarpetaPrograma.h"
#include "shared/CfgXml.h"
#include "tests/support/SitioBD.h"
#include "tests/support/SitioPrueba.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(SitioDemo, WritesTheThreeFilesInFileModeForTheOwnerOnly) {
  SitioPrueba sitio;
  CreaSitioDemo(sitio.Ruta("demo"));
  for (const char* f : {"cfg.xml", "hotel.mdb", "LANG.GLF"}) {
    const QString ruta = sitio.Ruta(QString("demo/") + f);
    ASSERT_TRUE(QFileInfo::exists(ruta)) << f;
    EXPECT_EQ(QFile::permissions(ruta) & 0x0077, 0) << f;
  }
  DocumentoXml doc;
  ASSERT_TRUE(CfgXml_Cargar(doc, sitio.Ruta("demo/cfg.xml")));
  EXPECT_EQ(CfgXml_Leer(doc, "DBmode"), "0");
  EXPECT_EQ(CfgXml_Leer(doc, "DBpath"), ".");  // the program folder, wherever it is
  EXPECT_EQ(CfgXml_Leer(doc, "Encoder1"), "16");
  CreaSitioDemo(sitio.Ruta("demo"));  // a second run replaces the files
  EXPECT_TRUE(QFileInfo::exists(sitio.Ruta("demo/hotel.mdb")));
}

// A site folder that is moved or renamed still finds its lock database.
TEST(SitioDemo, AMovedSiteStillOpensItsDatabase) {
  SitioPrueba sitio;
  CreaSitioDemo(sitio.Ruta("demo"));
  ASSERT_TRUE(QDir().rename(sitio.Ruta("demo"), sitio.Ruta("moved")));
  FijaCarpetaPrograma(sitio.Ruta("moved"));
  qint16 encoder = 0, puerto = 0;
  Lee_CFG_XML(encoder, puerto);
  EXPECT_EQ(Ajustes().FicheroBD, sitio.Ruta("moved/hotel.mdb"));
  EXPECT_TRUE(Abre_BD_Hotel_Mdb_MYSQL(false));
  CierraSitio();
}

TEST(SitioDemo, TheProgramWritesASiteInOneCommand) {
  const QString programa = VariableEntorno("HAB_BINARY_DIR") + "/lockdb/habitalis-demo-site";
  if (!QFileInfo(programa).isExecutable()) GTEST_SKIP() << "habitalis-demo-site is not built";
  SitioPrueba sitio;
  QProcess p;
  p.start(programa, {sitio.Ruta("site")});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_TRUE(QFileInfo::exists(sitio.Ruta("site/hotel.mdb")));
  p.start(programa, QStringList{});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 2);

  // The encoder option: the ACR122 reader, and a usage error for an encoder it does not know.
  p.start(programa, {"--encoder", "acr122", sitio.Ruta("lector")});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  DocumentoXml doc;
  ASSERT_TRUE(CfgXml_Cargar(doc, sitio.Ruta("lector/cfg.xml")));
  EXPECT_EQ(CfgXml_Leer(doc, "Encoder1"), "17");
  p.start(programa, {"--encoder", "acr120", sitio.Ruta("otro")});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 2);
  EXPECT_FALSE(QFileInfo::exists(sitio.Ruta("otro/cfg.xml")));
}

using SitioDemoBD = PruebaBD;

// The demo's card layout, as the initialisation loads it: two-digit sector codes, the lock
// sector first, each sector once, the lift sector (the lift switch is on) and the sector
// its second floor map spills into left out, and the stored list already in that form.
TEST_P(SitioDemoBD, CardLayoutIsAValidSectorList) {
  EXPECT_TRUE(Usa_Quilta_Ascensor());
  EXPECT_EQ(Ajustes().SectorCerradura, 1);
  EXPECT_EQ(Ajustes().SectorAscensor, 3);
  const QStringList sectores = Claves().SectoresDeAreas;
  EXPECT_EQ(sectores.join(u','), QLatin1String("01,02,05,06,07,08,09,11,12,13,14,00"));
  EXPECT_EQ(Lee_CFG(QStringLiteral("SectoresAreas")).toString(), sectores.join(u','));
  for (const QString& s : sectores) {
    EXPECT_EQ(s.size(), 2) << s.toStdString();
    EXPECT_EQ(sectores.count(s), 1) << s.toStdString();
  }
  EXPECT_EQ(SectorDeArea(31), 1);
  EXPECT_EQ(SectorDeArea(32), 2);
  EXPECT_EQ(SectorDeArea(64), 5);
  EXPECT_EQ(SectorDeArea(32 * 12), 255);
}

EN_AMBOS_MOTORES(SitioDemoBD);

TEST(FuenteIdioma, EveryWidgetOfTheWindowGetsTheInterfaceFont) {
  QWidget ventana;
  auto* etiqueta = new QLabel("Texto", &ventana);
  auto* boton = new QPushButton("OK", &ventana);
  new QTimer(&ventana);  // no font: left alone
  AplicaFuenteIdioma(&ventana);
  for (QWidget* w : {&ventana, static_cast<QWidget*>(etiqueta), static_cast<QWidget*>(boton)})
    EXPECT_EQ(w->font().families().value(0), "Arial Unicode MS");
  AplicaFuenteIdioma(nullptr);
}

}  // namespace
