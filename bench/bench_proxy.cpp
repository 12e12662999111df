// The encoder proxy under a burst: 50 key requests at once from the PMS through the real
// Kestrel to a workstation that answers at once. The proxy spaces its sends to the PMS
// by 100 ms, so 50 answers need at least 49 x 100 ms; what matters is the time it adds
// beyond that pause.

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

struct Montaje {
  ProgramaKestrel kestrel;
  std::unique_ptr<PuestoKestrel> puesto;
  quint16 puertoPMS = 0;
  bool listo = false;

  Montaje() {
    const QHostAddress a(QStringLiteral("127.0.0.2"));
    const quint16 puertoGrb = PuertoLibreEn({a});
    puertoPMS = PuertoLibre();
    if (!kestrel.Prepara()) return;
    kestrel.EscribeConfig(QStringLiteral("<PrtSrv server=\"\" port=\"%1\"/><PrtGrb port=\"%2\"/>"
                                         "<NivDbg Scr=\"0\" Fch=\"2\"/><DbgPath path=\"log\"/><Autostart value=\"S\"/>")
                              .arg(puertoPMS)
                              .arg(puertoGrb));
    puesto = std::make_unique<PuestoKestrel>(QStringLiteral("ws"), a);
    listo = puesto->Escucha(puertoGrb) && kestrel.Arranca() &&
            kestrel.EsperaEnLog(QStringLiteral("Server: Server listening at"));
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
    QTcpSocket pms;
    pms.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    pms.connectToHost(QHostAddress::LocalHost, m.puertoPMS);
    if (!pms.waitForConnected(5000)) {
      state.SkipWithError(("no PMS link: " + pms.errorString()).toStdString().c_str());
      return;
    }
    EsperaConEventos(200);
    QByteArray recibido;
    qint64 ultimaLlegada = 0;
    QElapsedTimer reloj;
    QObject::connect(&pms, &QTcpSocket::readyRead, [&] {
      recibido += pms.readAll();
      ultimaLlegada = reloj.elapsed();
    });
    reloj.start();
    for (int i = 0; i < 50; ++i) {
      pms.write("\x02KR|RN101|KC" + QByteArray::number(i) + "|WS127.0.0.2|\x03");
      pms.flush();
      EsperaConEventos(15);
    }
    // Wait for 50 answers, or until none has come for 1.5 s.
    EsperaHasta([&] { return recibido.count('\x03') >= 50 || reloj.elapsed() - ultimaLlegada > 1500; }, 30000);
    const auto respuestas = static_cast<double>(recibido.count('\x03'));
    if (respuestas == 0) {
      state.SkipWithError("no answer");
      return;
    }
    const double total = static_cast<double>(ultimaLlegada);
    state.SetIterationTime(total / 1000.0);
    state.counters["respuestas"] = respuestas;
    state.counters["ms_por_respuesta"] = total / respuestas;
  }
}
BENCHMARK(BM_50KRALaVez)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

HAB_BENCHMARK_MAIN()
