// GetCPUInfo end to end on this machine's processor without host
// services: wall time and log lines per request, and the time of the
// report without its clock measurement.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "bench/support/sink_switch.h"
#include "ident/clock.h"
#include "infotree/info_item.h"
#include "module/exports.h"

namespace {

long ResidentKb() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_GetCPUInfo(benchmark::State& state) {
  SinkBeside sink;
  SetCTEntryPoint(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  StartDLL();
  long before = sink.lines();
  for (auto _ : state) benchmark::DoNotOptimize(GetCPUInfo());
  state.counters["log_lines"] =
      benchmark::Counter(static_cast<double>(sink.lines() - before), benchmark::Counter::kAvgIterations);
  StopDLL();
}
BENCHMARK(BM_GetCPUInfo)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The clock alone, to tell what the rest of the report costs.
void BM_GetCPUClock(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GetCPUClock());
}
BENCHMARK(BM_GetCPUClock)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Resident memory across 1,000 requests.
void BM_ThousandRequests(benchmark::State& state) {
  StartDLL();
  for (auto _ : state) {
    GetCPUInfo();  // warm up the allocator
    long start = ResidentKb();
    for (int i = 0; i < 1000; ++i) GetCPUInfo();
    state.counters["rss_start_kb"] = static_cast<double>(start);
    state.counters["rss_end_kb"] = static_cast<double>(ResidentKb());
  }
  StopDLL();
}
BENCHMARK(BM_ThousandRequests)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
