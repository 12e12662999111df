// Building one guest card image on the demo site (SQLite lock database): the whole build
// as a card operation does it (its RF serial is one locked read-and-write of the settings
// row, measured apart), and the composition of the 31-byte guest record alone.
//
//   build/bench/bench_cardimage

#include "bench/PrincipalBench.h"
#include "bench/SitioDemoBench.h"
#include "issuing/CadenaTarjeta.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/ContadorRF.h"
#include "issuing/OperacionTarjeta.h"
#include "issuing/TarjetaHuesped.h"

namespace {

// The demo site opened as the start-up leaves it, and a guest card of room 0101 in the
// card-field array.
struct Demo : SitioDemoBench {
  Demo() {
    ReiniciaOperacionTarjeta();
    const std::pair<int, const char*> campos[] = {
        {0, "1234"},  {1, "0101"},  {2, "07/05/2024"}, {4, "14:35"},         {5, "09/05/2024"}, {6, "1"},
        {7, "12:00"}, {8, "01"},    {9, "00C09CC0"},   {12, "00000003 000"}, {15, "1"},         {17, "0"},
        {18, "C"},    {19, "0101"}, {20, "N"}};
    for (const auto& [slot, valor] : campos) CamposTarjeta[slot] = QString::fromLatin1(valor);
  }
};

void BM_ImagenHuesped(benchmark::State& state) {
  Demo demo;
  for (auto _ : state) {
    Genera_CadenaTarjeta();
    benchmark::DoNotOptimize(Buffers().CadenaTarjeta);
  }
}
BENCHMARK(BM_ImagenHuesped)->Unit(benchmark::kMicrosecond);

// The share of the build that is the serial: one locked read-and-write of the cfg row.
void BM_ContadorRF(benchmark::State& state) {
  Demo demo;
  for (auto _ : state) benchmark::DoNotOptimize(IncrementaContadorRF());
}
BENCHMARK(BM_ContadorRF)->Unit(benchmark::kMicrosecond);

void BM_RegistroHuesped(benchmark::State& state) {
  Demo demo;
  for (auto _ : state) benchmark::DoNotOptimize(RegistroHuesped(QStringLiteral("0000012A"), false, 4));
}
BENCHMARK(BM_RegistroHuesped)->Unit(benchmark::kMicrosecond);

}  // namespace

HAB_BENCHMARK_MAIN()
