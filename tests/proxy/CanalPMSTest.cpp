#include "proxy/CanalPMS.h"

#include "platform/Espera.h"

#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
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

// The writer has taken the one record queued (a regression that leaves it there fails
// the test instead of holding it).
bool ElEscritorLoToma(CanalPMS& canal) { return EsperaHasta([&] { return canal.Pendientes() == 0; }, 5000); }

// Twenty forwarding threads answer at once: each waits for its own record to be written
// (none is dropped), and the records leave whole, at least 100 ms apart.
TEST(CanalPMS, AnswersOfManyThreadsAllLeaveWholeAndSpacedApart) {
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
  std::atomic<int> entregados{0};
  std::atomic<int> vueltos{0};
  for (int i = 0; i < 20; ++i)
    hilos.emplace_back([&, i] {
      const QByteArray r = '\x02' + QByteArray("KA|ASOK|CT") + QByteArray::number(i) + "|\x03";
      if (canal.Send(r) == r.size()) ++entregados;
      ++vueltos;
    });
  // Two seconds of sending; a writer that stops is a failure, not a hang.
  const bool todos = EsperaHasta([&] { return vueltos == 20; }, 10000);
  if (!todos) canal.Cierra();
  for (auto& h : hilos) h.join();
  ASSERT_TRUE(todos) << vueltos;
  // Every Send returned only once its record was out.
  EXPECT_EQ(entregados, 20);
  EXPECT_EQ(canal.Pendientes(), 0);
  lector.join();
  EXPECT_EQ(recibido.count('\x03'), 20);
  for (int i = 0; i < 20; ++i)
    EXPECT_TRUE(recibido.contains("KA|ASOK|CT" + QByteArray::number(i) + "|\x03")) << i;
  // Over the whole run: a late read shortens one gap and lengthens the next.
  ASSERT_FALSE(llegadas.empty());
  EXPECT_GE(llegadas.back() - llegadas.front(), 19 * 100 - 60);
}

// The records cut from a stream of bytes, in order.
QByteArrayList Registros(const QByteArray& flujo) {
  QByteArrayList r;
  for (const QByteArray& trozo : flujo.split('\x03'))
    if (trozo.startsWith('\x02')) r << trozo.mid(1);
  return r;
}

// A PMS that is not reading holds the writer on a long record; meanwhile refusals, answers
// and link records are queued from the window thread. The link records go first, then
// answers and refusals take turns, each kind in its order; queuing never waits.
TEST(CanalPMS, LinkRecordsGoFirstThenAnswersAndRefusalsTakeTurns) {
  Par par;
  SumideroMemoria log;
  CanalPMS canal(&log);
  canal.Adopta(::dup(par.fd[0]));
  const QByteArray largo = '\x02' + QByteArray(256 * 1024, 'x') + '\x03';
  ASSERT_TRUE(canal.Encola(largo));
  // The writer took it, and stays on it: nobody reads.
  ASSERT_TRUE(ElEscritorLoToma(canal));
  QElapsedTimer reloj;
  reloj.start();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(canal.Encola("\x02R" + QByteArray::number(i) + "\x03", CanalPMS::Turno::Rechazo));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(canal.Encola("\x02" "A" + QByteArray::number(i) + "\x03"));
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(canal.Encola("\x02L" + QByteArray::number(i) + "\x03", CanalPMS::Turno::Enlace));
  EXPECT_LT(reloj.elapsed(), 50);
  const QByteArray flujo = par.LeeTodo(largo.size() + 10 * 4);
  const QByteArrayList r = Registros(flujo);
  ASSERT_EQ(r.size(), 11);
  EXPECT_EQ(r[0].size(), 256 * 1024);
  // The long one was an answer: a refusal comes next.
  EXPECT_EQ(r.mid(1), (QByteArrayList{"L0", "L1", "R0", "A0", "R1", "A1", "R2", "A2", "R3", "R4"}));
}

