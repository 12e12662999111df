#include "proxy/CanalPMS.h"

#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Par {
  explicit Par(bool bufferPequeno = true) {
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fd);
    const int pequeno = 4096;
    if (bufferPequeno) ::setsockopt(fd[0], SOL_SOCKET, SO_SNDBUF, &pequeno, sizeof pequeno);
    ::fcntl(fd[0], F_SETFL, ::fcntl(fd[0], F_GETFL, 0) | O_NONBLOCK);
  }
  ~Par() {
    ::close(fd[0]);
    ::close(fd[1]);
  }
  QByteArray LeeTodo(qsizetype n) {
    QByteArray leido;
    char b[65536];
    while (leido.size() < n) {
      const ssize_t r = ::read(fd[1], b, sizeof b);
      if (r <= 0) break;
      leido.append(b, r);
    }
    return leido;
  }
  int fd[2] = {-1, -1};
};

// A send that the system takes in pieces is continued until every byte is out.
TEST(CanalPMS, EveryByteIsSentEvenWhenTheSystemTakesPieces) {
  Par par;
  QByteArray datos(300 * 1024, '\0');
  for (qsizetype i = 0; i < datos.size(); ++i) datos[i] = static_cast<char>(i * 7);
  QByteArray leido;
  std::thread lector([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    leido = par.LeeTodo(datos.size());
  });
  EXPECT_EQ(EnviaTodo(par.fd[0], datos.constData(), datos.size()), datos.size());
  lector.join();
  EXPECT_EQ(leido, datos);
}

// A peer that is gone is an error, not a SIGPIPE that ends the program.
TEST(CanalPMS, APeerThatLeftIsAnErrorWithoutSIGPIPE) {
  Par par;
  ::close(par.fd[1]);
  par.fd[1] = ::open("/dev/null", O_RDONLY);
  EXPECT_EQ(EnviaTodo(par.fd[0], "abc", 3), -1);
}

class SumideroMemoria final : public IDlgLog {
 public:
  void Log(int, int, const QString& texto) override {
    std::lock_guard g(m);
    lineas << texto;
  }
  std::mutex m;
  QStringList lineas;
};

// Twenty answers at once: the ones that cannot take the mutex within a second are
// queued, not dropped, and every answer leaves whole and at least 100 ms after the last.
TEST(CanalPMS, AnswersThatWaitTooLongAreQueuedAndAllLeaveSpacedApart) {
  Par par(false);
  ::fcntl(par.fd[1], F_SETFL, ::fcntl(par.fd[1], F_GETFL, 0) | O_NONBLOCK);
  SumideroMemoria log;
  CanalPMS canal(&log);
  canal.Adopta(::dup(par.fd[0]));
  // The PMS side reads on a thread of its own from the start, noting when bytes arrive.
  QByteArray recibido;
  std::vector<qint64> llegadas;
  QElapsedTimer reloj;
  reloj.start();
  std::thread lector([&] {
    while (reloj.elapsed() < 8000 && recibido.count('\x03') < 20) {
      pollfd p{par.fd[1], POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char b[1024];
      const ssize_t n = ::read(par.fd[1], b, sizeof b);
      if (n > 0) {
        recibido.append(b, n);
        llegadas.push_back(reloj.elapsed());
      }
    }
  });
  std::vector<std::thread> hilos;
  std::atomic<int> aceptados{0};
  for (int i = 0; i < 20; ++i)
    hilos.emplace_back([&, i] {
      const QByteArray r = '\x02' + QByteArray("KA|ASOK|CT") + QByteArray::number(i) + "|\x03";
      if (canal.Send(r) == r.size()) ++aceptados;
    });
  for (auto& h : hilos) h.join();
  EXPECT_EQ(aceptados, 20);
  EXPECT_GT(canal.Pendientes(), 0);
  // The window thread's timer sends the queued ones.
  while (canal.Pendientes() > 0 && reloj.elapsed() < 8000) {
    canal.Drena();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  lector.join();
  EXPECT_EQ(recibido.count('\x03'), 20);
  for (int i = 0; i < 20; ++i)
    EXPECT_TRUE(recibido.contains("KA|ASOK|CT" + QByteArray::number(i) + "|\x03")) << i;
  // Over the whole run: a late read shortens one gap and lengthens the next.
  ASSERT_FALSE(llegadas.empty());
  EXPECT_GE(llegadas.back() - llegadas.front(), 19 * 100 - 60);
  EXPECT_TRUE(log.lineas.filter(QStringLiteral("SrvCli: Timeout, queued")).size() > 0);
}

TEST(CanalPMS, AClosedLinkSendsNothing) {
  SumideroMemoria log;
  CanalPMS canal(&log);
  EXPECT_EQ(canal.Send("\x02LA|\x03"), 0);
  EXPECT_TRUE(log.lineas.contains(QStringLiteral("SrvCli: Error to send to server")));
}

}  // namespace
