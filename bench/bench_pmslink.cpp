// The interface program as a PMS sees it, measured on the real Habitalis_IFC running on a
// generated demo site: time from start to listening, resident memory when idle, CPU time
// spent on 1,000 KD records over 10 connections, and how far the answers lag behind the
// link's own pacing (one record per connection every 200 ms).
//
//   build/bench/bench_pmslink

#include "bench/PrincipalBench.h"
#include "platform/Espera.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/ProgramaIFC.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool Acepta(quint16 puerto) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_port = htons(puerto);
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir) == 0;
  ::close(s);
  return ok;
}

bool Prepara(ProgramaIFC& programa, benchmark::State& state) {
  if (programa.Prepara()) return true;
  state.SkipWithError(programa.Error().toStdString().c_str());
  return false;
}

bool ArrancaEscuchando(ProgramaIFC& programa, benchmark::State& state) {
  if (programa.Arranca() && programa.EsperaEscuchando()) return true;
  state.SkipWithError("Habitalis_IFC did not listen");
  return false;
}

void BM_ArranqueHastaEscuchar(benchmark::State& state) {
  ProgramaIFC programa;
  if (!Prepara(programa, state)) return;
  for (auto _ : state) {
    QElapsedTimer reloj;
    reloj.start();
    if (!programa.Arranca()) {
      state.SkipWithError("cannot start Habitalis_IFC");
      return;
    }
    while (!Acepta(programa.Puerto())) {
      if (reloj.elapsed() > 20000) {
        state.SkipWithError("Habitalis_IFC did not listen");
        return;
      }
      ::usleep(500);
    }
    state.SetIterationTime(static_cast<double>(reloj.nsecsElapsed()) / 1e9);
    programa.Mata();
  }
}
BENCHMARK(BM_ArranqueHastaEscuchar)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_MemoriaEnReposo(benchmark::State& state) {
  ProgramaIFC programa;
  if (!Prepara(programa, state)) return;
  for (auto _ : state) {
    if (!ArrancaEscuchando(programa, state)) return;
    EsperaConEventos(3000);
    state.counters["rss_kB"] = static_cast<double>(MemoriaResidenteKB(programa.Pid()));
    state.counters["cpu_idle_ms_3s"] = static_cast<double>(TiempoCPUms(programa.Pid()));
    programa.Mata();
  }
}
BENCHMARK(BM_MemoriaEnReposo)->Iterations(1)->Unit(benchmark::kMillisecond);

// 100 KD on each of 10 connections, all sent at once; the link answers one record per
// connection per 200 ms tick, so the last answers leave about 20 s later. The lag of the
// k-th answer of a connection is its arrival minus (the first answer's arrival + k ticks).
void BM_KD1000En10Conexiones(benchmark::State& state) {
  constexpr int kConexiones = 10;
  constexpr int kPorConexion = 100;
  constexpr int kTic = 200;
  ProgramaIFC programa;
  if (!Prepara(programa, state)) return;
  for (auto _ : state) {
    if (!ArrancaEscuchando(programa, state)) return;
    std::vector<std::unique_ptr<ClientePMS>> pms;
    for (int i = 0; i < kConexiones; ++i) {
      pms.push_back(std::make_unique<ClientePMS>());
      pms.back()->Conecta(programa.Puerto());
      pms.back()->Envia(QStringLiteral("LA|"));
    }
    // Each connection answers its LA once accepted: then all are being served.
    for (auto& c : pms) c->EsperaRegistros(1, 10000);
    const qint64 cpuAntes = TiempoCPUms(programa.Pid());
    QElapsedTimer reloj;
    reloj.start();
    std::vector<qint64> enviado;
    for (int i = 0; i < kConexiones; ++i) {
      QByteArray lote;
      for (int k = 0; k < kPorConexion; ++k) lote += "\x02KD|KC" + QByteArray::number(k) + "|G#" + QByteArray::number(i) + "|\x03";
      enviado.push_back(pms[static_cast<size_t>(i)]->Transcurrido());
      pms[static_cast<size_t>(i)]->EnviaBytes(lote);
    }
    bool completo = true;
    for (auto& c : pms) completo &= c->EsperaRegistros(1 + kPorConexion, 60000);
    const double segundos = static_cast<double>(reloj.elapsed()) / 1000.0;
    const qint64 cpu = TiempoCPUms(programa.Pid()) - cpuAntes;
    if (!completo) {
      state.SkipWithError("not every KD was answered");
      return;
    }
    double sumaRetraso = 0;
    qint64 maxRetraso = 0;
    qint64 maxPrimera = 0;
    for (int i = 0; i < kConexiones; ++i) {
      const auto& r = pms[static_cast<size_t>(i)]->Recibidos();
      const qint64 primera = r[1].milisegundos;
      maxPrimera = std::max(maxPrimera, primera - enviado[static_cast<size_t>(i)]);
      for (int k = 0; k < kPorConexion; ++k) {
        const qint64 retraso = r[static_cast<size_t>(k + 1)].milisegundos - (primera + qint64(k) * kTic);
        sumaRetraso += static_cast<double>(retraso);
        maxRetraso = std::max(maxRetraso, retraso);
      }
    }
    state.counters["cpu_ms"] = static_cast<double>(cpu);
    state.counters["wall_s"] = segundos;
    state.counters["first_answer_ms_max"] = static_cast<double>(maxPrimera);
    state.counters["lag_ms_mean"] = sumaRetraso / (kConexiones * kPorConexion);
    state.counters["lag_ms_max"] = static_cast<double>(maxRetraso);
    programa.Mata();
  }
}
BENCHMARK(BM_KD1000En10Conexiones)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

HAB_BENCHMARK_MAIN()
