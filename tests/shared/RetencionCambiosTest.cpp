#include "shared/CfgXml.h"
#include "shared/EscrituraFicheros.h"
#include "shared/RtError.h"
#include "tests/shared/AyudaCfgXml.h"
#include "tests/support/SitioPrueba.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Counts the saves that reach the disk.
class CuentaGuardados final {
 public:
  CuentaGuardados() {
    FijaFabricaFicheros({{}, [this](const QString& ruta) {
                           ++guardados;
                           return std::make_unique<QFile>(ruta);
                         }});
  }
  ~CuentaGuardados() { RestauraFabricaFicheros(); }
  Q_DISABLE_COPY_MOVE(CuentaGuardados)
  int guardados = 0;
};

void Guarda(const QString& ruta, const QString& clave, const QString& valor) {
  DocumentoXml doc;
  if (QFile::exists(ruta)) CfgXml_Cargar(doc, ruta);
  if (!doc || !doc->RootElement()) CfgXml_CreaPorDefecto(doc, ruta);
  CfgXml_Escribir(doc, clave, valor);
  CfgXml_Guardar(doc, ruta);
}

void Renombra(const QString& de, const QString& a) {
  CambiaFichero({de, a}, ClaseCambio::Otro, [de, a] {
    if (!QFile::rename(de, a)) throw RtError(75, de + QStringLiteral(" cannot be renamed ") + a, "Renombra");
  });
}

// While held, saves and renames leave the disk as it was; Aplica makes them in order, a file
// saved again and again once, with its last content.
TEST(RetencionCambiosFicheros, HeldChangesWaitAndAreMadeInOrderWithTheLastContent) {
  SitioPrueba sitio;
  sitio.Escribe("viejo.txt", "v");
  const QString cfg = sitio.Ruta("cfg.xml");
  CuentaGuardados cuenta;
  RetencionCambiosFicheros retencion;
  EXPECT_TRUE(CambiosFicherosRetenidos());
  for (int i = 1; i <= 5; ++i) {
    Guarda(cfg, QStringLiteral("Vuelta"), QString::number(i));
    CambiaFichero({cfg}, ClaseCambio::Permisos,
                  [cfg] { QFile::setPermissions(cfg, QFileDevice::ReadOwner | QFileDevice::WriteOwner); });
  }
  Renombra(sitio.Ruta("viejo.txt"), sitio.Ruta("nuevo.txt"));
  // A save after the rename of its own file is another change, kept after it.
  Renombra(cfg, sitio.Ruta("cfg.kkk"));
  Guarda(cfg, QStringLiteral("Vuelta"), QStringLiteral("tras renombrar"));
  EXPECT_EQ(cuenta.guardados, 0);
  EXPECT_FALSE(QFileInfo::exists(cfg));
  EXPECT_TRUE(QFileInfo::exists(sitio.Ruta("viejo.txt")));

  EXPECT_EQ(retencion.Aplica(), QString());
  EXPECT_FALSE(CambiosFicherosRetenidos());
  EXPECT_EQ(cuenta.guardados, 2);
  EXPECT_TRUE(sitio.Lee("cfg.kkk").contains("<Vuelta>5</Vuelta>"));
  EXPECT_TRUE(sitio.Lee("cfg.xml").contains("<Vuelta>tras renombrar</Vuelta>"));
  EXPECT_EQ(ModoFichero(sitio.Ruta("cfg.kkk")), 0600);
  EXPECT_EQ(sitio.Lee("nuevo.txt"), "v");
  EXPECT_FALSE(QFileInfo::exists(sitio.Ruta("viejo.txt")));
}

// A hold that ends without Aplica (the start failed) drops what it held; without a hold every
// change is made at once, and a held change that fails at Aplica is reported, the others made.
TEST(RetencionCambiosFicheros, DroppedWithoutAplicaMadeAtOnceWithoutAHoldFailuresReported) {
  SitioPrueba sitio;
  const QString cfg = sitio.Ruta("cfg.xml");
  {
    RetencionCambiosFicheros retencion;
    Guarda(cfg, QStringLiteral("Clave"), QStringLiteral("1"));
  }
  EXPECT_FALSE(CambiosFicherosRetenidos());
  EXPECT_FALSE(QFileInfo::exists(cfg));

  Guarda(cfg, QStringLiteral("Clave"), QStringLiteral("2"));
  EXPECT_TRUE(sitio.Lee("cfg.xml").contains("<Clave>2</Clave>"));
  EXPECT_THROW(Renombra(sitio.Ruta("no-existe"), sitio.Ruta("otro")), RtError);

  RetencionCambiosFicheros retencion;
  Renombra(sitio.Ruta("no-existe"), sitio.Ruta("otro"));
  Guarda(cfg, QStringLiteral("Clave"), QStringLiteral("3"));
  EXPECT_EQ(retencion.Aplica(), sitio.Ruta("no-existe") + QStringLiteral(" cannot be renamed ") + sitio.Ruta("otro"));
  EXPECT_TRUE(sitio.Lee("cfg.xml").contains("<Clave>3</Clave>"));
}

}  // namespace
