// One full settings load, as every card operation runs it before it starts (the program's
// initialisation): the settings file read, the lock database opened (the open one kept
// while the settings name the same file or server), the cfg row read into the site
// settings, the translations database and its tables opened, the encoder start-up step,
// the key set and card layout, the area counts.
// Once on the SQLite demo site and once on the same site in a MariaDB database (skipped
// without HAB_MYSQL_HOST/PORT/USER/PASSWORD).
//
//   build/bench/bench_lockdb

#include "bench/PrincipalBench.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/SitioDemo.h"
#include "pmslink/api/InicializaAplicacion.h"
#include "shared/CarpetaPrograma.h"
#include "shared/RtError.h"
#include "tests/support/MariaDBPrueba.h"
#include "tests/support/SitioBD.h"

#include <QTemporaryDir>

namespace {

// The load itself is the program's initialisation, run as each card operation runs it.
bool CargaAjustes() {
  InicializaAplicacion();
  return Ajustes().EstadoInicio == 0;
}

void Mide(benchmark::State& state, const BaseDemoMySQL& mysql) {
  QTemporaryDir dir;
  FijaCarpetaPrograma(dir.path());
  try {
    CreaSitioDemo(dir.path(), mysql);
    if (!CargaAjustes()) {
      state.SkipWithError("the lock database did not open");
      return;
    }
    for (auto _ : state) {
      if (!CargaAjustes()) state.SkipWithError("the lock database did not open");
    }
  } catch (const RtError& e) {
    state.SkipWithError(e.Descripcion.toStdString().c_str());
  }
  CierraSitio();
  FijaCarpetaPrograma(QString());
}

void BM_CargaAjustesSQLite(benchmark::State& state) { Mide(state, BaseDemoMySQL()); }
BENCHMARK(BM_CargaAjustesSQLite)->Unit(benchmark::kMillisecond);

void BM_CargaAjustesMariaDB(benchmark::State& state) {
  if (!ServidorMariaDBPrueba()) {
    state.SkipWithError("no MariaDB server (HAB_MYSQL_HOST unset)");
    return;
  }
  // A database of its own on the server, dropped afterwards.
  const BaseMariaDBPrueba base;
  const ServidorMariaDB& s = base.Servidor();
  Mide(state, BaseDemoMySQL{s.host, s.puerto, s.usuario, s.password, base.Nombre()});
}
BENCHMARK(BM_CargaAjustesMariaDB)->Unit(benchmark::kMillisecond);

}  // namespace

HAB_BENCHMARK_MAIN()
