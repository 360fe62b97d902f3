// The emulated registry at scale: a .reg file of N values in one key and
// one of N keys with one value each, applied through the registry's own
// path; and enumeration by index of N subkeys and N values. Loading either
// shape, and enumerating, should grow with N, not N squared.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "platform/registry.h"
#include "platform/win_registry.h"

namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00\n\n";

std::string ValuesInOneKey(int n) {
  std::string text = kHeader;
  text += "[HKEY_CURRENT_USER\\Software\\Bench]\n";
  for (int i = 0; i < n; ++i) text += "\"Value" + std::to_string(i) + "\"=\"data\"\n";
  return text;
}

std::string KeysOfOneValue(int n) {
  std::string text = kHeader;
  for (int i = 0; i < n; ++i) {
    text += "[HKEY_CURRENT_USER\\Software\\Bench\\Key" + std::to_string(i) + "]\n\"Value\"=\"data\"\n";
  }
  return text;
}

// An empty registry with only the built-in keys, filled before the clock runs.
void FreshRegistry() {
  unsetenv("QELV_REGISTRY");
  unsetenv("QELV_REGISTRY_SAVE");
  qelv::registry::ResetForTest();
  benchmark::DoNotOptimize(qelv::registry::KeyExists(qelv::RegRoot::kCurrentUser, "Software"));
}

void Load(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    state.PauseTiming();
    FreshRegistry();
    state.ResumeTiming();
    std::string error;
    if (!qelv::registry::ApplyRegText(text, "bench.reg", &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  FreshRegistry();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadValuesInOneKey(benchmark::State& state) { Load(state, ValuesInOneKey(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_LoadValuesInOneKey)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_LoadKeysOfOneValue(benchmark::State& state) { Load(state, KeysOfOneValue(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_LoadKeysOfOneValue)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// A fresh registry holding text, and its bench key; null when it did not load.
HKEY LoadedBenchKey(benchmark::State& state, const std::string& text) {
  FreshRegistry();
  std::string error;
  if (!qelv::registry::ApplyRegText(text, "bench.reg", &error)) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  HKEY key = nullptr;
  RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Bench", 0, KEY_READ, &key);
  return key;
}

void BM_EnumerateSubkeys(benchmark::State& state) {
  HKEY key = LoadedBenchKey(state, KeysOfOneValue(static_cast<int>(state.range(0))));
  if (key == nullptr) return;
  for (auto _ : state) {
    for (DWORD i = 0;; ++i) {
      char name[32];
      DWORD size = sizeof name;
      if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    }
  }
  RegCloseKey(key);
  FreshRegistry();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EnumerateSubkeys)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_EnumerateValues(benchmark::State& state) {
  HKEY key = LoadedBenchKey(state, ValuesInOneKey(static_cast<int>(state.range(0))));
  if (key == nullptr) return;
  for (auto _ : state) {
    for (DWORD i = 0;; ++i) {
      char name[32];
      BYTE data[32];
      DWORD name_size = sizeof name, data_size = sizeof data;
      if (RegEnumValueA(key, i, name, &name_size, nullptr, nullptr, data, &data_size) != ERROR_SUCCESS) break;
    }
  }
  RegCloseKey(key);
  FreshRegistry();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EnumerateValues)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
