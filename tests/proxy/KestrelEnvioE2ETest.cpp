// End-to-end: what the real Kestrel sends its PMS, and when. The link's own records and the
// KD answers overtake whatever waits; refusals and answers take turns; no record is cut,
// whether by a pause of the proxy's own reading or by a PMS that stops reading; an answer
// goes back only on the connection its request came on.

#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>
#include <set>

#include "proxy/RegistrosKestrel.h"
#include "tests/proxy/KestrelReal.h"
#include "tests/support/PMSQueNoLee.h"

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

// A workstation's answer of 30,000 bytes and more to the KR with this KC.
QByteArray KALargo(const QString& puesto, const QByteArray& kc) {
  const QByteArray n = puesto.toLatin1();
  return "\x02KA|ASOK|CT" + n + "|KC" + kc + "|WS" + n + "|XX" + QByteArray(30000, 'x') + "|\x03";
}

// Each request gets KALargo.
void RespondeLargo(PuestoKestrel& puesto) {
  puesto.FijaGuion([nombre = puesto.Nombre()](const QByteArray& cuerpo) {
    QByteArray kc;
    GetFieldKC(cuerpo, kc);
    return PuestoKestrel::Guion{{{KALargo(nombre, kc)}}};
  });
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

// Workstations answer with records of 30,000 bytes and the PMS does not read for longer
// than a write was once allowed to make no progress. When it reads again every answer comes
// whole and in its own frame: no record begins inside another, none is given up.
TEST_F(KestrelReal, APMSThatStopsReadingMidRecordGetsEveryRecordWhole) {
  Arranca();
  PuestoKestrel a(QStringLiteral("puestoA"), kA);
  ASSERT_TRUE(a.Escucha(puertoGrb));
  RespondeLargo(a);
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
    EXPECT_TRUE(registros[i] + '\x03' == KALargo(a.Nombre(), QByteArray::number(i + 1)))
        << i << ": " << registros[i].size() << " bytes, " << registros[i].left(40).toStdString();
  const QString log = kestrel.Log();
  EXPECT_FALSE(log.contains(QStringLiteral("Error to send"))) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("not notify")));
  EXPECT_EQ(kestrel.Termina(8000), 0);
}

// The whole frames of a stream, by their STX and ETX; a frame cut short is none.
QByteArrayList Marcos(const QByteArray& flujo) {
  QByteArrayList marcos;
  qsizetype inicio = -1;
  for (qsizetype i = 0; i < flujo.size(); ++i) {
    if (flujo[i] == '\x02') inicio = i;
    if (flujo[i] == '\x03' && inicio >= 0) {
      marcos << flujo.mid(inicio, i - inicio + 1);
      inicio = -1;
    }
  }
  return marcos;
}

