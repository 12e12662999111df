// The daily log under a slow disk (an SD card, a USB stick, a network share): a write the
// test holds stands for one that takes as long as it likes.

#include "proxy/DiarioKestrel.h"

#include "platform/Espera.h"
#include "shared/Reloj.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Holds the daily file's writes from Retiene() until Suelta().
class Retencion final {
 public:
  std::function<void()> Seam() {
    return [this] {
      std::unique_lock g(m_);
      if (!retenida_) return;
      ++esperando_;
      cambio_.notify_all();
      cambio_.wait(g, [this] { return !retenida_; });
      --esperando_;
    };
  }
  void Retiene() {
    std::lock_guard g(m_);
    retenida_ = true;
  }
  void Suelta() {
    std::lock_guard g(m_);
    retenida_ = false;
    cambio_.notify_all();
  }
  // Whether a write is held now, waiting at most the time.
  bool EsperaRetenida(int milisegundos) {
    std::unique_lock g(m_);
    return cambio_.wait_for(g, std::chrono::milliseconds(milisegundos), [this] { return esperando_ > 0; });
  }

 private:
  std::mutex m_;
  std::condition_variable cambio_;
  bool retenida_ = false;
  int esperando_ = 0;
};

QByteArray LeeDiario(const QTemporaryDir& carpeta) {
  QFile f(carpeta.filePath(QStringLiteral("Vora1216.txt")));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DiarioLento : public ::testing::Test {
 protected:
  void SetUp() override { FijaRelojEn(QDateTime(QDate(2026, 12, 16), QTime(9, 0))); }
  void TearDown() override {
    retencion.Suelta();
    RestauraReloj();
  }
  QTemporaryDir carpeta;
  Retencion retencion;
};

// Many threads log while one write is held far longer than any wait for the log: none of
// them waits for the disk, and every line reaches the file, each thread's in its order,
// before the end mark.
TEST_F(DiarioLento, EveryLineLoggedWhileAWriteIsHeldReachesTheFileInOrder) {
  DiarioKestrel diario({9, 9, carpeta.path()});
  QStringList pantalla;
  std::mutex mPantalla;
  diario.FijaPantalla([&](const QString&, int, const QString& t) {
    std::lock_guard g(mPantalla);
    pantalla << t;
  });
  diario.OpenLogFile();
  diario.FijaAntesDeEscribir(retencion.Seam());
  retencion.Retiene();
  std::thread primera([&] { diario.Log(5, CL_GrbOk, QStringLiteral("retenida")); });
  ASSERT_TRUE(retencion.EsperaRetenida(10000));

  constexpr int kHilos = 8, kLineas = 25;
  std::atomic<int> acabados{0};
  std::vector<std::thread> hilos;
  for (int h = 0; h < kHilos; ++h)
    hilos.emplace_back([&, h] {
      for (int i = 0; i < kLineas; ++i) diario.Log(0, CL_GrbEr, QStringLiteral("hilo %1 linea %2").arg(h).arg(i));
      ++acabados;
    });
  // Released only once every thread has logged all its lines (the log never waits for a
  // held write longer than it takes to hand the line over).
  const bool todos = EsperaHasta([&] { return acabados == kHilos; }, 60000);
  retencion.Suelta();
  for (std::thread& h : hilos) h.join();
  primera.join();
  ASSERT_TRUE(todos);
  diario.CloseLogFile();

  const QByteArray escrito = LeeDiario(carpeta);
  const qsizetype fin = escrito.indexOf(" *FIN* : ");
  ASSERT_GE(fin, 0) << escrito.toStdString();
  EXPECT_LT(escrito.indexOf("GrbOk : retenida\r\n"), escrito.indexOf("GrbEr : hilo "));
  for (int h = 0; h < kHilos; ++h) {
    qsizetype anterior = -1;
    for (int i = 0; i < kLineas; ++i) {
      const QByteArray linea = QStringLiteral("GrbEr : hilo %1 linea %2\r\n").arg(h).arg(i).toLatin1();
      const qsizetype donde = escrito.indexOf(linea);
      EXPECT_GT(donde, anterior) << linea.toStdString() << " missing or out of order";
      EXPECT_LT(donde, fin) << linea.toStdString();
      anterior = donde;
    }
  }
  EXPECT_FALSE(escrito.contains("could not be written")) << escrito.toStdString();
  std::lock_guard g(mPantalla);
  EXPECT_EQ(pantalla.size(), 1 + kHilos * kLineas);
}

// A disk that takes nothing for long: the lines beyond what the log keeps waiting are
// dropped, counted, and said on the screen at once and in the file once it takes lines again.
TEST_F(DiarioLento, LinesBeyondThoseKeptWaitingAreCountedAndSaid) {
  DiarioKestrel diario({9, 9, carpeta.path()});
  QStringList dichas;
  std::mutex mPantalla;
  diario.FijaPantalla([&](const QString&, int categoria, const QString& t) {
    std::lock_guard g(mPantalla);
    if (categoria == CL_Error) dichas << t;
  });
  diario.OpenLogFile();
  diario.FijaAntesDeEscribir(retencion.Seam());
  retencion.Retiene();
  std::thread primera([&] { diario.Log(5, CL_GrbOk, QStringLiteral("retenida")); });
  ASSERT_TRUE(retencion.EsperaRetenida(10000));
  constexpr qsizetype kDe_mas = 7;
  for (qsizetype i = 0; i < DiarioKestrel::kMaxEnEspera + kDe_mas; ++i)
    diario.Log(5, CL_GrbOk, QStringLiteral("linea %1").arg(i));
  retencion.Suelta();
  primera.join();
  diario.CloseLogFile();

  const QByteArray escrito = LeeDiario(carpeta);
  EXPECT_TRUE(escrito.contains(
      QStringLiteral("GrbOk : linea %1\r\n").arg(DiarioKestrel::kMaxEnEspera - 1).toLatin1()));
  EXPECT_FALSE(escrito.contains(
      QStringLiteral("GrbOk : linea %1\r\n").arg(DiarioKestrel::kMaxEnEspera).toLatin1()));
  const QByteArray nota = QStringLiteral("ERROR : Daily log: %1 lines before this one could not be written: ")
                              .arg(kDe_mas)
                              .toLatin1();
  EXPECT_TRUE(escrito.contains(nota)) << escrito.right(600).toStdString();
  std::lock_guard g(mPantalla);
  ASSERT_EQ(dichas.size(), 1) << dichas.join(u'\n').toStdString();
  EXPECT_TRUE(dichas[0].contains(QStringLiteral("lines waited for it"))) << dichas[0].toStdString();
}

}  // namespace
