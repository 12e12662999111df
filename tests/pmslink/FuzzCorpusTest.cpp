/*
 * Feeds each saved file of the corpus folder to the fuzz entry point inside an ordinary test, with
 * a test site set up first, and expects 0 back for each input.
 */
#include "pmslink/api/clsPrincipal.h"
#include "tests/support/SitioPrueba.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano);

namespace {

// The fuzz target's saved inputs run as a plain test wherever libFuzzer is not at hand.
TEST(FuzzRegistros, ReproduceElCorpus) {
  SitioPrueba sitio;
  const QDir corpus(VariableEntorno("HAB_SOURCE_DIR") + QStringLiteral("/tests/pmslink/corpus"));
  const QStringList ficheros = corpus.entryList(QDir::Files);
  // A missing folder also lists as empty, and the loop below would then pass without running a
  // single input.
  ASSERT_FALSE(ficheros.isEmpty()) << corpus.path().toStdString();
  for (const QString& nombre : ficheros) {
    QFile f(corpus.filePath(nombre));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray datos = f.readAll();
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(datos.constData()),
                                     static_cast<size_t>(datos.size())),
              0)
        << nombre.toStdString();
  }
  FijaFabricaPrincipal(nullptr);
}

}  // namespace
