#include "tests/support/DispositivoQueFalla.h"

#include <QBuffer>

#include <vector>

#include <gtest/gtest.h>

namespace {

// The failing device writes what its plan lets through and reports it as a writer sees it.
TEST(DispositivoQueFalla, FailsItsNthWriteAndEveryLaterOne) {
  struct Caso {
    const char* nombre;
    PlanFallo plan;
    std::vector<qint64> resultados;  // of writing "abc", "defgh", "x"
    QByteArray queda;
  } casos[] = {
      {"first write fails whole", {1, 0}, {-1, -1, -1}, ""},
      {"second write is short", {2, 3}, {3, 3, -1}, "abcdef"},
      {"third write fails whole", {3, 0}, {3, 5, -1}, "abcdefgh"},
      {"a plan past the writes never fails", {4, 0}, {3, 5, 1}, "abcdefghx"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    QBuffer destino;
    destino.open(QIODevice::WriteOnly);
    DispositivoQueFalla dispositivo(destino, c.plan);
    std::vector<qint64> r;
    for (const char* trozo : {"abc", "defgh", "x"}) r.push_back(dispositivo.write(trozo));
    EXPECT_EQ(r, c.resultados);
    EXPECT_EQ(destino.data(), c.queda);
  }
}

}  // namespace
