// A processor described by a CpuidTable. Its time-stamp counter and timing
// loop run on the clock the performance counter counts, so the clock
// measurement finds the table's clock.
#include "platform/processor.h"
#include "platform/processor_internal.h"

namespace qelv {
namespace {

class SimulatedProcessor : public Processor {
 public:
  explicit SimulatedProcessor(CpuidTable table) : table_(std::move(table)) {}

  int ProbeFlags() override { return table_.probe; }

  CpuidRegs Cpuid(uint32_t leaf) override {
    auto it = table_.leaves.find(leaf);
    return it == table_.leaves.end() ? CpuidRegs{} : it->second;
  }

  // ns * MHz / 1000, split so that it cannot overflow.
  uint64_t ReadTimeStampCounter() override {
    if (!table_.has_tsc || table_.clock_mhz == 0) return 0;
    uint64_t ns = MonotonicRawNanoseconds();
    uint64_t mhz = table_.clock_mhz;
    return (ns / 1000) * mhz + (ns % 1000) * mhz / 1000;
  }

  // Busy for the loop's cycles at the table's clock. With no clock known
  // the loop runs on this machine's processor instead.
  void RunTimingLoop() override {
    if (table_.clock_mhz == 0) {
      RunRealTimingLoop();
      return;
    }
    uint64_t cycles = uint64_t{TimingLoopCyclesPerIteration(Family())} * kTimingLoopIterations;
    uint64_t ns = cycles * 1000 / table_.clock_mhz;
    uint64_t start = MonotonicRawNanoseconds();
    while (MonotonicRawNanoseconds() - start < ns) {
    }
  }

  unsigned LogicalProcessorCount() override { return table_.processors ? table_.processors : 1; }
  unsigned NominalClockMhz() override { return table_.clock_mhz; }

 private:
  // The family the signature reports: leaf 1 EAX bits 8-11 (3 when they
  // read 0), or the probe code of a processor without CPUID.
  unsigned Family() {
    if (table_.probe != kProbeCpuid) return static_cast<unsigned>(table_.probe);
    unsigned family = (Cpuid(1).eax >> 8) & 0xF;
    return family ? family : 3;
  }

  CpuidTable table_;
};

}  // namespace

std::unique_ptr<Processor> MakeSimulatedProcessor(CpuidTable table) {
  return std::make_unique<SimulatedProcessor>(std::move(table));
}

}  // namespace qelv