// At exit each card a workstation was given either reached the PMS whole or is named in the
// daily log before its end mark, and none is named twice. An answer waiting for a PMS that
// does not read is named not delivered; a request that its workstation still holds is named
// in flight, its outcome not known (its card may yet be made), never as failed. Workstation
// A answers at once with 30,000-byte KAs; B holds every request until the proxy has ended,
// so requests are in flight whatever the machine's pace.
class KestrelSalida : public KestrelReal {
 protected:
  // With a disk that is held: every write of the daily log waits from the SIGTERM until the
  // proxy's forwarding threads have all ended, far longer than any of them waits to log.
  void Comprueba(int nivel, bool discoRetenido) {
    QFile::remove(kestrel.RutaLog());
    const QString retencion = kestrel.Carpeta() + QStringLiteral("/retenido");
    if (discoRetenido)
      kestrel.FijaLanzador(QStringLiteral("env"), {QStringLiteral("LD_PRELOAD=" HAB_ESCRITURA_RETENIDA),
                                                  QStringLiteral("HAB_RETEN_RUTA=/Vora"),
                                                  QStringLiteral("HAB_RETEN_MIENTRAS=") + retencion});
    Puestos puestos(2);
    ASSERT_TRUE(puestos.listos);
    PuestoKestrel& a = *puestos.lista[0];
    PuestoKestrel& b = *puestos.lista[1];
    RespondeLargo(a);
    b.Retiene();
    puertoGrb = puestos.puerto;
    nivelFichero = nivel;
    Arranca();
    PMSQueNoLee pms(puertoPMS, 2048);
    ASSERT_TRUE(pms.Conectado());
    ASSERT_TRUE(pms.Pide(Enmarca("KD|KC999|")));
    // KC 0, 2, ... to A and 1, 3, ... to B.
    constexpr int kKRs = 40;
    ASSERT_TRUE(pms.Envia(KRs(0, kKRs, 2)));
    auto Entregadas = [](const PuestoKestrel& p) {
      return std::count_if(p.Conexiones().cbegin(), p.Conexiones().cend(),
                           [](const auto& c) { return c->recibido.contains('\x03'); });
    };
    ASSERT_TRUE(EsperaHasta([&] { return Entregadas(a) + Entregadas(b) == kKRs; }, 10000))
        << Entregadas(a) << " + " << Entregadas(b);
    if (discoRetenido) {
      QFile marca(retencion);
      ASSERT_TRUE(marca.open(QIODevice::WriteOnly));
      marca.close();
      ASSERT_EQ(::kill(static_cast<pid_t>(kestrel.Pid()), SIGTERM), 0);
      const bool acabados = EsperaHasta([&] { return HilosDeReenvio(kestrel.Pid()) == 0; }, 30000);
      QFile::remove(retencion);
      ASSERT_TRUE(acabados) << HilosDeReenvio(kestrel.Pid());
    }
    EXPECT_EQ(kestrel.Termina(20000), 0);
    QByteArray leido;
    EXPECT_TRUE(pms.LeeHastaElCierre(10000, leido)) << leido.size();

    // The cards made: every KR a workstation was given.
    std::map<QByteArray, QString> hechas;  // KC -> workstation
    for (const auto& p : puestos.lista)
      for (const auto& conexion : p->Conexiones())
        for (const QByteArray& marco : Marcos(conexion->recibido)) {
          QByteArray kc;
          GetFieldKC(marco, kc);
          hechas.emplace(kc, p->Nombre());
        }
    ASSERT_EQ(hechas.size(), static_cast<size_t>(kKRs));
    // Those that reached the PMS, whole.
    std::set<QByteArray> llegadas;
    for (const QByteArray& marco : Marcos(leido)) {
      QByteArray kc;
      GetFieldKC(marco, kc);
      const auto it = hechas.find(kc);
      if (it != hechas.end() && marco == KALargo(it->second, kc)) llegadas.insert(kc);
    }
    // Those the log names, each before the file's end mark, and how.
    const QString log = kestrel.Log();
    const qsizetype fin = log.lastIndexOf(QStringLiteral(" *FIN* : "));
    ASSERT_GE(fin, 0);
    const QRegularExpression linea(QStringLiteral(
        "(Answer not delivered, the PMS link of the request ended|Exit: request still in flight, its outcome not "
        "known): KC (\\d+), room (\\d+), workstation (\\S+)"));
    std::map<QByteArray, QString> nombradas;  // KC -> how
    for (auto it = linea.globalMatch(log); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      const int kc = m.captured(2).toInt();
      SCOPED_TRACE(kc);
      EXPECT_LT(m.capturedStart(), fin);
      EXPECT_EQ(m.captured(3).toInt(), 100 + kc);
      EXPECT_EQ(m.captured(4), QStringLiteral("127.0.0.%1").arg(2 + kc % 2));
      EXPECT_TRUE(nombradas.emplace(m.captured(2).toLatin1(), m.captured(1)).second) << "named twice";
    }
    QByteArrayList perdidas, dobles, noEnCurso;  // neither reached the PMS nor named; both; B's not in flight
    for (const auto& [kc, puesto] : hechas) {
      const bool llego = llegadas.count(kc) == 1;
      const auto nombrada = nombradas.find(kc);
      if (!llego && nombrada == nombradas.end()) perdidas << kc;
      if (llego && nombrada != nombradas.end()) dobles << kc;
      if (puesto == b.Nombre() && (nombrada == nombradas.end() || !nombrada->second.startsWith(u"Exit: ")))
        noEnCurso << kc;
    }
    EXPECT_TRUE(perdidas.isEmpty()) << perdidas.size() << " of " << hechas.size()
                                    << " cards made neither reached the PMS nor are named, KC "
                                    << perdidas.join(' ').toStdString();
    EXPECT_TRUE(dobles.isEmpty()) << "reached the PMS and named as not, KC " << dobles.join(' ').toStdString();
    EXPECT_TRUE(noEnCurso.isEmpty()) << "held by B and not named in flight, KC " << noEnCurso.join(' ').toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Failure record not delivered"))) << log.toStdString();
    const qsizetype parado = log.indexOf(QStringLiteral("SrvOk : Server: Stopped"));
    EXPECT_GE(parado, 0) << log.toStdString();
    EXPECT_LT(parado, fin);
    EXPECT_FALSE(log.contains(QStringLiteral("could not be written"))) << log.toStdString();
  }
};

TEST_F(KestrelSalida, AtExitEveryCardThePMSDidNotGetIsNamedBeforeTheLogClosesAtEveryLevel) {
  for (const int nivel : {0, 5}) {
    SCOPED_TRACE(nivel);
    Comprueba(nivel, false);
  }
}

TEST_F(KestrelSalida, AtExitEveryCardIsNamedHoweverLongTheDailyLogTakesToWrite) { Comprueba(0, true); }

}  // namespace
