// The one way to the processor: flag register probe, CPUID, time-stamp
// counter and the BSF timing loop. The real backend runs the instructions;
// the simulated one answers from a CPUID dump; tests install their own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace qelv {

struct CpuidRegs {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
  bool operator==(const CpuidRegs& o) const { return eax == o.eax && ebx == o.ebx && ecx == o.ecx && edx == o.edx; }
};

// Result of the flag probe: 1 when the alignment-check flag cannot be
// changed (an 80386), 2 when the ID flag cannot (an 80486 without CPUID),
// 3 when CPUID exists.
enum : int { kProbeNoAlignmentCheck = 1, kProbeNoIdFlag = 2, kProbeCpuid = 3 };

// Iterations of the timing loop, and the clock cycles one iteration costs
// for each family code the signature reports (0..11); higher families
// cost as much as the last entry.
constexpr uint32_t kTimingLoopIterations = 4000;
uint32_t TimingLoopCyclesPerIteration(unsigned family);

class Processor {
 public:
  virtual ~Processor() = default;
  virtual int ProbeFlags() = 0;
  // Sub-leaf 0. Only meaningful when ProbeFlags() reports CPUID.
  virtual CpuidRegs Cpuid(uint32_t leaf) = 0;
  // Any sub-leaf, for saving a dump; a table of sub-leaf 0 answers zeros
  // for the others.
  virtual CpuidRegs CpuidSubLeaf(uint32_t leaf, uint32_t sub_leaf) { return sub_leaf == 0 ? Cpuid(leaf) : CpuidRegs{}; }
  virtual uint64_t ReadTimeStampCounter() = 0;
  // 4000 iterations of BSF on 0x80000000 with a 16-bit down counter.
  virtual void RunTimingLoop() = 0;
  virtual unsigned LogicalProcessorCount() = 0;
  // Nominal clock for the registry's "~MHz"; 0 when unknown.
  virtual unsigned NominalClockMhz() = 0;
};

// A processor described by a table of leaves: what a dump file holds, or
// what a test writes in code.
struct CpuidTable {
  int probe = kProbeCpuid;
  std::map<uint32_t, CpuidRegs> leaves;  // missing leaves answer zeros
  unsigned clock_mhz = 0;                // 0: unknown
  unsigned processors = 1;
  bool has_tsc = true;  // false: the time-stamp counter reads 0 (no-tsc)
};

// The simulated backend: the time-stamp counter runs at clock_mhz against
// the performance counter, the timing loop takes its cycles at that clock.
std::unique_ptr<Processor> MakeSimulatedProcessor(CpuidTable table);

// How long the simulated timing loop lasts: the cycles of the family the
// signature reports (leaf 1, or the probe code without CPUID) times the
// iterations, at clock_mhz. 0 when the clock is unknown (the loop then runs
// on this machine's processor).
uint64_t SimulatedTimingLoopNanoseconds(const CpuidTable& table);
std::unique_ptr<Processor> MakeRealProcessor();

// The active processor: the one a test installed, else the dump named by
// QELV_CPUID_DUMP (read once), else the real one.
Processor& ActiveProcessor();

// Why the dump named by QELV_CPUID_DUMP could not be used ("FILE:LINE:
// expected ..." or "FILE: cannot read (...)"), so that the module can say
// so; empty when none was named or it was used.
const std::string& CpuidDumpProblem();

// Installs a processor for the life of the object (tests, benchmarks).
class ScopedProcessor {
 public:
  explicit ScopedProcessor(std::unique_ptr<Processor> p);
  explicit ScopedProcessor(CpuidTable table) : ScopedProcessor(MakeSimulatedProcessor(std::move(table))) {}
  ~ScopedProcessor();
  ScopedProcessor(const ScopedProcessor&) = delete;
  ScopedProcessor& operator=(const ScopedProcessor&) = delete;
  Processor& get() { return *current_; }

 private:
  std::unique_ptr<Processor> current_;
  Processor* previous_;
};

}  // namespace qelv