// A PMS that goes away in the middle of a record: nothing more is written on that
// connection (the rest would land inside the record cut short), it is ended, and what
// waits is dropped and logged.
TEST(CanalPMS, AWriteThatFailsPartWayEndsTheConnection) {
  Par par;
  SumideroMemoria log;
  CanalPMS canal(&log);
  canal.Adopta(::dup(par.fd[0]));
  ASSERT_TRUE(canal.Encola('\x02' + QByteArray(256 * 1024, 'x') + '\x03'));
  ASSERT_TRUE(ElEscritorLoToma(canal));
  ASSERT_TRUE(canal.Encola("\x02R0\x03", CanalPMS::Turno::Rechazo));
  // Some of the record is taken, then the PMS is gone.
  EXPECT_GT(par.LeeTodo(1000).size(), 0);
  ::shutdown(par.fd[1], SHUT_RDWR);
  auto Lineas = [&](const QString& texto) {
    std::lock_guard g(log.m);
    return log.lineas.filter(texto).size();
  };
  // The lines are written once the connection is closed, outside its lock.
  ASSERT_TRUE(EsperaHasta([&] { return Lineas(QStringLiteral("SrvCli: Not sent, the link ended: ")) > 0; }, 5000));
  EXPECT_FALSE(canal.Abierto());
  EXPECT_EQ(Lineas(QStringLiteral("SrvCli: The link ends: a record could not be written whole")), 1);
  EXPECT_EQ(Lineas(QStringLiteral("SrvCli: Not sent, the link ended: (004)")), 1);
}

// A sink that holds the thread writing a line that begins so, until the test lets it go.
class SumideroRetenido final : public IDlgLog {
 public:
  explicit SumideroRetenido(QString retener) : retener_(std::move(retener)) {}
  void Log(int, int, const QString& texto) override {
    std::unique_lock g(m_);
    lineas_ << texto;
    if (liberado_ || !texto.startsWith(retener_)) return;
    retenido_ = true;
    cambio_.notify_all();
    cambio_.wait(g, [this] { return liberado_; });
  }
  bool EsperaRetenido(int ms) {
    std::unique_lock g(m_);
    return cambio_.wait_for(g, std::chrono::milliseconds(ms), [this] { return retenido_; });
  }
  void Libera() {
    std::lock_guard g(m_);
    liberado_ = true;
    cambio_.notify_all();
  }
  QStringList Lineas() {
    std::lock_guard g(m_);
    return lineas_;
  }

 private:
  const QString retener_;
  std::mutex m_;
  std::condition_variable cambio_;
  bool retenido_ = false;
  bool liberado_ = false;
  QStringList lineas_;
};

// A write ends once its lines are written: the end of the link (and at exit the daily log,
// which closes after it) finds every record the write dropped named. The writer of a record
// the PMS left in the middle of is held on its first line while the link ends.
TEST(CanalPMS, TheEndOfTheLinkWaitsForTheLinesOfTheWriteUnderWay) {
  Par par;
  SumideroRetenido log(QStringLiteral("SrvCli: Error to send to server"));
  CanalPMS canal(&log);
  canal.Adopta(::dup(par.fd[0]));
  ASSERT_TRUE(canal.Encola('\x02' + QByteArray(256 * 1024, 'x') + '\x03'));
  ASSERT_TRUE(ElEscritorLoToma(canal));
  ASSERT_TRUE(canal.Encola("\x02R0\x03", CanalPMS::Turno::Rechazo));
  EXPECT_GT(par.LeeTodo(1000).size(), 0);
  ::shutdown(par.fd[1], SHUT_RDWR);
  ASSERT_TRUE(log.EsperaRetenido(5000));
  std::atomic<bool> cerrado{false};
  QStringList alCerrar;
  std::thread fin([&] {
    canal.Cierra();
    alCerrar = log.Lineas();
    cerrado = true;
  });
  // The end either came back while the writer is held, or waits for it.
  EsperaHasta([&] { return cerrado || canal.EsperanEscritura() > 0; }, 5000);
  EXPECT_FALSE(cerrado) << "the end of the link came back before the write's lines";
  log.Libera();
  fin.join();
  EXPECT_EQ(alCerrar.filter(QStringLiteral("SrvCli: The link ends: a record could not be written whole")).size(), 1);
  EXPECT_EQ(alCerrar.filter(QStringLiteral("SrvCli: Not sent, the link ended: (004)")).size(), 1)
      << alCerrar.join(u'\n').toStdString();
}

