// End-to-end: what the real Kestrel sends its PMS, and when. The link's own records and the
// KD answers overtake whatever waits; refusals and answers take turns; no record is cut,
// whether by a pause of the proxy's own reading or by a PMS that stops reading; an answer
// goes back only on the connection its request came on.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <map>

#include "proxy/RegistrosKestrel.h"
#include "tests/proxy/KestrelReal.h"

namespace {

QByteArray Enmarca(const QByteArray& cuerpo) { return '\x02' + cuerpo + '\x03'; }

// KRs with KC desde ... desde + cuantas - 1 to the workstation 127.0.0.(2 + i % puestos).
QByteArray KRs(int desde, int cuantas, int puestos) {
  QByteArray lote;
  for (int i = desde; i < desde + cuantas; ++i)
    lote += Enmarca("KR|RN" + QByteArray::number(100 + i) + "|KC" + QByteArray::number(i) + "|WS127.0.0." +
                    QByteArray::number(2 + i % puestos) + "|");
  return lote;
}

// When the first record beginning so arrived, and how many had arrived before it; -1 none.
std::pair<qint64, int> Llegada(const ClientePMS& c, const QString& inicio) {
  const auto& r = c.Recibidos();
  for (size_t i = 0; i < r.size(); ++i)
    if (r[i].cuerpo.startsWith(inicio)) return {r[i].milisegundos, static_cast<int>(i)};
  return {-1, -1};
}

// Workstations 127.0.0.2 ... that answer at once, on a port free on all of them.
struct Puestos {
  explicit Puestos(int cuantos) {
    for (int i = 0; i < cuantos; ++i) direcciones << QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i));
    puerto = PuertoLibreEn(direcciones);
    for (const QHostAddress& d : direcciones) {
      lista.push_back(std::make_unique<PuestoKestrel>(QStringLiteral("puesto") + d.toString().back(), d));
      listos = listos && puerto != 0 && lista.back()->Escucha(puerto);
    }
  }
  size_t Conexiones() const {
    size_t n = 0;
    for (const auto& p : lista) n += p->Conexiones().size();
    return n;
  }
  QList<QHostAddress> direcciones;
  std::vector<std::unique_ptr<PuestoKestrel>> lista;
  quint16 puerto = 0;
  bool listos = true;
};

// Four workstations that answer at once and 400 KRs in one write: the queue to the PMS
// holds 400 records (the answers and the refusals past the bounds), 40 s of sending. A KD
// and an LA sent behind them are answered within 3 s, long before the queue has gone.
TEST_F(KestrelReal, AKDAndAnLAAreAnsweredWithinThreeSecondsBehind400QueuedRecords) {
  Puestos puestos(4);
  ASSERT_TRUE(puestos.listos);
  puertoGrb = puestos.puerto;
  Arranca();
  auto c = Conecta();
  c->EnviaBytes(KRs(0, 400, 4));
  // Every workstation has answered all it was given (64 each): the answers wait.
  ASSERT_TRUE(EsperaHasta([&] { return puestos.Conexiones() >= 4u * 64; }, 10000)) << puestos.Conexiones();
  const qint64 enviado = c->Transcurrido();
  const auto yaLlegados = static_cast<int>(c->Recibidos().size());
  c->Envia(QStringLiteral("KD|KC900|RN101|WS127.0.0.2|G#5|"));
  c->Envia(QStringLiteral("LA|DA240315|TI093000|"));
  ASSERT_TRUE(EsperaHasta(
      [&] {
        return Llegada(*c, QStringLiteral("KA|ASOK|CTSuccess|KC900|")).first >= 0 &&
               Llegada(*c, QStringLiteral("LA|")).first >= 0;
      },
      8000))
      << c->Recibidos().size();
  for (const char* inicio : {"KA|ASOK|CTSuccess|KC900|WS127.0.0.2|G#5|", "LA|DA"}) {
    SCOPED_TRACE(inicio);
    const auto [cuando, antes] = Llegada(*c, QString::fromLatin1(inicio));
    EXPECT_LT(cuando - enviado, 3000);
    // Overtaken: a few records at most left meanwhile.
    EXPECT_LT(antes - yaLlegados, 10);
  }
  EXPECT_EQ(kestrel.Termina(8000), 0);
}

