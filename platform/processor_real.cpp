// This machine's processor, reached with a few lines of inline assembly;
// what only the system knows comes from processor_system.h.
#include <map>
#include <mutex>

#include "platform/processor.h"
#include "platform/processor_system.h"
#include "platform/processor_x86.h"

namespace qelv {
namespace {

// A processor's answer to a leaf does not change while the system runs,
// but CPUID is slow where a hypervisor answers it (microseconds each) and a
// report asks for the same leaves many times. So each processor's answers
// are kept, by the processor the thread ran on; an answer is kept only when
// the thread ran on the same processor before and after it.
class CpuidAnswers {
 public:
  CpuidRegs Get(uint32_t leaf, uint32_t sub_leaf) {
    const int cpu = CurrentProcessorNumber();
    const Key key{cpu, leaf, sub_leaf};
    if (cpu >= 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = answers_.find(key);
      if (found != answers_.end()) return found->second;
    }
    const CpuidRegs r = ExecuteCpuid(leaf, sub_leaf);
    if (cpu >= 0 && CurrentProcessorNumber() == cpu) {
      try {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.emplace(key, r);
      } catch (...) {
        // Not kept for want of memory: asked again next time.
      }
    }
    return r;
  }

 private:
  struct Key {
    int cpu;
    uint32_t leaf, sub_leaf;
    bool operator<(const Key& o) const {
      if (cpu != o.cpu) return cpu < o.cpu;
      return leaf != o.leaf ? leaf < o.leaf : sub_leaf < o.sub_leaf;
    }
  };
  std::mutex mutex_;
  std::map<Key, CpuidRegs> answers_;
};

class RealProcessor : public Processor {
 public:
  // What the flag register lets a program change is the processor's own
  // and does not change while it runs; a report asks it many times.
  int ProbeFlags() override {
    std::call_once(probe_once_, [this] { probe_ = ProbeFlagRegister(); });
    return probe_;
  }
  CpuidRegs Cpuid(uint32_t leaf) override { return answers_.Get(leaf, 0); }
  CpuidRegs CpuidSubLeaf(uint32_t leaf, uint32_t sub_leaf) override { return answers_.Get(leaf, sub_leaf); }
  uint64_t ReadTimeStampCounter() override { return ReadTsc(); }
  void RunTimingLoop() override { RunRealTimingLoop(); }

  // The processors online when first asked, as a Windows process keeps the
  // count it started with; the system reads a file for it each time
  // (microseconds), and a report asks it at every registry call.
  unsigned LogicalProcessorCount() override {
    std::call_once(count_once_, [this] { count_ = OnlineProcessorCount(); });
    return count_;
  }

  unsigned NominalClockMhz() override {
    std::call_once(clock_once_, [this] { clock_mhz_ = SystemNominalClockMhz(); });
    return clock_mhz_;
  }

 private:
  CpuidAnswers answers_;
  std::once_flag probe_once_;
  int probe_ = 0;
  std::once_flag count_once_;
  unsigned count_ = 1;
  std::once_flag clock_once_;
  unsigned clock_mhz_ = 0;
};

}  // namespace

std::unique_ptr<Processor> MakeRealProcessor() { return std::make_unique<RealProcessor>(); }

}  // namespace qelv
