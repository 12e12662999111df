#pragma once

#include <QCoreApplication>

#include <benchmark/benchmark.h>

// The entry of a benchmark program: an application object (the database and socket
// classes need one), then Google Benchmark's own run.
#define HAB_BENCHMARK_MAIN()                          \
  int main(int argc, char** argv) {                   \
    QCoreApplication aplicacion(argc, argv);          \
    benchmark::Initialize(&argc, argv);               \
    benchmark::RunSpecifiedBenchmarks();              \
    benchmark::Shutdown();                            \
    return 0;                                         \
  }
