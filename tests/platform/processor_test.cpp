/*
 * Tests the processor interface in three layers. The real processor is compared with
 * /proc/cpuinfo, with cpuid run inline and with the system's processor count. Simulated processors
 * are built from small CpuidTable values and must answer from them, while their time-stamp counter
 * and timing loop are measured against the performance counter. The active processor comes last:
 * scoped replacements must nest and unwind, and the choice made from the environment is checked in
 * child processes.
 */
#include "platform/processor.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/win_kernel.h"

namespace qelv {
namespace {

// Returns the value of the first line that starts with the key, so the first processor listed
// answers. The match is by prefix, and a caller must make the key long enough to be unambiguous. A
// missing field, an empty value or an unreadable file gives the empty text.
std::string CpuinfoField(const std::string& key) {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? "" : line.substr(start);
  }
  return "";
}

// The twelve vendor letters lie in ebx, edx, ecx, in that order and not in register order. The
// thirteenth byte stays zero and ends the string.
std::string VendorOf(const CpuidRegs& leaf0) {
  char v[13] = {};
  std::memcpy(v, &leaf0.ebx, 4);
  std::memcpy(v + 4, &leaf0.edx, 4);
  std::memcpy(v + 8, &leaf0.ecx, 4);
  return v;
}

int64_t Qpc() {
  LARGE_INTEGER c;
  EXPECT_TRUE(QueryPerformanceCounter(&c));
  return c.QuadPart;
}

// ---- this machine's processor

TEST(RealProcessor, HasCpuid) { EXPECT_EQ(MakeRealProcessor()->ProbeFlags(), kProbeCpuid); }

TEST(RealProcessor, ProbeLeavesTheFlagsAsFound) {
  auto cpu = MakeRealProcessor();
  unsigned long before, after;
#if defined(__x86_64__)
  __asm__ __volatile__("pushfq; popq %0" : "=r"(before));
  cpu->ProbeFlags();
  __asm__ __volatile__("pushfq; popq %0" : "=r"(after));
#else
  __asm__ __volatile__("pushfl; popl %0" : "=r"(before));
  cpu->ProbeFlags();
  __asm__ __volatile__("pushfl; popl %0" : "=r"(after));
#endif
  // Only the alignment-check and ID bits are compared, as arithmetic flags may change between the
  // two reads.
  const unsigned long kAcAndId = 0x40000 | 0x200000;
  EXPECT_EQ(before & kAcAndId, after & kAcAndId);
}

TEST(RealProcessor, LeavesMatchTheKernelsView) {
  auto cpu = MakeRealProcessor();
  EXPECT_EQ(VendorOf(cpu->Cpuid(0)), CpuinfoField("vendor_id"));
  uint32_t eax = cpu->Cpuid(1).eax;
  unsigned family = (eax >> 8) & 0xF, model = (eax >> 4) & 0xF;
  // The extended family is added only to a base family of 15; the extended model becomes the high
  // digit of the model for family 6 and for 15 and up. For 0x00800F12 this gives family 15 + 8 =
  // 23, model 1 and stepping 2.
  if (family == 0xF) family += (eax >> 20) & 0xFF;
  if (family == 0x6 || family >= 0xF) model |= ((eax >> 16) & 0xF) << 4;
  EXPECT_EQ(std::to_string(family), CpuinfoField("cpu family"));
  // The tab is part of the key because "model name" also begins with "model".
  EXPECT_EQ(std::to_string(model), CpuinfoField("model\t"));
  EXPECT_EQ(std::to_string(eax & 0xF), CpuinfoField("stepping"));
}

// Answers are kept per processor; kept or not, they are what the
// instruction gives on the processor the thread runs on.
TEST(RealProcessor, KeptAnswersAreTheInstructionsOwn) {
  // The thread is pinned to one processor because some leaves differ between processors, such as
  // the APIC id in leaf 1. Without this, a move between the two reads would look like a wrong
  // answer. The old set is put back at the end for the tests that follow.
  cpu_set_t old_set, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof old_set, &old_set), 0);
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  auto cpu = MakeRealProcessor();
  const uint32_t max = cpu->Cpuid(0).eax, ext = cpu->Cpuid(0x80000000).eax;
  // The second round asks again for the same leaves. Sub-leaf 1 is asked in between, so an answer
  // kept under the leaf number alone would show wherever the two sub-leaves differ.
  for (int round = 0; round < 2; ++round) {
    for (uint32_t leaf : {0u, 1u, 2u, 4u, 7u, max, 0x80000000u, 0x80000001u, ext}) {
      unsigned a, b, c, d;
      __asm__ __volatile__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(leaf), "c"(0u));
      EXPECT_EQ(cpu->Cpuid(leaf), (CpuidRegs{a, b, c, d})) << std::hex << leaf << " round " << round;
      __asm__ __volatile__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(leaf), "c"(1u));
      EXPECT_EQ(cpu->CpuidSubLeaf(leaf, 1), (CpuidRegs{a, b, c, d})) << std::hex << leaf << " sub-leaf 1";
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof old_set, &old_set), 0);
}

