// One whole guest-card round on the demo site (SQLite lock database, encoder type 16, the
// in-memory card image): a KR record in, its KA answer out, through the API class, the
// application initialisation of the card operation, the card image, the per-card write,
// the stored sequence, the check-in rows and the operation-log rows. The link's own fixed
// waits (timer ticks, pauses after sends) are not part of it: the record goes straight to
// the request handler.
//
//   build/bench/bench_guestcard

#include "bench/PrincipalBench.h"
#include "bench/SitioDemoBench.h"
#include "pmslink/PeticionesPMS.h"
#include "shared/EstadoPrograma.h"

namespace {

// Each round's card operation runs the application initialisation on the demo site again,
// as in the program.
void BM_RondaKRaKA(benchmark::State& state) {
  SitioDemoBench demo;
  // A new card for room 101 each round: the stay of the round before is replaced.
  const QString kr = QStringLiteral("KR|RN101|GA240510|TI1400|GD240512|DT1200|KTN|K#1|KC1|WSdesk1|");
  for (auto _ : state) {
    const QString ka = Fidelio_TarjetaUsuario(kr);
    if (!ka.contains(QLatin1String("ASOK"))) {
      state.SkipWithError(("the round failed: " + ka + " / " + Estado().ErrorUltimoTexto).toStdString().c_str());
      break;
    }
    benchmark::DoNotOptimize(ka);
  }
}
BENCHMARK(BM_RondaKRaKA)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

HAB_BENCHMARK_MAIN()
