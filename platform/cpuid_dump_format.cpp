// Writing a processor's leaves in the raw form that the dump reader reads.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "platform/cpuid_dump.h"

namespace qelv {
namespace {

// A range answers up to the maximum its first leaf reports, when that lies
// in the range; a processor may answer garbage for a range it lacks.
constexpr uint32_t kMaxLeavesInRange = 0x100;
constexpr uint32_t kMaxSubLeaves = 64;

uint32_t RangeEnd(Processor& cpu, uint32_t base) {
  uint32_t max = cpu.Cpuid(base).eax;
  if (max < base || max - base >= kMaxLeavesInRange) return base;
  return max;
}

void Line(std::string* out, uint32_t leaf, uint32_t sub_leaf, const CpuidRegs& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "   0x%08" PRIx32 " 0x%02" PRIx32 ": eax=0x%08" PRIx32 " ebx=0x%08" PRIx32
                                 " ecx=0x%08" PRIx32 " edx=0x%08" PRIx32 "\n",
                leaf, sub_leaf, r.eax, r.ebx, r.ecx, r.edx);
  *out += buf;
}

// How many sub-leaves a leaf has, as `cpuid -r` walks them.
void Leaf(Processor& cpu, uint32_t leaf, std::string* out) {
  const CpuidRegs first = cpu.CpuidSubLeaf(leaf, 0);
  Line(out, leaf, 0, first);
  switch (leaf) {
    case 0x4:
    case 0x8000001D:
      // Cache levels, up to the one whose type reads 0 (listed too).
      for (uint32_t i = 1; i < kMaxSubLeaves && (cpu.CpuidSubLeaf(leaf, i - 1).eax & 0x1F) != 0; ++i) {
        Line(out, leaf, i, cpu.CpuidSubLeaf(leaf, i));
      }
      break;
    case 0x7:
      for (uint32_t i = 1; i <= first.eax && i < kMaxSubLeaves; ++i) Line(out, leaf, i, cpu.CpuidSubLeaf(leaf, i));
      break;
    case 0xB:
      // Topology levels, up to the one whose level type reads 0 (listed).
      for (uint32_t i = 1; i < kMaxSubLeaves && ((cpu.CpuidSubLeaf(leaf, i - 1).ecx >> 8) & 0xFF) != 0; ++i) {
        Line(out, leaf, i, cpu.CpuidSubLeaf(leaf, i));
      }
      break;
    case 0xD: {
      // Sub-leaf 1, then each state component the processor names.
      const CpuidRegs one = cpu.CpuidSubLeaf(leaf, 1);
      Line(out, leaf, 1, one);
      const uint64_t components = (uint64_t{first.edx} << 32 | first.eax) | (uint64_t{one.edx} << 32 | one.ecx);
      for (uint32_t i = 2; i < kMaxSubLeaves; ++i) {
        if ((components >> i) & 1) Line(out, leaf, i, cpu.CpuidSubLeaf(leaf, i));
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

std::string FormatRawCpuidDump(Processor& cpu, unsigned clock_mhz) {
  std::string out = "# qelv: processors " + std::to_string(cpu.LogicalProcessorCount()) + "\n";
  if (clock_mhz != 0) out += "# qelv: clock-mhz " + std::to_string(clock_mhz) + "\n";
  const int probe = cpu.ProbeFlags();
  if (probe != kProbeCpuid) return out + "# qelv: no-cpuid " + std::to_string(probe) + "\n";
  out += "CPU 0:\n";
  for (uint32_t base : {0x00000000u, 0x80000000u, 0x80860000u}) {
    const uint32_t end = RangeEnd(cpu, base);
    if (base != 0 && end == base && cpu.Cpuid(base).eax != base) continue;
    for (uint32_t leaf = base; leaf <= end; ++leaf) Leaf(cpu, leaf, &out);
  }
  return out;
}

}  // namespace qelv
