#include "proxy/CSocketCli.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

class SumideroMemoria final : public IDlgLog {
 public:
  void Log(int nivel, int, const QString& texto) override {
    std::lock_guard g(m);
    lineas << QStringLiteral("%1 %2").arg(nivel).arg(texto);
  }
  std::mutex m;
  QStringList lineas;
};

// While it lives the process has no descriptor left: the soft limit is brought down to just
// above those open now, and what is still free below it is taken with /dev/null. The
// descriptors and the limit are given back at the end.
class SinDescriptores final {
 public:
  SinDescriptores() {
    if (::getrlimit(RLIMIT_NOFILE, &antes_) != 0) return;
    int mayor = 0;
    const QDir abiertos(QStringLiteral("/proc/self/fd"));
    for (const QString& nombre : abiertos.entryList(QDir::NoDotAndDotDot | QDir::AllEntries))
      mayor = std::max(mayor, nombre.toInt());
    rlimit menor = antes_;
    menor.rlim_cur = static_cast<rlim_t>(mayor) + 8;
    if (menor.rlim_cur > antes_.rlim_cur || ::setrlimit(RLIMIT_NOFILE, &menor) != 0) return;
    cambiado_ = true;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) tomados_.push_back(fd);
    agotados_ = errno == EMFILE;
  }
  ~SinDescriptores() {
    for (const int fd : tomados_) ::close(fd);
    if (cambiado_) ::setrlimit(RLIMIT_NOFILE, &antes_);
  }
  SinDescriptores(const SinDescriptores&) = delete;
  SinDescriptores& operator=(const SinDescriptores&) = delete;
  bool Agotados() const { return agotados_; }

 private:
  rlimit antes_{};
  bool cambiado_ = false;
  bool agotados_ = false;
  std::vector<int> tomados_;
};

// With no descriptor left to send on, a PMS connection is not taken half-way (read, and
// never answered): it is closed at once, and the log says why.
TEST(CSocketCli, APMSConnectionWithoutADescriptorToSendOnIsClosedAndSaid) {
  auto log = std::make_shared<SumideroMemoria>();
  CSocketCli lado(log, std::make_shared<GrupoHilos>());
  int par[2] = {-1, -1};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par), 0);
  {
    SinDescriptores sin;
    ASSERT_TRUE(sin.Agotados());
    lado.Adopta(par[0]);
  }
  EXPECT_FALSE(lado.Conectado());
  // The PMS sees the connection end.
  pollfd p{par[1], POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  char c = 0;
  EXPECT_EQ(::recv(par[1], &c, 1, MSG_DONTWAIT), 0);
  ::close(par[1]);
  std::lock_guard g(log->m);
  EXPECT_TRUE(log->lineas.contains(
      QStringLiteral("0 SrvCli: The PMS connection is not taken, no descriptor is left to send on it: Too many open "
                     "files")))
      << log->lineas.join(u'\n').toStdString();
}

}  // namespace
