// GetCPUClock on this machine's processor: how long one call takes, and
// how close it comes to the time-stamp counter's rate measured
// independently against CLOCK_MONOTONIC_RAW over half a second.
#include <benchmark/benchmark.h>
#include <time.h>
#include <x86intrin.h>

#include <cstdint>
#include <cstdlib>

#include "ident/clock.h"

namespace {

uint64_t Nanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// Time-stamp ticks per microsecond over 500 ms of busy waiting.
double ReferenceMhz() {
  static const double mhz = [] {
    const uint64_t t0 = Nanoseconds();
    const uint64_t c0 = __rdtsc();
    uint64_t t1;
    do {
      t1 = Nanoseconds();
    } while (t1 - t0 < 500000000u);
    const uint64_t c1 = __rdtsc();
    return static_cast<double>(c1 - c0) * 1000.0 / static_cast<double>(t1 - t0);
  }();
  return mhz;
}

// Runs measure and reports its last result beside the reference.
template <typename Measure>
void MeasureAgainstReference(benchmark::State& state, Measure measure) {
  const double reference = ReferenceMhz();
  double mhz = 0;
  for (auto _ : state) {
    mhz = static_cast<double>(measure());
    benchmark::DoNotOptimize(mhz);
  }
  state.counters["clock_mhz"] = mhz;
  state.counters["reference_mhz"] = reference;
  state.counters["off_by_mhz"] = mhz - reference;
}

void BM_GetCPUClock(benchmark::State& state) { MeasureAgainstReference(state, GetCPUClock); }
BENCHMARK(BM_GetCPUClock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(25);

// One time-stamp measurement before rounding.
void BM_MeasureClockTSC(benchmark::State& state) { MeasureAgainstReference(state, MeasureClockTSC); }
BENCHMARK(BM_MeasureClockTSC)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(25);

}  // namespace

int main(int argc, char** argv) {
  // The real processor, whatever the environment names.
  unsetenv("QELV_CPUID_DUMP");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
