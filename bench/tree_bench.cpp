// The item tree and the log sink: one log line with and without a core
// library, and a tree of 10,000 items built, cloned, archived and freed.
#include <benchmark/benchmark.h>

#include "base/log_sink.h"
#include "bench/support/sink_switch.h"
#include "framework/archive.h"
#include "framework/file.h"
#include "infotree/info_item.h"

namespace {

// With neither module present, each call still pays for both lookups, since the sink keeps no
// handle between lines.
void BM_LogDebugNoSink(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LogDebug("QELVCPU:  EXEC 0x00000002 - MAX 0x00000002"));
}
BENCHMARK(BM_LogDebugNoSink);

void BM_LogDebugWithSink(benchmark::State& state) {
  // Must exist before the first line and outlive the loop; its destructor removes the link again.
  SinkBeside sink;
  if (!sink.ok()) {
    state.SkipWithError("cannot place the core library");
    return;
  }
  // The library's counter is not reset here, so only the difference belongs to this run.
  long before = sink.lines();
  for (auto _ : state) LogDebug("QELVCPU:  EXEC 0x00000002 - MAX 0x00000002");
  // Equals the iteration count when each line reached the library.
  state.counters["lines"] = static_cast<double>(sink.lines() - before);
}
BENCHMARK(BM_LogDebugWithSink);

// 10,000 items: 100 groups of 99 leaves below one root.
CInfoItem* BuildTree() {
  auto* root = new CInfoItem();
  root->SetName("CPU");
  for (int g = 0; g < 100; ++g) {
    CString name;
    name.Format("CPUID Function 0x%08X", g);
    CInfoItem* group = root->AddChild(name, CString());
    for (int i = 0; i < 98; ++i) {
      CString value;
      // Gives each leaf its own value: group 2, leaf 5 is 2005, written 0x000007D5.
      value.Format("0x%08X", g * 1000 + i);
      group->AddChild(CString("EAX"), value);
    }
  }
  return root;
}

void BM_TreeBuildAndFree(benchmark::State& state) {
  for (auto _ : state) delete BuildTree();
  // One root, 100 groups and 100 * 98 leaves make 9901 items per iteration.
  state.SetItemsProcessed(state.iterations() * 9901);
}
BENCHMARK(BM_TreeBuildAndFree)->Unit(benchmark::kMillisecond);

void BM_TreeClone(benchmark::State& state) {
  CInfoItem* tree = BuildTree();
  // The copy is freed inside the loop, so the time covers cloning and deleting.
  for (auto _ : state) delete tree->Clone();
  delete tree;
  state.SetItemsProcessed(state.iterations() * 9901);
}
BENCHMARK(BM_TreeClone)->Unit(benchmark::kMillisecond);

void BM_TreeArchive(benchmark::State& state) {
  CInfoItem* tree = BuildTree();
  size_t bytes = 0;
  for (auto _ : state) {
    // A new file each time keeps the size from adding up across iterations.
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    tree->Serialize(ar);
    bytes = file.Data().size();
  }
  delete tree;
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_TreeArchive)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
