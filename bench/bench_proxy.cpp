// The encoder proxy under a burst: 50 key requests at once from the PMS through the real
// Kestrel to a workstation that answers at once. The proxy spaces its sends to the PMS
// by 100 ms, so 50 answers need at least 49 x 100 ms; what matters is the time it adds
// beyond that pause. And 600 requests in one write to three workstations: every one must
// get its record back (its answer, or the refusal of the bounds), the last one after
// about 600 x 100 ms.

#include "PrincipalBench.h"

#include "platform/Espera.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/ProgramaKestrel.h"
#include "tests/support/PuestoKestrel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

#include <vector>

namespace {

// The proxy and workstations on 127.0.0.2, 127.0.0.3 ... that answer at once.
struct Montaje {
  ProgramaKestrel kestrel;
  std::vector<std::unique_ptr<PuestoKestrel>> puestos;
  quint16 puertoPMS = 0;
  bool listo = false;

  explicit Montaje(int cuantos = 1) {
    QList<QHostAddress> direcciones;
    for (int i = 0; i < cuantos; ++i) direcciones << QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i));
    const quint16 puertoGrb = PuertoLibreEn(direcciones);
    puertoPMS = PuertoLibre();
    if (!kestrel.Prepara()) return;
    kestrel.EscribeConfig(QStringLiteral("<PrtSrv server=\"\" port=\"%1\"/><PrtGrb port=\"%2\"/>"
                                         "<NivDbg Scr=\"0\" Fch=\"2\"/><DbgPath path=\"log\"/><Autostart value=\"S\"/>")
                              .arg(puertoPMS)
                              .arg(puertoGrb));
    listo = true;
    for (const QHostAddress& d : direcciones) {
      puestos.push_back(std::make_unique<PuestoKestrel>(d.toString(), d));
      listo = listo && puestos.back()->Escucha(puertoGrb);
    }
    listo = listo && kestrel.Arranca() && kestrel.EsperaEnLog(QStringLiteral("Server: Server listening at"));
  }
};

// Handles events as they come until the condition holds: a wait that wakes on the answer
// itself, not on the next tick of a polling loop, so a fraction of a millisecond shows.
bool EsperaAlMomento(const std::function<bool()>& condicion, int milisegundos) {
  QDeadlineTimer plazo(milisegundos);
  QTimer guardia;
  guardia.start(milisegundos);
  while (!condicion()) {
    if (plazo.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// The PMS side of a burst: a connection to the proxy that gathers what comes back and
// notes when the last byte came, on a clock the benchmark starts as it sends.
struct PMSDeRafaga {
  QTcpSocket pms;
  QByteArray recibido;
  qint64 ultimaLlegada = 0;
  QElapsedTimer reloj;

  bool Conecta(quint16 puerto, benchmark::State& state) {
    pms.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    pms.connectToHost(QHostAddress::LocalHost, puerto);
    if (!pms.waitForConnected(5000)) {
      state.SkipWithError(("no PMS link: " + pms.errorString()).toStdString().c_str());
      return false;
    }
    EsperaConEventos(200);
    QObject::connect(&pms, &QTcpSocket::readyRead, [this] {
      recibido += pms.readAll();
      ultimaLlegada = reloj.elapsed();
    });
    return true;
  }
  qsizetype Registros() const { return recibido.count('\x03'); }
};

// Each request on its own, more than the pause apart: the latency the proxy adds to one
// request (a fresh workstation connection, a thread, two relays).
void BM_UnKR(benchmark::State& state) {
  Montaje m;
  if (!m.listo) {
    state.SkipWithError("Kestrel did not start (build it first)");
    return;
  }
  ClientePMS pms;
  pms.Conecta(m.puertoPMS);
  EsperaConEventos(200);
  for (auto _ : state) {
    const auto antes = static_cast<int>(pms.Recibidos().size());
    QElapsedTimer reloj;
    reloj.start();
    pms.Envia(QStringLiteral("KR|RN101|KC1|WS127.0.0.2|"));
    if (!EsperaAlMomento([&] { return static_cast<int>(pms.Recibidos().size()) > antes; }, 5000)) {
      state.SkipWithError("no answer");
      return;
    }
    state.SetIterationTime(static_cast<double>(reloj.nsecsElapsed()) / 1e9);
    EsperaConEventos(150);
  }
}
BENCHMARK(BM_UnKR)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// 50 requests written 15 ms apart: the time until the last answer and the answers that
// came (a proxy that took a read for a record lost those that shared one).
void BM_50KRALaVez(benchmark::State& state) {
  Montaje m;
  if (!m.listo) {
    state.SkipWithError("Kestrel did not start (build it first)");
    return;
  }
  for (auto _ : state) {
    PMSDeRafaga p;
    if (!p.Conecta(m.puertoPMS, state)) return;
    p.reloj.start();
    for (int i = 0; i < 50; ++i) {
      p.pms.write("\x02KR|RN101|KC" + QByteArray::number(i) + "|WS127.0.0.2|\x03");
      p.pms.flush();
      EsperaConEventos(15);
    }
    // Wait for 50 answers, or until none has come for 1.5 s.
    EsperaHasta([&] { return p.Registros() >= 50 || p.reloj.elapsed() - p.ultimaLlegada > 1500; }, 30000);
    const auto respuestas = static_cast<double>(p.Registros());
    if (respuestas == 0) {
      state.SkipWithError("no answer");
      return;
    }
    const double total = static_cast<double>(p.ultimaLlegada);
    state.SetIterationTime(total / 1000.0);
    state.counters["respuestas"] = respuestas;
    state.counters["ms_por_respuesta"] = total / respuestas;
  }
}
BENCHMARK(BM_50KRALaVez)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// 600 requests in one write to three workstations that answer at once: the records that
// came back (answers and refusals; a proxy that drops some never reaches 600) and the time
// until the last one.
void BM_600KREnUnaEscritura(benchmark::State& state) {
  constexpr int kPeticiones = 600;
  Montaje m(3);
  if (!m.listo) {
    state.SkipWithError("Kestrel did not start (build it first)");
    return;
  }
  for (auto _ : state) {
    PMSDeRafaga p;
    if (!p.Conecta(m.puertoPMS, state)) return;
    QByteArray lote;
    for (int i = 0; i < kPeticiones; ++i)
      lote += "\x02KR|RN101|KC" + QByteArray::number(i) + "|WS127.0.0." + QByteArray::number(2 + i % 3) + "|\x03";
    p.reloj.start();
    p.pms.write(lote);
    p.pms.flush();
    // Until every record is back, or none has come for 5 s.
    EsperaHasta([&] { return p.Registros() >= kPeticiones || p.reloj.elapsed() - p.ultimaLlegada > 5000; }, 150000);
    state.SetIterationTime(static_cast<double>(p.ultimaLlegada) / 1000.0);
    state.counters["registros"] = static_cast<double>(p.Registros());
    state.counters["respuestas"] = static_cast<double>(p.recibido.count("|ASOK|"));
    state.counters["rechazos"] = static_cast<double>(p.recibido.count("|CTNo thread|"));
  }
}
BENCHMARK(BM_600KREnUnaEscritura)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

HAB_BENCHMARK_MAIN()