// A PMS that does not read cannot hold the end of the link: the write under way is cut
// after a second, what still waits is dropped and logged, and its sender hears 0.
TEST(CanalPMS, APMSThatDoesNotReadCannotHoldTheCloseAndWhatWaitsIsDroppedAndLogged) {
  Par par;
  SumideroMemoria log;
  CanalPMS canal(&log);
  canal.Adopta(::dup(par.fd[0]));
  ASSERT_TRUE(canal.Encola('\x02' + QByteArray(256 * 1024, 'x') + '\x03'));
  // The writer took it, and stays on it: nobody reads.
  ASSERT_TRUE(ElEscritorLoToma(canal));
  std::atomic<qsizetype> oido{-1};
  std::thread hilo([&] { oido = canal.Send("\x02KA|ASOK|CTtarde|\x03"); });
  ASSERT_TRUE(canal.Encola("\x02R0\x03", CanalPMS::Turno::Rechazo));
  EXPECT_TRUE(EsperaHasta([&] { return canal.Pendientes() == 2; }, 5000)) << canal.Pendientes();
  QElapsedTimer reloj;
  reloj.start();
  canal.Despide("\x02LE|\x03");
  // The sender hears at once; a channel that kept it waiting fails here, it does not hang.
  const bool oyo = EsperaHasta([&] { return oido != -1; }, 5000);
  if (!oyo) canal.Cierra();
  hilo.join();
  ASSERT_TRUE(oyo);
  EXPECT_LT(reloj.elapsed(), 3000);
  EXPECT_EQ(oido, 0);
  EXPECT_FALSE(canal.Abierto());
  EXPECT_EQ(log.lineas.filter(QStringLiteral("SrvCli: Not sent, the link ended: ")).size(), 2);
  EXPECT_EQ(log.lineas.filter(QStringLiteral("SrvCli: Not sent, the link ended: ")).filter(QStringLiteral("CTtarde")).size(), 1)
      << log.lineas.join(u'\n').toStdString();
  EXPECT_EQ(canal.Encola("\x02LA|\x03"), false);
}

// The link's last record goes out to a PMS that reads only as the test lets it: meanwhile
// the channel is not held, and an answer a forwarding thread hands over waits in the queue,
// then goes with the link (its line written, its sender told), instead of at the lock.
TEST(CanalPMS, WhileTheLastRecordGoesOutAnAnswerWaitsInTheQueueNotAtTheLock) {
  Par par;
  SumideroMemoria log;
  CanalPMS canal(&log);
  canal.Adopta(::dup(par.fd[0]));
  // The socket full to begin with, from the test's side.
  const QByteArray relleno(4096, 'r');
  while (::send(par.fd[0], relleno.constData(), relleno.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
  }
  // Each read of the PMS lets the record on a little: it never stalls for the second after
  // which it would be given up.
  auto LeeUnPoco = [&](size_t cuanto = 512) {
    char b[65536];
    [[maybe_unused]] const ssize_t n = ::recv(par.fd[1], b, std::min(cuanto, sizeof b), MSG_DONTWAIT);
  };
  std::atomic<bool> despedido{false};
  std::thread fin([&] {
    canal.Despide("\x02LE|" + QByteArray(256 * 1024, 'e') + "|\x03");
    despedido = true;
  });
  bool visto = false;
  EsperaHasta(
      [&] {
        visto = canal.Despidiendo();
        if (!visto) LeeUnPoco();
        return visto || despedido;
      },
      10000);
  std::atomic<qsizetype> oido{-1};
  std::thread hilo;
  if (visto) {
    hilo = std::thread([&] { oido = canal.Send("\x02KA|ASOK|CTtarde|\x03"); });
    EsperaHasta(
        [&] {
          LeeUnPoco();
          return canal.Pendientes() == 1 || oido != -1;
        },
        10000);
    EXPECT_EQ(canal.Pendientes(), 1);
  }
  // The PMS reads on: the last record goes, the link ends.
  EsperaHasta(
      [&] {
        LeeUnPoco(65536);
        return despedido.load();
      },
      10000);
  fin.join();
  if (hilo.joinable()) hilo.join();
  EXPECT_TRUE(visto) << "the channel was held while the last record went out";
  EXPECT_EQ(oido, 0);
  EXPECT_FALSE(canal.Abierto());
  const QStringList dejadas = log.lineas.filter(QStringLiteral("SrvCli: Not sent, the link ended: "));
  EXPECT_EQ(dejadas.filter(QStringLiteral("CTtarde")).size(), 1) << log.lineas.join(u'\n').toStdString();
}

TEST(CanalPMS, AClosedLinkSendsNothing) {
  SumideroMemoria log;
  CanalPMS canal(&log);
  EXPECT_EQ(canal.Send("\x02LA|\x03"), 0);
  EXPECT_TRUE(log.lineas.contains(QStringLiteral("SrvCli: Error to send to server")));
}

}  // namespace
