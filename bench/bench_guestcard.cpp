// One whole guest-card round (encoder type 16, the in-memory card image): a KR record in,
// its KA answer out, through the API class, the application initialisation of the card
// operation, the card image, the per-card write, the stored sequence, the check-in rows
// and the operation-log rows. The link's own fixed waits (timer ticks, pauses after sends)
// are not part of it: the record goes straight to the request handler.
//
// On the demo site and on the large site (the demo hotel after years of use: its stay,
// reservation and log tables hold a million rows each; see SitioGrandeBench.h), each on
// the SQLite file and on a MariaDB database. The MariaDB rounds need a server
// (HAB_MYSQL_HOST/PORT/USER/PASSWORD; `eval "$(scripts/mariadb-test-server start DIR)"`
// starts one) and are skipped without it.
//
//   build/bench/bench_guestcard [--benchmark_filter=SQLite]

#include "bench/PrincipalBench.h"
#include "bench/SitioGrandeBench.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/SitioDemo.h"
#include "pmslink/api/InicializaAplicacion.h"
#include "pmslink/PeticionesPMS.h"
#include "shared/EstadoPrograma.h"
#include "shared/RtError.h"
#include "tests/support/SitioBD.h"

#include <QFile>

#include <memory>
#include <string>
#include <vector>

namespace {

enum class Tamano { Demo, Grande };

// The site of one benchmark: a temporary program folder whose settings name the lock
// database of the engine and size asked for.
struct SitioRonda {
  SitioPrueba sitio;
  std::unique_ptr<BaseMariaDBPrueba> mariadb;

  SitioRonda(MotorBD motor, Tamano tamano) {
    const QString carpeta = sitio.Carpeta();
    if (motor == MotorBD::SQLite) {
      CreaSitioDemo(carpeta);
      if (tamano == Tamano::Grande) {
        const QString hotel = carpeta + QStringLiteral("/hotel.mdb");
        QFile::remove(hotel);
        if (!QFile::copy(SitioGrande::FicheroSQLite(), hotel)) throw std::runtime_error("cannot copy the large site");
        QFile::setPermissions(hotel, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      }
    } else {
      const ServidorMariaDB s = *ServidorMariaDBPrueba();
      if (tamano == Tamano::Demo) {
        mariadb = std::make_unique<BaseMariaDBPrueba>();
        CreaSitioDemo(carpeta, BaseDemoMySQL{s.host, s.puerto, s.usuario, s.password, mariadb->Nombre()});
      } else {
        // The large database is kept on the server: the rounds add their own rows to it
        // (a stay of room 101 replaced each round, two log rows), which is negligible
        // beside its million.
        CreaSitioDemo(carpeta);
        SitioGrande::ApuntaAMariaDB(carpeta, s, SitioGrande::BaseMariaDB(s));
      }
    }
    InicializaAplicacion();
    if (Ajustes().EstadoInicio != 0) throw std::runtime_error("the site did not initialise");
  }
  ~SitioRonda() { CierraSitio(); }
};

// Each round's card operation runs the application initialisation on the site again, as
// in the program.
void RondaKRaKA(benchmark::State& state, MotorBD motor, Tamano tamano) {
  if (motor == MotorBD::MariaDB && !ServidorMariaDBPrueba()) {
    state.SkipWithError("no MariaDB server (HAB_MYSQL_HOST unset)");
    return;
  }
  std::unique_ptr<SitioRonda> sitio;
  try {
    sitio = std::make_unique<SitioRonda>(motor, tamano);
  } catch (const RtError& e) {
    state.SkipWithError(e.Descripcion.toStdString().c_str());
    return;
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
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

void Registra() {
  for (const auto& [motor, nombreMotor] :
       {std::pair{MotorBD::SQLite, "SQLite"}, std::pair{MotorBD::MariaDB, "MariaDB"}}) {
    for (const auto& [tamano, nombreTamano] : {std::pair{Tamano::Demo, "demo"}, std::pair{Tamano::Grande, "large"}}) {
      const std::string nombre = std::string("BM_RondaKRaKA/") + nombreMotor + '/' + nombreTamano;
      benchmark::RegisterBenchmark(nombre.c_str(), RondaKRaKA, motor, tamano)->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication aplicacion(argc, argv);
  Registra();
  // Two seconds a benchmark unless the command line asks otherwise.
  std::vector<char*> argumentos(argv, argv + argc);
  std::string tiempo = "--benchmark_min_time=2";
  bool tiempoDado = false;
  for (int i = 1; i < argc; ++i) tiempoDado = tiempoDado || std::string(argv[i]).rfind("--benchmark_min_time", 0) == 0;
  if (!tiempoDado) argumentos.push_back(tiempo.data());
  int n = static_cast<int>(argumentos.size());
  benchmark::Initialize(&n, argumentos.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
