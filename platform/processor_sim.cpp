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

  // The clock's cycles at the performance counter's last count (100 ns
  // units): count * MHz / 10, split so that it cannot overflow.
  uint64_t ReadTimeStampCounter() override {
    if (!table_.has_tsc || table_.clock_mhz == 0) return 0;
    uint64_t count = LastPerformanceCount();
    uint64_t mhz = table_.clock_mhz;
    return (count / 10) * mhz + (count % 10) * mhz / 10;
  }

  // Busy for the loop's cycles at the table's clock. With no clock known
  // the loop takes no time, which the measurement reads as 0 MHz: running
  // this machine's loop instead would report this machine's speed.
  void RunTimingLoop() override {
    if (loop_ns_ == 0) return;
    uint64_t start = MonotonicRawNanoseconds();
    while (MonotonicRawNanoseconds() - start < loop_ns_) {
    }
  }

  unsigned LogicalProcessorCount() override { return table_.processors ? table_.processors : 1; }
  unsigned NominalClockMhz() override { return table_.clock_mhz; }

 private:
  CpuidTable table_;
  uint64_t loop_ns_ = SimulatedTimingLoopNanoseconds(table_);
};

}  // namespace

uint64_t SimulatedTimingLoopNanoseconds(const CpuidTable& table) {
  if (table.clock_mhz == 0) return 0;
  // The family the signature reports: leaf 1 EAX bits 8-11 (3 when they
  // read 0), or the probe code of a processor without CPUID.
  unsigned family = static_cast<unsigned>(table.probe);
  if (table.probe == kProbeCpuid) {
    auto it = table.leaves.find(1);
    unsigned leaf_family = it == table.leaves.end() ? 0 : (it->second.eax >> 8) & 0xF;
    family = leaf_family ? leaf_family : 3;
  }
  uint64_t cycles = uint64_t{TimingLoopCyclesPerIteration(family)} * kTimingLoopIterations;
  return cycles * 1000 / table.clock_mhz;
}

std::unique_ptr<Processor> MakeSimulatedProcessor(CpuidTable table) {
  return std::make_unique<SimulatedProcessor>(std::move(table));
}

}  // namespace qelv