// A burst that leaves 60 answers and 16 refusals waiting, then a steady 8 KRs a second
// to another workstation: at 10 records a second the answers never run out, and a refusal
// that let every answer go first would wait until the flow stops. Taking turns, every
// refusal reaches the PMS within a few seconds, while the flow goes on.
TEST_F(KestrelReal, RefusalsTakeTurnsWithASteadyFlowOfAnswers) {
  Puestos puestos(2);
  ASSERT_TRUE(puestos.listos);
  puertoGrb = puestos.puerto;
  Arranca();
  auto c = Conecta();
  QByteArray rafaga = KRs(0, 60, 1);
  for (int i = 0; i < 16; ++i) rafaga += Enmarca("KR|RN101|KC" + QByteArray::number(500 + i) + "|");
  const qint64 enviado = c->Transcurrido();
  c->EnviaBytes(rafaga);
  for (int i = 0; i < 48; ++i) {
    c->Envia(QStringLiteral("KR|RN300|KC%1|WS127.0.0.3|").arg(1000 + i));
    EsperaConEventos(125);
  }
  const QRegularExpression rechazo(QStringLiteral("^KA\\|ASRY\\|CTThere is not WS key\\|KC(\\d+)\\|"));
  std::map<int, qint64> rechazos;  // KC -> arrival
  auto Rechazos = [&] {
    for (const auto& r : c->Recibidos())
      if (const auto m = rechazo.match(r.cuerpo); m.hasMatch()) rechazos.emplace(m.captured(1).toInt(), r.milisegundos);
    return rechazos.size();
  };
  ASSERT_TRUE(EsperaHasta([&] { return Rechazos() == 16; }, 5000)) << Rechazos();
  for (const auto& [kc, llegada] : rechazos) {
    EXPECT_LT(llegada - enviado, 6000) << "KC " << kc;
  }
  // The answers had not run out by then.
  qint64 ultimo = 0;
  for (const auto& [kc, llegada] : rechazos) ultimo = std::max(ultimo, llegada);
  ASSERT_TRUE(EsperaHasta([&] { return c->Recibidos().back().milisegundos > ultimo; }, 2000));
  EXPECT_TRUE(c->Recibidos().back().cuerpo.startsWith(u"KA|ASOK|CTpuesto"))
      << c->Recibidos().back().cuerpo.toStdString();
  EXPECT_EQ(kestrel.Termina(8000), 0);
}

// Past 1000 records waiting to be sent the PMS is not read. A KR whose head came in the
// same read as the flood that stopped the reading (its WS before its dates, so a cut copy
// could be routed) waits for its tail: the grace for a record's ETX does not run while the
// proxy itself does not read.
TEST_F(KestrelReal, APauseInReadingThePMSNeverCutsARecord) {
  Arranca();
  PuestoKestrel a(QStringLiteral("puestoA"), kA);
  ASSERT_TRUE(a.Escucha(puertoGrb));
  auto c = Conecta();
  QByteArray flujo;
  for (int i = 0; i < 1100; ++i) flujo += Enmarca("KR|KC" + QByteArray::number(i) + "|");  // refused at once
  const QByteArray kr = Enmarca("KR|RN101|KC5000|WS127.0.0.2|GA240315|GD240318|");
  c->EnviaBytes(flujo + kr.left(kr.indexOf("GD24") + 4));
  ASSERT_TRUE(kestrel.EsperaEnLog(QStringLiteral(" records wait to be sent, the PMS is not read until they leave")));
  c->EnviaBytes(kr.mid(kr.indexOf("GD24") + 4));
  // Three times the grace.
  EsperaConEventos(1500);
  EXPECT_TRUE(a.Conexiones().empty()) << a.Conexiones()[0]->recibido.toStdString();
  const QString log = kestrel.Log();
  EXPECT_FALSE(log.contains(QStringLiteral("SrvCli: Record without ETX, taken as it came")));
  EXPECT_FALSE(log.contains(QStringLiteral("SrvCli: Found WS=127.0.0.2")));
  EXPECT_EQ(kestrel.Termina(8000), 0);
}

