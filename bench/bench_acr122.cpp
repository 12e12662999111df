// One guest card written through PC/SC: the demo site set to the ACR122 (type 17), a KR
// record in, its KA out, the card written onto the virtual card behind pcscd's vpcd
// reader. Argument 0: a fresh transport-keyed card each round, so every round re-keys its
// sectors; argument 1: the card the round before made, issued again (keyed for the site).
// The demo site's lock sector is 1. Reports per card: the APDUs sent, the time inside the
// PC/SC calls (pcscd, vpcd and the card model: the stand-in for the reader) and the
// program's own time beside it.
//
//   pcscd must run with the vpcd reader (scripts/pcscd-test-server start DIR)
//   build/bench/bench_acr122

#include "bench/PrincipalBench.h"
#include "bench/SitioDemoBench.h"
#include "encoders/ACR122.h"
#include "encoders/Grabador_ACR122.h"
#include "pmslink/PeticionesPMS.h"
#include "shared/EstadoPrograma.h"
#include "tests/support/LectorVirtualPCSC.h"

#include <chrono>

namespace {

using Reloj = std::chrono::steady_clock;

// pcsc-lite, with the time spent inside its calls summed.
class PCSCCronometrado final : public InterfazPCSC {
 public:
  double segundos = 0;
  template <typename F>
  LONG Mide(F&& f) {
    const auto t = Reloj::now();
    const LONG r = f();
    segundos += std::chrono::duration<double>(Reloj::now() - t).count();
    return r;
  }
  LONG EstablishContext(DWORD a, SCARDCONTEXT* c) override {
    return Mide([&] { return InterfazPCSC::EstablishContext(a, c); });
  }
  LONG ListReaders(SCARDCONTEXT c, char* l, DWORD* n) override {
    return Mide([&] { return InterfazPCSC::ListReaders(c, l, n); });
  }
  LONG Connect(SCARDCONTEXT c, const char* l, DWORD m, DWORD p, SCARDHANDLE* t, DWORD* pr) override {
    return Mide([&] { return InterfazPCSC::Connect(c, l, m, p, t, pr); });
  }
  LONG Status(SCARDHANDLE t, BYTE* a, DWORD* n) override { return Mide([&] { return InterfazPCSC::Status(t, a, n); }); }
  LONG Transmit(SCARDHANDLE t, const SCARD_IO_REQUEST* e, const BYTE* d, DWORD n, BYTE* r, DWORD* rn) override {
    return Mide([&] { return InterfazPCSC::Transmit(t, e, d, n, r, rn); });
  }
  LONG Disconnect(SCARDHANDLE t, DWORD d) override { return Mide([&] { return InterfazPCSC::Disconnect(t, d); }); }
  LONG ReleaseContext(SCARDCONTEXT c) override { return Mide([&] { return InterfazPCSC::ReleaseContext(c); }); }
};

void BM_TarjetaHuespedACR122(benchmark::State& state) {
  if (const std::string motivo = LectorVirtualPCSC::MotivoNoDisponible(); !motivo.empty()) {
    state.SkipWithError(motivo.c_str());
    return;
  }
  PCSCCronometrado pcsc;
  ReiniciaACR122();
  ACR122U_FijaPCSC(&pcsc);
  LectorVirtualPCSC lector;
  if (!lector.Inserta()) {
    state.SkipWithError("the virtual card did not reach pcscd");
    return;
  }
  {
    SitioPrueba sitio;
    CreaSitioDemo(sitio.Carpeta(), BaseDemoMySQL(), 17);
    InicializaAplicacion();
    const QString kr = QStringLiteral("KR|RN101|GA240510|TI1400|GD240512|DT1200|KTN|K#1|KC1|WSdesk1|");
    double total = 0, enPCSC = 0;
    size_t apdus = 0;
    const bool deNuevo = state.range(0) == 1;
    // The card issued again has been made once before the rounds.
    // (A skipped benchmark runs no round.)
    if (deNuevo && !Fidelio_TarjetaUsuario(kr).contains(QLatin1String("ASOK")))
      state.SkipWithError("the first card failed");
    for (auto _ : state) {
      state.PauseTiming();
      if (!deNuevo) lector.Lector().ConTarjeta([](TarjetaMifare& t) { t.FijaTipo(TipoTarjetaVirtual::Mifare1K); });
      lector.Lector().BorraRegistro();
      pcsc.segundos = 0;
      state.ResumeTiming();
      const auto t = Reloj::now();
      const QString ka = Fidelio_TarjetaUsuario(kr);
      total += std::chrono::duration<double>(Reloj::now() - t).count();
      if (!ka.contains(QLatin1String("ASOK"))) {
        state.SkipWithError(("the round failed: " + ka + " / " + Estado().ErrorUltimoTexto).toStdString().c_str());
        break;
      }
      enPCSC += pcsc.segundos;
      apdus += lector.Lector().Registro().size();
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0) {
      const double apdusTarjeta = static_cast<double>(apdus) / n;
      const double programa = (total - enPCSC) / n;
      state.counters["APDUs_per_card"] = apdusTarjeta;
      state.counters["wall_ms"] = total / n * 1e3;
      state.counters["pcsc_ms"] = enPCSC / n * 1e3;
      state.counters["program_ms"] = programa * 1e3;
      // The program's share of a real reader's card time, at 10 and 40 ms an APDU.
      state.counters["share_at_10ms_pct"] = 100 * programa / (programa + apdusTarjeta * 0.010);
      state.counters["share_at_40ms_pct"] = 100 * programa / (programa + apdusTarjeta * 0.040);
    }
    CierraSitio();
  }
  ReiniciaACR122();
  ACR122U_FijaPCSC(nullptr);
}
BENCHMARK(BM_TarjetaHuespedACR122)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

HAB_BENCHMARK_MAIN()
