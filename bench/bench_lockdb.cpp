// One full settings load, as every card operation runs it before it starts (the program's
// initialisation): the settings file read, the lock database opened (a fresh database
// object), the cfg row read into the site settings, the translations database and its
// tables opened, the encoder start-up step, the key set and card layout, the area counts.
// Once on the SQLite demo site and once on the same site in a MariaDB database (skipped
// without HAB_MYSQL_HOST/PORT/USER/PASSWORD).
//
//   build/bench/bench_lockdb

#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Idiomas.h"
#include "lockdb/SitioDemo.h"
#include "platform/CarpetaPrograma.h"
#include "pmslink/InicializaAplicacion.h"
#include "shared/FechaHora.h"
#include "shared/RtError.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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
  CierraBD();
  CierraTablasIdiomas();
  CierraBDIdiomas();
  ReiniciaAjustes();
  ReiniciaAjustesFecha();
  FijaCarpetaPrograma(QString());
}

void BM_CargaAjustesSQLite(benchmark::State& state) { Mide(state, BaseDemoMySQL()); }
BENCHMARK(BM_CargaAjustesSQLite)->Unit(benchmark::kMillisecond);

void BM_CargaAjustesMariaDB(benchmark::State& state) {
  const QString host = qEnvironmentVariable("HAB_MYSQL_HOST");
  if (host.isEmpty()) {
    state.SkipWithError("no MariaDB server (HAB_MYSQL_HOST unset)");
    return;
  }
  BaseDemoMySQL mysql{host, qEnvironmentVariable("HAB_MYSQL_PORT"), qEnvironmentVariable("HAB_MYSQL_USER"),
                      qEnvironmentVariable("HAB_MYSQL_PASSWORD"),
                      QStringLiteral("hab_bench_%1").arg(QCoreApplication::applicationPid())};
  Mide(state, mysql);
  {
    QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("limpieza"));
    bd.setHostName(mysql.servidor);
    bd.setPort(mysql.puerto.toInt());
    bd.setUserName(mysql.usuario);
    bd.setPassword(mysql.password);
    if (bd.open()) QSqlQuery(bd).exec(QStringLiteral("DROP DATABASE IF EXISTS `") + mysql.base + u'`');
    bd.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("limpieza"));
}
BENCHMARK(BM_CargaAjustesMariaDB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication aplicacion(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