// A workstation answers each KR when the test lets it. PMS A sends five KRs and leaves (or a
// PMS B takes the link over); B connects and sends one of its own. B gets its own answer
// and nothing of A's; each of A's answers is dropped with a line naming its request.
TEST_F(KestrelReal, AnAnswerNeverReachesALaterPMSConnection) {
  Arranca();
  PuestoKestrel a(QStringLiteral("puestoA"), kA);
  ASSERT_TRUE(a.Escucha(puertoGrb));
  for (const bool seVa : {true, false}) {
    SCOPED_TRACE(seVa ? "A leaves, then B connects" : "B takes the link over from A");
    const int base = seVa ? 10 : 20;
    a.Retiene();
    const size_t antes = a.Conexiones().size();
    auto pmsA = std::make_unique<ClientePMS>();
    ASSERT_TRUE(pmsA->Conecta(puertoPMS));
    ASSERT_EQ(pmsA->Pide(QStringLiteral("KD|KC%1|").arg(base + 9), 1).size(), 1);
    for (int i = 0; i < 5; ++i) pmsA->Envia(QStringLiteral("KR|RN%1|KC%2|WS127.0.0.2|").arg(100 + i).arg(base + i));
    ASSERT_TRUE(EsperaHasta([&] { return a.Conexiones().size() == antes + 5; }, 5000));
    const QString cerrado = QStringLiteral("SrvCli: Closed");
    const qsizetype cierres = kestrel.Log().count(cerrado);
    if (seVa) {
      pmsA->Cierra();
      ASSERT_TRUE(EsperaHasta([&] { return kestrel.Log().count(cerrado) > cierres; }, 5000));
    }
    ClientePMS pmsB;
    ASSERT_TRUE(pmsB.Conecta(puertoPMS));
    ASSERT_EQ(pmsB.Pide(QStringLiteral("KD|KC%1|").arg(base + 8), 1).size(), 1);
    a.Libera();
    const QStringList deB = pmsB.Pide(QStringLiteral("KR|RN200|KC%1|WS127.0.0.2|").arg(base + 7), 1);
    for (int i = 0; i < 5; ++i)
      EXPECT_TRUE(kestrel.EsperaEnLog(QStringLiteral("Answer not delivered, the PMS link of the request ended: "
                                                     "KC %1, room %2, workstation 127.0.0.2 (KA|ASOK|CTpuestoA|KC%1|")
                                          .arg(base + i)
                                          .arg(100 + i),
                                      5000))
          << base + i;
    EXPECT_TRUE(NadaMas(pmsB, 300));
    EXPECT_EQ(pmsB.Cuerpos().size(), 2) << pmsB.Cuerpos().join(u'\n').toStdString();
    ASSERT_EQ(deB.size(), 1);
    EXPECT_TRUE(deB[0].startsWith(QStringLiteral("KA|ASOK|CTpuestoA|KC%1|").arg(base + 7))) << deB[0].toStdString();
    // A got nothing after the switch: its KD's answer, and LE when B took over.
    EXPECT_EQ(pmsA->Cuerpos().size(), seVa ? 1 : 2) << pmsA->Cuerpos().join(u'\n').toStdString();
    if (!seVa) {
      EXPECT_TRUE(pmsA->Cuerpos().last().startsWith(u"LE|"));
    }
    pmsB.Cierra();
    ASSERT_TRUE(EsperaHasta([&] { return kestrel.Log().count(cerrado) > cierres + (seVa ? 1 : 0); }, 5000));
  }
}

