// The interface program as a PMS sees it, measured on the real Habitalis_IFC running on a
// generated demo site: time from start to listening, resident memory when idle, CPU time
// spent on 1,000 KD records over 10 connections, how far the answers lag behind the
// link's own pacing (one record per connection every 200 ms), and what the traffic log
// costs, in the program and line by line in this process.
//
//   build/bench/bench_pmslink

#include "bench/PrincipalBench.h"
#include "platform/Espera.h"
#include "pmslink/records/MascaraTrafico.h"
#include "shared/CarpetaPrograma.h"
#include "shared/Log.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/ProgramaIFC.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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

// n connections to the program, each one's LA answered: all of them are being served.
std::vector<std::unique_ptr<ClientePMS>> ConexionesServidas(ProgramaIFC& programa, int n) {
  std::vector<std::unique_ptr<ClientePMS>> pms;
  for (int i = 0; i < n; ++i) {
    pms.push_back(std::make_unique<ClientePMS>());
    pms.back()->Conecta(programa.Puerto());
    pms.back()->Envia(QStringLiteral("LA|"));
  }
  for (auto& c : pms) c->EsperaRegistros(1, 10000);
  return pms;
}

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
    const std::vector<std::unique_ptr<ClientePMS>> pms = ConexionesServidas(programa, kConexiones);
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

// The traffic log at work (debug.txt in the site): 20 connections each send 25 key deletes
// of about 1,150 characters in one write, each record holding a track in a $2 field, a
// track-shaped value and plain fields; every arrival and every answer is masked and
// written as one log line. The figure is the program's CPU time from the first write to
// the last answer, and the size of the log it left. Run with HAB_BINARY_DIR naming another
// build to measure that build's program the same way.
void BM_RegistroTrafico(benchmark::State& state) {
  constexpr int kConexiones = 20;
  constexpr int kPorConexion = 25;
  ProgramaIFC programa;
  if (!Prepara(programa, state)) return;
  QFile marca(programa.Carpeta() + QStringLiteral("/debug.txt"));
  if (!marca.open(QIODevice::WriteOnly)) {
    state.SkipWithError("cannot write debug.txt");
    return;
  }
  marca.close();
  double cpuTotal = 0;
  double logTotal = 0;
  for (auto _ : state) {
    if (!ArrancaEscuchando(programa, state)) return;
    const std::vector<std::unique_ptr<ClientePMS>> pms = ConexionesServidas(programa, kConexiones);
    const qint64 cpuAntes = TiempoCPUms(programa.Pid());
    for (int i = 0; i < kConexiones; ++i) {
      QByteArray lote;
      for (int k = 0; k < kPorConexion; ++k) {
        lote += "\x02KD|KC" + QByteArray::number(k) + "|G#" + QByteArray::number(i) +
                "|$2;4912345678901234=2512101000000000?|RN0101|WSRECEPCION-PC" + QByteArray::number(i) +
                "|A0;5512345678901234=2709?|DT11:00|GA240315|GD240318|" + QByteArray(1000, 'x') + "|\x03";
      }
      pms[static_cast<size_t>(i)]->EnviaBytes(lote);
    }
    bool completo = true;
    for (auto& c : pms) completo &= c->EsperaRegistros(1 + kPorConexion, 60000);
    const qint64 cpu = TiempoCPUms(programa.Pid()) - cpuAntes;
    if (!completo) {
      state.SkipWithError("not every KD was answered");
      return;
    }
    programa.Mata();
    qint64 log = 0;
    for (const QFileInfo& f : QDir(programa.Carpeta()).entryInfoList({QStringLiteral("*_datos.log")}, QDir::Files)) {
      log += f.size();
      QFile::remove(f.filePath());
    }
    cpuTotal += static_cast<double>(cpu);
    logTotal += static_cast<double>(log) / 1024.0;
  }
  // Means over the runs: the CPU time is counted in ticks of 10 ms.
  state.counters["cpu_ms"] = benchmark::Counter(cpuTotal, benchmark::Counter::kAvgIterations);
  state.counters["log_kB"] = benchmark::Counter(logTotal, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RegistroTrafico)->Iterations(10)->Unit(benchmark::kSecond);

// The same work in this process, without the link around it: one arrival of the records
// above (29 kB) through the connection's mask and the traffic log, and one answer.
QString LlegadaConPistas() {
  QString llegada;
  for (int k = 0; k < 25; ++k) {
    llegada += QChar(2) + QStringLiteral("KD|KC%1|G#1|$2;4912345678901234=2512101000000000?|RN0101|WSRECEPCION-PC1|"
                                         "A0;5512345678901234=2709?|DT11:00|GA240315|GD240318|")
                              .arg(k) +
               QString(1000, u'x') + u'|' + QChar(3);
  }
  return llegada;
}

class CarpetaConRegistro {
 public:
  CarpetaConRegistro() {
    FijaCarpetaPrograma(dir_.path());
    QFile marca(dir_.filePath(QStringLiteral("debug.txt")));
    marca.open(QIODevice::WriteOnly);
  }
  ~CarpetaConRegistro() { FijaCarpetaPrograma(QString()); }

 private:
  QTemporaryDir dir_;
};

void BM_LineaTraficoLlegada(benchmark::State& state) {
  const CarpetaConRegistro carpeta;
  const QString llegada = LlegadaConPistas();
  for (auto _ : state) {
    MascaraTrafico mascara;
    GrabaLogDatos(QStringLiteral("sokRecibe_DataArrival"), QStringLiteral("SKRERE"), mascara.Anade(llegada),
                  QStringLiteral("0"));
  }
  state.SetBytesProcessed(state.iterations() * llegada.size());
}
BENCHMARK(BM_LineaTraficoLlegada)->Unit(benchmark::kMicrosecond);

void BM_LineaTraficoRespuesta(benchmark::State& state) {
  const CarpetaConRegistro carpeta;
  const QString respuesta = QChar(2) + QStringLiteral("KA|ASOK|CTSuccess|KC1|WSRECEPCION-PC1|G#1|DA240315|TI101010|") +
                            QChar(3);
  for (auto _ : state) {
    GrabaLogDatos(QStringLiteral("EnviaDatosSokRecibe"), QStringLiteral("SKREEN"), MascaraRegistroEnviado(respuesta),
                  QStringLiteral("0"));
  }
}
BENCHMARK(BM_LineaTraficoRespuesta)->Unit(benchmark::kMicrosecond);

}  // namespace

HAB_BENCHMARK_MAIN()
