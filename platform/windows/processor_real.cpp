// This machine's processor on Windows: the same instructions as on Linux,
// the processor count and nominal clock from the system.
#include <windows.h>

#include <map>
#include <mutex>

#include "platform/processor.h"
#include "platform/processor_x86.h"

namespace qelv {
namespace {

// Answers kept per processor, as on Linux: CPUID is slow where a hypervisor
// answers it, and a report asks for the same leaves many times. An answer is
// kept only when the thread ran on the same processor before and after it.
class CpuidAnswers {
 public:
  CpuidRegs Get(uint32_t leaf, uint32_t sub_leaf) {
    const DWORD cpu = GetCurrentProcessorNumber();
    const Key key{cpu, leaf, sub_leaf};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = answers_.find(key);
      if (found != answers_.end()) return found->second;
    }
    const CpuidRegs r = ExecuteCpuid(leaf, sub_leaf);
    if (GetCurrentProcessorNumber() == cpu) {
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
    DWORD cpu;
    uint32_t leaf, sub_leaf;
    bool operator<(const Key& o) const {
      if (cpu != o.cpu) return cpu < o.cpu;
      return leaf != o.leaf ? leaf < o.leaf : sub_leaf < o.sub_leaf;
    }
  };
  std::mutex mutex_;
  std::map<Key, CpuidRegs> answers_;
};

// The clock Windows keeps for the first processor ("~MHz"); 0 when absent.
unsigned RegistryClockMhz() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS) {
    return 0;
  }
  DWORD type = 0, value = 0, size = sizeof value;
  const LONG status = RegQueryValueExA(key, "~MHz", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? value : 0;
}

class RealProcessor : public Processor {
 public:
  int ProbeFlags() override { return ProbeFlagRegister(); }
  CpuidRegs Cpuid(uint32_t leaf) override { return answers_.Get(leaf, 0); }
  CpuidRegs CpuidSubLeaf(uint32_t leaf, uint32_t sub_leaf) override { return answers_.Get(leaf, sub_leaf); }
  uint64_t ReadTimeStampCounter() override { return ReadTsc(); }
  void RunTimingLoop() override { RunRealTimingLoop(); }

  unsigned LogicalProcessorCount() override {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
  }

  unsigned NominalClockMhz() override {
    std::call_once(clock_once_, [this] { clock_mhz_ = RegistryClockMhz(); });
    return clock_mhz_;
  }

 private:
  CpuidAnswers answers_;
  std::once_flag clock_once_;
  unsigned clock_mhz_ = 0;
};

}  // namespace

std::unique_ptr<Processor> MakeRealProcessor() { return std::make_unique<RealProcessor>(); }

}  // namespace qelv