// A PMS on a plain socket that reads only when told, with a small receive window and small
// segments (on loopback the sender's buffer grows with the segment size, to megabytes):
// what the proxy writes while it does not read soon waits in the proxy.
class PMSQueNoLee {
 public:
  explicit PMSQueNoLee(quint16 puerto) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int pequeno = 4096;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &pequeno, sizeof pequeno);
    const int segmento = 536;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_MAXSEG, &segmento, sizeof segmento);
    sockaddr_in destino{};
    destino.sin_family = AF_INET;
    destino.sin_port = htons(puerto);
    destino.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    conectado_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&destino), sizeof destino) == 0;
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL, 0) | O_NONBLOCK);
  }
  ~PMSQueNoLee() { ::close(fd_); }
  bool Conectado() const { return conectado_; }
  bool Envia(const QByteArray& bytes) {
    return ::send(fd_, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size();
  }
  // Reads (handling events meanwhile) until n ETX have come or the time is over.
  QByteArray LeeHasta(int n, int milisegundos) {
    EsperaHasta(
        [&] {
          char b[65536];
          ssize_t r;
          while ((r = ::recv(fd_, b, sizeof b, 0)) > 0) leido_.append(b, r);
          return leido_.count('\x03') >= n;
        },
        milisegundos);
    return leido_;
  }

 private:
  int fd_ = -1;
  bool conectado_ = false;
  QByteArray leido_;
};

// Workstations answer with records of 30,000 bytes and the PMS does not read for longer
// than a write was once allowed to make no progress. When it reads again every answer comes
// whole and in its own frame: no record begins inside another, none is given up.
TEST_F(KestrelReal, APMSThatStopsReadingMidRecordGetsEveryRecordWhole) {
  Arranca();
  PuestoKestrel a(QStringLiteral("puestoA"), kA);
  ASSERT_TRUE(a.Escucha(puertoGrb));
  auto Largo = [](const QByteArray& kc) {
    return "\x02KA|ASOK|CTpuestoA|KC" + kc + "|WSpuestoA|XX" + QByteArray(30000, 'x') + "|\x03";
  };
  a.FijaGuion([&](const QByteArray& cuerpo) {
    QByteArray kc;
    GetFieldKC(cuerpo, kc);
    return PuestoKestrel::Guion{{{Largo(kc)}}};
  });
  PMSQueNoLee pms(puertoPMS);
  ASSERT_TRUE(pms.Conectado());
  ASSERT_TRUE(kestrel.EsperaEnLog(QStringLiteral("Server: Connection in use")));
  // 180 kB of answers; the system takes about 100 kB of them before the PMS reads.
  constexpr int kRespuestas = 6;
  ASSERT_TRUE(pms.Envia(KRs(1, kRespuestas, 1)));
  EsperaConEventos(6500);
  const QByteArray leido = pms.LeeHasta(kRespuestas, 10000);
  // The frames one after the other, each a whole answer (in the order they finished).
  QByteArrayList registros = leido.split('\x03');
  ASSERT_EQ(registros.size(), kRespuestas + 1) << leido.size();
  EXPECT_TRUE(registros.takeLast().isEmpty());
  std::sort(registros.begin(), registros.end());
  for (int i = 0; i < kRespuestas; ++i)
    EXPECT_TRUE(registros[i] + '\x03' == Largo(QByteArray::number(i + 1)))
        << i << ": " << registros[i].size() << " bytes, " << registros[i].left(40).toStdString();
  const QString log = kestrel.Log();
  EXPECT_FALSE(log.contains(QStringLiteral("Error to send"))) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("not notify")));
  EXPECT_EQ(kestrel.Termina(8000), 0);
}

}  // namespace
