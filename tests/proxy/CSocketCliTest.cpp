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
  void Log(int nivel, int categoria, const QString& texto) override {
    std::lock_guard g(m);
    lineas << QStringLiteral("%1 %2").arg(nivel).arg(texto);
    etiquetadas << QStringLiteral("%1 %2").arg(QLatin1String(EtiquetaCategoria(categoria)), texto);
  }
  std::mutex m;
  QStringList lineas;
  QStringList etiquetadas;  // category label, text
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

// A request routed to the workstation its record names is routed well: GrbOk. Going to the
// local machine for want of a name is a routing note: GrbEr.
TEST(CSocketCli, ARoutingLineIsTaggedAsWhatHappened) {
  const struct {
    const char* registro;
    const char* linea;
  } filas[] = {
      {"KR|RN101|KC1|WS127.0.0.9|", "GrbOk SrvCli: Found WS=127.0.0.9, 127.0.0.9"},
      {"ZRHU|101|20261216|1200|20261217|1200|||0|000000000|1|0||N|1|127.0.0.9|", "GrbOk SrvCli: Found WS=127.0.0.9, 127.0.0.9"},
      {"ZRLT|101|127.0.0.9|", "GrbOk SrvCli: Found WS=127.0.0.9 (127.0.0.9)"},
      {"ZRLH|101|127.0.0.9|", "GrbOk SrvCli: Found WS=127.0.0.9 (127.0.0.9)"},
      {"ZRLT|", "GrbEr SrvCli: By default WS=127.0.0.1, 127.0.0.1"},
      {"ZRH3|101|", "GrbEr SrvCli: By default WS=127.0.0.1"},
  };
  for (const auto& f : filas) {
    SCOPED_TRACE(f.registro);
    auto log = std::make_shared<SumideroMemoria>();
    // No thread may start: the request is refused right after its routing line.
    CSocketCli lado(log, std::make_shared<GrupoHilos>(0, 0));
    lado.ProcessRecord("\x02" + QByteArray(f.registro) + "\x03");
    std::lock_guard g(log->m);
    EXPECT_TRUE(log->etiquetadas.contains(QString::fromLatin1(f.linea))) << log->etiquetadas.join(u'\n').toStdString();
  }
}

}  // namespace
