#include "platform/processor.h"

#include <atomic>
#include <cstdlib>

#include "platform/cpuid_dump.h"

namespace qelv {
namespace {

std::atomic<Processor*> g_installed{nullptr};

struct Default {
  std::unique_ptr<Processor> processor;
  std::string problem;  // why the named dump was not used
};

// The processor used when no test installed one: the dump named by
// QELV_CPUID_DUMP when it reads, else this machine's. Made once and kept
// for the life of the code that uses it.
const Default& TheDefault() {
  static const Default made = [] {
    Default d;
    const char* path = std::getenv("QELV_CPUID_DUMP");
    if (path && *path) {
      CpuidTable table;
      if (ParseCpuidDumpFile(path, &table, &d.problem)) {
        d.processor = MakeSimulatedProcessor(std::move(table));
        return d;
      }
    }
    d.processor = MakeRealProcessor();
    return d;
  }();
  return made;
}

}  // namespace

uint32_t TimingLoopCyclesPerIteration(unsigned family) {
  static const uint32_t kCycles[] = {115, 115, 115, 115, 47, 43, 38, 38, 38, 38, 38, 38};
  constexpr unsigned kEntries = sizeof kCycles / sizeof kCycles[0];
  return family < kEntries ? kCycles[family] : kCycles[kEntries - 1];
}

Processor& ActiveProcessor() {
  Processor* p = g_installed.load();
  return p ? *p : *TheDefault().processor;
}

const std::string& CpuidDumpProblem() { return TheDefault().problem; }

ScopedProcessor::ScopedProcessor(std::unique_ptr<Processor> p) : current_(std::move(p)) {
  previous_ = g_installed.exchange(current_.get());
}

ScopedProcessor::~ScopedProcessor() { g_installed.store(previous_); }

}  // namespace qelv