TEST(RealProcessor, TimeStampCounterRunsForward) {
  auto cpu = MakeRealProcessor();
  uint64_t previous = cpu->ReadTimeStampCounter();
  for (int i = 0; i < 10000; ++i) {
    uint64_t now = cpu->ReadTimeStampCounter();
    ASSERT_GE(now, previous);
    previous = now;
  }
  uint64_t before = cpu->ReadTimeStampCounter();
  cpu->RunTimingLoop();
  EXPECT_GT(cpu->ReadTimeStampCounter(), before);
}

TEST(RealProcessor, CountsOnlineProcessors) {
  EXPECT_EQ(MakeRealProcessor()->LogicalProcessorCount(), static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)));
}

TEST(RealProcessor, NominalClockIsUnknownOrPlausible) {
  unsigned mhz = MakeRealProcessor()->NominalClockMhz();
  if (mhz != 0) {
    EXPECT_GE(mhz, 100u);
    EXPECT_LE(mhz, 10000u);
  }
}

// ---- the simulated processor

CpuidTable SampleTable() {
  CpuidTable t;
  t.leaves[0] = {2, 0x756E6547, 0x6C65746E, 0x49656E69};
  t.leaves[1] = {0x686, 1, 0, 0x0383F9FF};
  t.leaves[0x80000000] = {0x80000004, 0, 0, 0};
  t.clock_mhz = 700;
  t.processors = 2;
  return t;
}

TEST(SimulatedProcessor, AnswersFromTheTable) {
  auto cpu = MakeSimulatedProcessor(SampleTable());
  EXPECT_EQ(cpu->ProbeFlags(), kProbeCpuid);
  EXPECT_EQ(cpu->Cpuid(1), (CpuidRegs{0x686, 1, 0, 0x0383F9FF}));
  EXPECT_EQ(cpu->Cpuid(0x80000000), (CpuidRegs{0x80000004, 0, 0, 0}));
  // Leaf 3 lies past the highest leaf and 0x80000001 within the extended range, yet both are
  // missing from the table and read as zeros.
  EXPECT_EQ(cpu->Cpuid(3), CpuidRegs{});
  EXPECT_EQ(cpu->Cpuid(0x80000001), CpuidRegs{});
  EXPECT_EQ(cpu->LogicalProcessorCount(), 2u);
  EXPECT_EQ(cpu->NominalClockMhz(), 700u);
}

TEST(SimulatedProcessor, ProbeCodeOfAProcessorWithoutCpuid) {
  for (int probe : {kProbeNoAlignmentCheck, kProbeNoIdFlag}) {
    CpuidTable t;
    t.probe = probe;
    EXPECT_EQ(MakeSimulatedProcessor(t)->ProbeFlags(), probe);
  }
}

// Reads the time-stamp counter between two performance-counter reads that
// fall on the same or adjacent ticks, so the pair is known to 200 ns.
void ReadPair(Processor& cpu, int64_t* qpc, uint64_t* tsc) {
  for (;;) {
    int64_t a = Qpc();
    uint64_t t = cpu.ReadTimeStampCounter();
    int64_t b = Qpc();
    // A wider gap means the thread was held up between the reads, so the attempt is thrown away:
    // 5000 and 5004 are rejected, 5000 and 5001 kept.
    if (b - a <= 1) {
      *qpc = a;
      *tsc = t;
      return;
    }
  }
}

