#pragma once

#include <benchmark/benchmark.h>

// Registers a benchmark that is judged by the median of its wall-clock times.
#define MFNR_TIMED(function, unit) \
  BENCHMARK(function)->UseRealTime()->Unit(benchmark::unit)->MinTime(0.25)->Repetitions(9)
