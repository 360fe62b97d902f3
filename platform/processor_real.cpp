// This machine's processor, reached with a few lines of inline assembly.
#include <sched.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/nominal_clock.h"
#include "platform/processor.h"
#include "platform/processor_internal.h"

#if !defined(__x86_64__) && !defined(__i386__)
#error "the processor backend needs an x86 target"
#endif

namespace qelv {
namespace {

// The flag probe: toggle the alignment-check flag (bit 18), then the ID
// flag (bit 21); a flag that does not change ends the probe. The saved flags
// are written back after each step. One block, so no compiler code runs
// with a toggled flag.
int ProbeFlagRegister() {
  unsigned long result;
#if defined(__x86_64__)
  __asm__ __volatile__(
      "lea -128(%%rsp), %%rsp\n\t"  // step over the red zone before pushing
      "pushfq\n\t"
      "popq %%rcx\n\t"
      "movq %%rcx, %%rax\n\t"
      "xorq $0x40000, %%rax\n\t"
      "pushq %%rax\n\t"
      "popfq\n\t"
      "pushfq\n\t"
      "popq %%rax\n\t"
      "pushq %%rcx\n\t"
      "popfq\n\t"
      "movl $1, %%edx\n\t"
      "cmpq %%rcx, %%rax\n\t"
      "je 1f\n\t"
      "movq %%rcx, %%rax\n\t"
      "xorq $0x200000, %%rax\n\t"
      "pushq %%rax\n\t"
      "popfq\n\t"
      "pushfq\n\t"
      "popq %%rax\n\t"
      "pushq %%rcx\n\t"
      "popfq\n\t"
      "movl $2, %%edx\n\t"
      "cmpq %%rcx, %%rax\n\t"
      "je 1f\n\t"
      "movl $3, %%edx\n"
      "1:\n\t"
      "lea 128(%%rsp), %%rsp\n\t"
      : "=d"(result)
      :
      : "rax", "rcx", "cc", "memory");
#else
  __asm__ __volatile__(
      "pushfl\n\t"
      "popl %%ecx\n\t"
      "movl %%ecx, %%eax\n\t"
      "xorl $0x40000, %%eax\n\t"
      "pushl %%eax\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %%eax\n\t"
      "pushl %%ecx\n\t"
      "popfl\n\t"
      "movl $1, %%edx\n\t"
      "cmpl %%ecx, %%eax\n\t"
      "je 1f\n\t"
      "movl %%ecx, %%eax\n\t"
      "xorl $0x200000, %%eax\n\t"
      "pushl %%eax\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %%eax\n\t"
      "pushl %%ecx\n\t"
      "popfl\n\t"
      "movl $2, %%edx\n\t"
      "cmpl %%ecx, %%eax\n\t"
      "je 1f\n\t"
      "movl $3, %%edx\n"
      "1:\n\t"
      : "=d"(result)
      :
      : "eax", "ecx", "cc", "memory");
#endif
  return static_cast<int>(result);
}

CpuidRegs ExecuteCpuid(uint32_t leaf, uint32_t sub_leaf) {
  CpuidRegs r;
  __asm__ __volatile__("cpuid" : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx) : "a"(leaf), "c"(sub_leaf));
  return r;
}

uint64_t ReadTsc() {
  uint32_t lo, hi;
  __asm__ __volatile__("rdtsc" : "=a"(lo), "=d"(hi));
  return (static_cast<uint64_t>(hi) << 32) | lo;
}

// Exactly this sequence: the family table gives the cycles of one
// BSF / DEC CX / JNZ iteration.
void RunRealTimingLoop() {
  uint32_t value = 0x80000000u;
  uint32_t counter = kTimingLoopIterations;
  uint32_t scratch;
  __asm__ __volatile__(
      "1:\n\t"
      "bsfl %%eax, %%edx\n\t"
      "decw %%cx\n\t"
      "jnz 1b\n\t"
      : "=&d"(scratch), "+c"(counter)
      : "a"(value)
      : "cc");
  (void)scratch;
}

// A processor's answer to a leaf does not change while the system runs,
// but CPUID is slow where a hypervisor answers it (microseconds each) and a
// report asks for the same leaves many times. So each processor's answers
// are kept, by the processor the thread ran on; an answer is kept only when
// the thread ran on the same processor before and after it.
class CpuidAnswers {
 public:
  CpuidRegs Get(uint32_t leaf, uint32_t sub_leaf) {
    const int cpu = sched_getcpu();
    const Key key{cpu, leaf, sub_leaf};
    if (cpu >= 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = answers_.find(key);
      if (found != answers_.end()) return found->second;
    }
    const CpuidRegs r = ExecuteCpuid(leaf, sub_leaf);
    if (cpu >= 0 && sched_getcpu() == cpu) {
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
  int ProbeFlags() override { return ProbeFlagRegister(); }
  CpuidRegs Cpuid(uint32_t leaf) override { return answers_.Get(leaf, 0); }
  CpuidRegs CpuidSubLeaf(uint32_t leaf, uint32_t sub_leaf) override { return answers_.Get(leaf, sub_leaf); }
  uint64_t ReadTimeStampCounter() override { return ReadTsc(); }
  void RunTimingLoop() override { RunRealTimingLoop(); }

  unsigned LogicalProcessorCount() override {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1;
  }

  unsigned NominalClockMhz() override {
    std::call_once(clock_once_, [this] { clock_mhz_ = MachineNominalClockMhz(); });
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