TEST(SimulatedProcessor, TimeStampCounterRunsAtTheClock) {
  for (unsigned mhz : {33u, 1400u, 3000u}) {
    SCOPED_TRACE(mhz);
    CpuidTable t = SampleTable();
    t.clock_mhz = mhz;
    auto cpu = MakeSimulatedProcessor(t);
    int64_t q0, q1;
    uint64_t t0, t1;
    ReadPair(*cpu, &q0, &t0);
    timespec pause{0, 50 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    ReadPair(*cpu, &q1, &t1);
    // Ten ticks make a microsecond, and cycles per microsecond are megahertz. At 33 MHz a pause of
    // 50 ms is 500000 ticks, or 50000 us, and 1650000 cycles. The doubt of a fraction of a
    // microsecond at each end is far below the tolerance of one part in a thousand.
    double us = static_cast<double>(q1 - q0) / 10.0;
    ASSERT_GE(us, 50000.0);
    double rate = static_cast<double>(t1 - t0) / us;
    EXPECT_NEAR(rate, mhz, mhz * 0.001);
  }
}

TEST(SimulatedProcessor, TimeStampCounterReadsZeroWithoutTscOrClock) {
  CpuidTable no_tsc = SampleTable();
  no_tsc.has_tsc = false;
  EXPECT_EQ(MakeSimulatedProcessor(no_tsc)->ReadTimeStampCounter(), 0u);
  CpuidTable no_clock = SampleTable();
  no_clock.clock_mhz = 0;
  EXPECT_EQ(MakeSimulatedProcessor(no_clock)->ReadTimeStampCounter(), 0u);
}

struct LoopCase {
  const char* name;
  int probe;
  uint32_t leaf1_eax;
  unsigned mhz;
  uint64_t ns;  // loop cycles (family cost x 4000) at the clock
};

class SimulatedTimingLoop : public ::testing::TestWithParam<LoopCase> {};

CpuidTable LoopTable(const LoopCase& c) {
  CpuidTable t;
  t.probe = c.probe;
  // The leaf is filled only where cpuid can be used, and leaf 0 is left out, so the family must
  // follow from the probe code and leaf 1 alone.
  if (c.probe == kProbeCpuid) t.leaves[1] = {c.leaf1_eax, 0, 0, 0};
  t.clock_mhz = c.mhz;
  return t;
}

TEST_P(SimulatedTimingLoop, TakesTheFamilysCyclesAtTheClock) {
  EXPECT_EQ(SimulatedTimingLoopNanoseconds(LoopTable(GetParam())), GetParam().ns);
}

// The loop never returns before its time has passed on the performance counter.
TEST_P(SimulatedTimingLoop, LastsAtLeastThatLong) {
  auto cpu = MakeSimulatedProcessor(LoopTable(GetParam()));
  for (int i = 0; i < 3; ++i) {
    int64_t t0 = Qpc();
    cpu->RunTimingLoop();
    int64_t t1 = Qpc();
    // Each reading is cut to a whole tick of 100 ns, so the difference can come out almost one
    // tick short, and the 1.1 allows for that. A loop of 54285 ns must show as at least 542 ticks.
    EXPECT_GE(static_cast<double>(t1 - t0), GetParam().ns / 100.0 - 1.1);
  }
}

// Lengths are cut to whole nanoseconds: at 2800 MHz, 38 x 4000 = 152000 cycles take 54285.7 ns,
// listed as 54285. The family is bits 8 to 11 of leaf 1 eax alone, so 0x00800F12 counts as 15 and
// its extended bits add nothing.
const LoopCase kLoopCases[] = {
    {"i386_without_cpuid", kProbeNoAlignmentCheck, 0, 33, 13939393},  // 115 x 4000 at 33 MHz
    {"i486_without_id_flag", kProbeNoIdFlag, 0, 66, 6969696},         // 115 x 4000 at 66 MHz
    {"family_0_reads_as_3", kProbeCpuid, 0x00000000, 100, 4600000},   // 115 x 4000
    {"i486", kProbeCpuid, 0x00000480, 100, 1880000},                  // 47 x 4000
    {"pentium", kProbeCpuid, 0x00000543, 200, 860000},                // 43 x 4000
    {"pentium_pro", kProbeCpuid, 0x00000617, 200, 760000},            // 38 x 4000
    {"pentium_4_base_family_15", kProbeCpuid, 0x00000F29, 2800, 54285},
    {"zen_extended_family_ignored", kProbeCpuid, 0x00800F12, 2400, 63333},
    {"family_beyond_the_table", kProbeCpuid, 0x00000C00, 1000, 152000},
};

INSTANTIATE_TEST_SUITE_P(Processor, SimulatedTimingLoop, ::testing::ValuesIn(kLoopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedProcessor, TimingLoopWithoutAClockHasNoLength) {
  CpuidTable t = SampleTable();
  t.clock_mhz = 0;
  EXPECT_EQ(SimulatedTimingLoopNanoseconds(t), 0u);
}

TEST(TimingLoopCycles, TableAndHigherFamilies) {
  // Families 0 to 3 share one cost, and families past the end of this list get the cost of the
  // last one.
  const uint32_t expected[] = {115, 115, 115, 115, 47, 43, 38, 38, 38, 38, 38, 38};
  for (unsigned f = 0; f < 12; ++f) EXPECT_EQ(TimingLoopCyclesPerIteration(f), expected[f]) << f;
  EXPECT_EQ(TimingLoopCyclesPerIteration(12), 38u);
  EXPECT_EQ(TimingLoopCyclesPerIteration(15), 38u);
}

// ---- the active processor

TEST(ActiveProcessor, ScopedProcessorsNestAndRestore) {
  Processor* outside = &ActiveProcessor();
  {
    CpuidTable a = SampleTable();
    ScopedProcessor first(a);
    EXPECT_EQ(&ActiveProcessor(), &first.get());
    {
      CpuidTable b;
      b.probe = kProbeNoIdFlag;
      ScopedProcessor second(b);
      EXPECT_EQ(ActiveProcessor().ProbeFlags(), kProbeNoIdFlag);
    }
    EXPECT_EQ(ActiveProcessor().Cpuid(1).eax, 0x686u);
  }
  EXPECT_EQ(&ActiveProcessor(), outside);
}

// The dump named in the environment is read on first use, so each case
// runs in a fresh process.
class ActiveProcessorFromEnvironment : public ::testing::Test {
 protected:
  // This style starts the test program anew for each exit test. A plain fork would inherit an
  // active processor that an earlier test had already caused to be chosen.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ActiveProcessorFromEnvironment, ReadsTheDump) {
  std::string path = std::string(QELV_TEST_DATA) + "/cpuid/AuthenticAMD0100F42_K10_Deneb_CPUID.txt";
  // The variable is set inside the child, so this process keeps its own environment, and the
  // result comes back as the exit code.
  EXPECT_EXIT(
      {
        setenv("QELV_CPUID_DUMP", path.c_str(), 1);
        Processor& cpu = ActiveProcessor();
        bool ok = cpu.Cpuid(1).eax == 0x00100F42 && cpu.LogicalProcessorCount() == 4 && cpu.NominalClockMhz() == 3000 &&
                  &ActiveProcessor() == &cpu;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ActiveProcessorFromEnvironment, UnreadableDumpFallsBackToThisMachine) {
  std::string path = std::string(QELV_TEST_DATA) + "/cpuid/no_such_dump.txt";
  EXPECT_EXIT(
      {
        setenv("QELV_CPUID_DUMP", path.c_str(), 1);
        bool ok = ActiveProcessor().Cpuid(0) == MakeRealProcessor()->Cpuid(0) &&
                  ActiveProcessor().LogicalProcessorCount() == MakeRealProcessor()->LogicalProcessorCount();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ActiveProcessorFromEnvironment, EmptyVariableMeansThisMachine) {
  EXPECT_EXIT(
      {
        setenv("QELV_CPUID_DUMP", "", 1);
        std::exit(ActiveProcessor().Cpuid(0) == MakeRealProcessor()->Cpuid(0) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qelv
