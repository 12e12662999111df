/*
 * Runs Secreto against a secrets file in a test folder and compares what lands on disk with the
 * built-in table. A first request writes the whole table, values already in the file win over it,
 * and a failed request leaves the disk as it was.
 */
#include "shared/CfgXml.h"
#include "shared/RtError.h"
#include "shared/Secretos.h"
#include "tests/shared/AyudaCfgXml.h"
#include "tests/support/SitioPrueba.h"

#include <QFile>


#include <gtest/gtest.h>

namespace {

// A file that cannot be loaded gives an empty list, which cannot match the table, since the first
// test asserts that the table has entries.
QStringList ClavesDelFichero() {
  DocumentoXml doc;
  if (!CfgXml_Cargar(doc, RutaSecretos())) return {};
  return ClavesCfg(doc);
}

QStringList ClavesDeLaTabla() {
  QStringList claves;
  for (const SecretoPorDefecto& s : TablaSecretos()) claves << s.nombre;
  return claves;
}

TEST(Secretos, FirstUseCreatesTheFileWithEveryDefaultOwnerOnly) {
  SitioPrueba sitio;
  ASSERT_FALSE(TablaSecretos().empty());
  for (const SecretoPorDefecto& s : TablaSecretos()) EXPECT_EQ(Secreto(s.nombre), s.valor) << s.nombre;
  EXPECT_EQ(ClavesDelFichero(), ClavesDeLaTabla());
  EXPECT_EQ(ModoFichero(RutaSecretos()), 0600);
}

TEST(Secretos, InstallationValuesWinAndMissingKeysAreWrittenBack) {
  SitioPrueba sitio;
  const SecretoPorDefecto primero = TablaSecretos().front();
  sitio.Escribe("secrets.xml", QByteArray("<Habitalis><Propio>z</Propio><") + primero.nombre + ">cambiada</" +
                                   primero.nombre + "></Habitalis>");
  EXPECT_EQ(Secreto(primero.nombre), "cambiada");
  // Existing keys keep their place and the missing ones follow in table order, so the
  // installation's own key stays first.
  QStringList esperadas = {"Propio"};
  esperadas << ClavesDeLaTabla();
  EXPECT_EQ(ClavesDelFichero(), esperadas);
  const SecretoPorDefecto ultimo = TablaSecretos().back();
  EXPECT_EQ(Secreto(ultimo.nombre), ultimo.valor);
}

TEST(Secretos, UnknownNameOrUnreadableFileRaisesAndTouchesNothing) {
  SitioPrueba sitio;
  EXPECT_THROW(Secreto("NoExiste"), RtError);
  EXPECT_FALSE(QFile::exists(RutaSecretos()));
  sitio.Escribe("secrets.xml", "<Habitalis><roto></Habitalis>");
  EXPECT_THROW(Secreto(TablaSecretos().front().nombre), RtError);
  EXPECT_EQ(sitio.Lee("secrets.xml"), "<Habitalis><roto></Habitalis>");
}

}  // namespace
