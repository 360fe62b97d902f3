// Clock measurement on simulated processors of known speed, and the
// rounding to standard speeds.
#include "ident/clock.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "platform/cpuid_dump.h"
#include "platform/processor.h"
#include "platform/test_hooks.h"
#include "platform/win_kernel.h"

namespace {

using qelv::CpuidRegs;
using qelv::CpuidTable;

// Bit 4 of leaf 1 EDX, by which CPUID reports a time-stamp counter.
constexpr uint32_t kTscFlag = 0x10;

// Checks the edges of each rounding range, where an off-by-one would show: 23 stays 23 but 24
// becomes 25, and 2009 becomes 2000 while 2010 stays. Negative values come back unchanged. Near
// the top of int, 2147483599 still rounds up to 2147483600, and INT_MAX, ending in 47, is left
// alone.
TEST(RoundCPUClock, StandardSpeeds) {
  // clang-format off
  struct Case {
    int mhz, rounded;
  } cases[] = {
    // Below 600: each row's bounds and the values just outside them.
    {23, 23}, {24, 25}, {26, 25}, {27, 27}, {31, 31}, {32, 33}, {34, 33}, {35, 35},
    {47, 47}, {48, 50}, {52, 50}, {53, 53}, {57, 57}, {58, 60}, {62, 60}, {63, 63},
    {64, 66}, {68, 66}, {69, 69}, {72, 72}, {73, 75}, {77, 75}, {78, 78},
    {86, 86}, {87, 90}, {93, 90}, {94, 94}, {96, 96}, {97, 100}, {103, 100}, {104, 104},
    {116, 116}, {117, 120}, {123, 120}, {124, 124}, {129, 129}, {130, 133}, {136, 133}, {137, 137},
    {146, 146}, {147, 150}, {153, 150}, {154, 154}, {162, 162}, {163, 166}, {169, 166}, {170, 170},
    {176, 176}, {177, 180}, {183, 180}, {184, 184}, {196, 196}, {197, 200}, {203, 200}, {204, 204},
    {229, 229}, {230, 233}, {236, 233}, {237, 237}, {262, 262}, {263, 266}, {269, 266}, {270, 270},
    {296, 296}, {297, 300}, {303, 300}, {304, 304}, {329, 329}, {330, 333}, {336, 333}, {337, 337},
    {343, 343}, {344, 350}, {356, 350}, {357, 357}, {360, 360}, {361, 366}, {371, 366}, {372, 372},
    {380, 380}, {381, 400}, {419, 400}, {420, 420}, {421, 433}, {439, 433}, {440, 440},
    {441, 450}, {449, 450}, {450, 450}, {460, 460}, {461, 466}, {469, 466}, {470, 470},
    {490, 490}, {491, 500}, {509, 500}, {510, 510}, {525, 525}, {526, 533}, {539, 533}, {540, 540},
    {541, 550}, {559, 550}, {560, 560}, {561, 566}, {569, 566}, {570, 570},
    // Every hundred from 600 to 1900, and 2000.
    {590, 590}, {591, 600}, {609, 600}, {610, 610}, {625, 625}, {626, 633}, {639, 633},
    {640, 640}, {641, 650}, {659, 650}, {660, 660}, {661, 667}, {669, 667}, {670, 670},
    {690, 690}, {691, 700}, {709, 700}, {710, 710}, {725, 725}, {726, 733}, {739, 733},
    {740, 740}, {741, 750}, {759, 750}, {760, 760}, {761, 767}, {769, 767}, {770, 770},
    {790, 790}, {791, 800}, {809, 800}, {810, 810}, {825, 825}, {826, 833}, {839, 833},
    {840, 840}, {841, 850}, {859, 850}, {860, 860}, {861, 867}, {869, 867}, {870, 870},
    {890, 890}, {891, 900}, {909, 900}, {910, 910}, {925, 925}, {926, 933}, {939, 933},
    {940, 940}, {941, 950}, {959, 950}, {960, 960}, {961, 967}, {969, 967}, {970, 970},
    {990, 990}, {991, 1000}, {1009, 1000}, {1010, 1010}, {1025, 1025}, {1026, 1033}, {1039, 1033},
    {1040, 1040}, {1041, 1050}, {1059, 1050}, {1060, 1060}, {1061, 1067}, {1069, 1067}, {1070, 1070},
    {1090, 1090}, {1091, 1100}, {1109, 1100}, {1110, 1110}, {1125, 1125}, {1126, 1133}, {1139, 1133},
    {1140, 1140}, {1141, 1150}, {1159, 1150}, {1160, 1160}, {1161, 1167}, {1169, 1167}, {1170, 1170},
    {1190, 1190}, {1191, 1200}, {1209, 1200}, {1210, 1210}, {1225, 1225}, {1226, 1233}, {1239, 1233},
    {1240, 1240}, {1241, 1250}, {1259, 1250}, {1260, 1260}, {1261, 1267}, {1269, 1267}, {1270, 1270},
    {1290, 1290}, {1291, 1300}, {1309, 1300}, {1310, 1310}, {1325, 1325}, {1326, 1333}, {1339, 1333},
    {1340, 1340}, {1341, 1350}, {1359, 1350}, {1360, 1360}, {1361, 1367}, {1369, 1367}, {1370, 1370},
    {1390, 1390}, {1391, 1400}, {1409, 1400}, {1410, 1410}, {1425, 1425}, {1426, 1433}, {1439, 1433},
    {1440, 1440}, {1441, 1450}, {1459, 1450}, {1460, 1460}, {1461, 1467}, {1469, 1467}, {1470, 1470},
    {1490, 1490}, {1491, 1500}, {1509, 1500}, {1510, 1510}, {1525, 1525}, {1526, 1533}, {1539, 1533},
    {1540, 1540}, {1541, 1550}, {1559, 1550}, {1560, 1560}, {1561, 1567}, {1569, 1567}, {1570, 1570},
    {1590, 1590}, {1591, 1600}, {1609, 1600}, {1610, 1610}, {1625, 1625}, {1626, 1633}, {1639, 1633},
    {1640, 1640}, {1641, 1650}, {1659, 1650}, {1660, 1660}, {1661, 1667}, {1669, 1667}, {1670, 1670},
    {1690, 1690}, {1691, 1700}, {1709, 1700}, {1710, 1710}, {1725, 1725}, {1726, 1733}, {1739, 1733},
    {1740, 1740}, {1741, 1750}, {1759, 1750}, {1760, 1760}, {1761, 1767}, {1769, 1767}, {1770, 1770},
    {1790, 1790}, {1791, 1800}, {1809, 1800}, {1810, 1810}, {1825, 1825}, {1826, 1833}, {1839, 1833},
    {1840, 1840}, {1841, 1850}, {1859, 1850}, {1860, 1860}, {1861, 1867}, {1869, 1867}, {1870, 1870},
    {1890, 1890}, {1891, 1900}, {1909, 1900}, {1910, 1910}, {1925, 1925}, {1926, 1933}, {1939, 1933},
    {1940, 1940}, {1941, 1950}, {1959, 1950}, {1960, 1960}, {1961, 1967}, {1969, 1967}, {1970, 1970},
    {1990, 1990}, {1991, 2000}, {2009, 2000}, {2010, 2010},
    // From 2010 on, by the last two digits.
    {2100, 2100}, {2109, 2100}, {2110, 2110}, {2125, 2125}, {2126, 2133}, {2139, 2133}, {2140, 2140},
    {2150, 2150}, {2160, 2160}, {2161, 2167}, {2169, 2167}, {2170, 2170}, {2190, 2190}, {2191, 2200},
    {2199, 2200}, {9995, 10000}, {10005, 10000},
    // The values worth naming on their own.
    {0, 0}, {23, 23}, {24, 25}, {63, 63}, {440, 440}, {445, 450}, {565, 566}, {665, 667},
    {1234, 1233}, {1270, 1270}, {2005, 2000}, {2009, 2000}, {2010, 2010}, {2394, 2400},
    {2660, 2660}, {2666, 2667}, {2792, 2800}, {3005, 3000},
    {-1, -1}, {-25, -25}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {2147483599, 2147483600},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(RoundCPUClock(c.mhz), c.rounded) << c.mhz;
}

// The simulated processor, watched: the thread's priority at every
// time-stamp read and every timing loop.
class Watched : public qelv::Processor {
 public:
  // Wraps a simulated processor and forwards each call to it, so the results are those of the
  // table and only the counting is added.
  explicit Watched(CpuidTable table) : inner_(qelv::MakeSimulatedProcessor(std::move(table))) {}
  int ProbeFlags() override { return inner_->ProbeFlags(); }
  CpuidRegs Cpuid(uint32_t leaf) override { return inner_->Cpuid(leaf); }
  uint64_t ReadTimeStampCounter() override {
    ++stamps;
    // The priority is sampled at the moment of the read, so a stamp taken before the raise or
    // after the restore is counted as a failure.
    if (GetThreadPriority(GetCurrentThread()) != THREAD_PRIORITY_TIME_CRITICAL) ++stamps_not_critical;
    return inner_->ReadTimeStampCounter();
  }
  void RunTimingLoop() override {
    ++loops;
    // The loop is expected at normal priority, unlike the stamp reads. This holds only for a test
    // whose thread starts at normal priority.
    if (GetThreadPriority(GetCurrentThread()) != THREAD_PRIORITY_NORMAL) ++loops_not_normal;
    inner_->RunTimingLoop();
  }
  unsigned LogicalProcessorCount() override { return inner_->LogicalProcessorCount(); }
  unsigned NominalClockMhz() override { return inner_->NominalClockMhz(); }

  // Public so that a test can read them through a reference after handing the object to
  // ScopedProcessor.
  int stamps = 0, stamps_not_critical = 0, loops = 0, loops_not_normal = 0;

 private:
  std::unique_ptr<qelv::Processor> inner_;
};

// Builds a GenuineIntel table with the given signature, feature word and speed. A speed of 0
// stands for a clock that is not known.
CpuidTable Processor(uint32_t leaf1Eax, uint32_t features, unsigned mhz) {
  CpuidTable t;
  t.leaves[0] = CpuidRegs{1, 0x756E6547, 0x6C65746E, 0x49656E69};  // GenuineIntel
  t.leaves[1] = CpuidRegs{leaf1Eax, 0, 0, features};
  t.clock_mhz = mhz;
  // Kept in step with the feature word, so that the simulated counter exists exactly when CPUID
  // announces it.
  t.has_tsc = (features & kTscFlag) != 0;
  return t;
}

CpuidTable FromDirectives(const std::string& text) {
  CpuidTable table;
  std::string error;
  // EXPECT_TRUE is used because ASSERT_TRUE cannot stand in a function that returns a value. After
  // a failed parse the test is marked as failed but goes on with whatever table there is.
  EXPECT_TRUE(qelv::ParseCpuidDump(text, &table, &error)) << error;
  return table;
}

// Restores the calling thread's priority whatever a test did with it.
class ClockMeasurement : public testing::Test {
 protected:
  // One test leaves the thread below normal priority; without this reset, later tests that count
  // loops run off normal priority could fail.
  void TearDown() override { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL); }
};

TEST_F(ClockMeasurement, TimeStampCounterGivesTheRoundedSpeed) {
  struct Case {
    unsigned mhz;
    // The rounding is that of RoundCPUClock: 866 lies in 861 to 869 and gives 867, and 2394 ends
    // in 94 and goes up to 2400, while 233, 90 and 3200 are standard speeds already.
    int rounded;
  } cases[] = {{233, 233}, {90, 90}, {866, 867}, {2394, 2400}, {3200, 3200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mhz);
    // The feature word 0x0080FBFF has bit 4 set, which selects the time-stamp counter method. The
    // signature 0x633 is family 6.
    qelv::ScopedProcessor cpu(Processor(0x633, 0x0080FBFF, c.mhz));
    EXPECT_EQ(GetCPUClock(), c.rounded);
  }
}

// Without a time-stamp counter the timing loop is timed; its cost in
// cycles per iteration comes from the family (43 for family 5, 115 for an
// 80486 without CPUID, 38 beyond the table), so only the right count
// gives the processor's speed back.
TEST_F(ClockMeasurement, TimingLoopGivesTheRoundedSpeed) {
  // clang-format off
  struct Case {
    const char* what;
    CpuidTable table;
    // A worked case: at 43 cycles each, 4000 iterations make 172000 cycles, which take 1720
    // microseconds at 100 MHz, and 172000 / 1720 gives back 100. Taking 38 cycles instead would
    // give 152000 / 1720, about 88.
    int rounded;
  } cases[] = {
      {"family 5 at 100 MHz", Processor(0x52C, 0x000001AF, 100), 100},
      {"family 4 at 66 MHz", Processor(0x480, 0x00000003, 66), 66},
      {"80486 without CPUID at 133 MHz", FromDirectives("# qelv: no-cpuid 2\n# qelv: clock-mhz 133\n"),
       133},
      {"family 15 at 200 MHz", Processor(0xF29, 0x00000001, 200), 200},
      // A loop of 13.9 ms: in 32-bit arithmetic its microseconds wrapped
      // and the clock read 433 MHz.
      {"80486 without CPUID at 33 MHz", FromDirectives("# qelv: no-cpuid 2\n# qelv: clock-mhz 33\n"), 33},
      // The directive takes the counter's feature bit too.
      {"Pentium with no-tsc at 100 MHz",
       FromDirectives("# qelv: no-tsc\n# qelv: clock-mhz 100\nCPUID 00000001: 00000543-00000000-00000000-000001BF\n"), 100},
  };
  // clang-format on
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto watched = std::make_unique<Watched>(c.table);
    // The reference is taken before the pointer is moved. The object itself does not move, so the
    // counters stay readable for as long as scoped lives.
    Watched& cpu = *watched;
    qelv::ScopedProcessor scoped(std::move(watched));
    EXPECT_EQ(GetCPUClock(), c.rounded);
    EXPECT_EQ(cpu.loops, 100);  // ten measurements of ten loops
    EXPECT_EQ(cpu.loops_not_normal, 0);
    // No stamp was read, which shows that the speed came from the loop and not from the counter.
    EXPECT_EQ(cpu.stamps, 0);
  }
}

// A dump that gives no clock has none to find, by either method; the
// loop does not measure this machine instead.
TEST_F(ClockMeasurement, ProcessorWithoutAKnownClockMeasuresZero) {
  // clang-format off
  struct Case {
    // The cases cover both ways of measuring: the first three tables have no time-stamp counter
    // and the last one has it.
    const char* what;
    CpuidTable table;
  } cases[] = {
      {"80486 without a counter", Processor(0x480, 0x00000003, 0)},
      {"Cyrix 6x86 without a counter", Processor(0x520, 0x00000001, 0)},
      {"80486 without CPUID", FromDirectives("# qelv: no-cpuid 2\n")},
      {"Pentium II with a counter", Processor(0x633, 0x0080FBFF, 0)},
  };
  // clang-format on
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    qelv::ScopedProcessor scoped(c.table);
    EXPECT_EQ(GetCPUClock(), 0);
    // Both methods are also called directly, since GetCPUClock takes only the one that suits the
    // processor.
    EXPECT_EQ(MeasureClockTSC(), 0u);
    // The argument is the cycle count of one whole loop: 38 cycles for each of 4000 iterations.
    EXPECT_EQ(MeasureClockLoop(38 * 4000), 0u);
  }
}

TEST_F(ClockMeasurement, TimeCriticalDuringEachTryAndRestoredAfter) {
  // A starting priority other than normal tells restoring the old value apart from simply setting
  // normal.
  ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL));
  std::vector<int> set;
  // Installed after the call above, so that the first priority recorded is the first raise made by
  // the measurement. Otherwise the pairs checked below would be shifted by one.
  qelv::ScopedThreadPriorityObserver observer([&](int p) { set.push_back(p); });

  auto watched = std::make_unique<Watched>(Processor(0x633, 0x0080FBFF, 233));
  Watched& cpu = *watched;
  qelv::ScopedProcessor scoped(std::move(watched));
  EXPECT_EQ(GetCPUClock(), 233);

  // Every try raises and restores: at least three tries for each of the
  // ten measurements, at most twenty.
  ASSERT_EQ(set.size() % 2, 0u);
  EXPECT_GE(set.size() / 2, 30u);
  EXPECT_LE(set.size() / 2, 200u);
  for (size_t i = 0; i < set.size(); i += 2) {
    // Even entries are the raises and odd ones the restores, so two tries must record critical,
    // below normal, critical, below normal.
    EXPECT_EQ(set[i], THREAD_PRIORITY_TIME_CRITICAL) << i;
    EXPECT_EQ(set[i + 1], THREAD_PRIORITY_BELOW_NORMAL) << i;
  }
  // Without at least one stamp the next check would pass without having tested anything.
  EXPECT_GT(cpu.stamps, 0);
  EXPECT_EQ(cpu.stamps_not_critical, 0);
  // The recorded calls show what was set; this reads the priority the thread is left with.
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_BELOW_NORMAL);
}

TEST_F(ClockMeasurement, WithoutPerformanceCounterEverythingIsZero) {
  // clang-format off
  struct Case {
    // The tables lead to different methods: the first has the counter flag, the second lacks it,
    // and the third has no CPUID at all.
    const char* what;
    CpuidTable table;
  } cases[] = {
      {"time-stamp counter", Processor(0x633, 0x0080FBFF, 233)},
      {"timing loop", Processor(0x52C, 0x000001AF, 100)},
      {"80386", FromDirectives("# qelv: no-cpuid 1\n# qelv: clock-mhz 16\n")},
  };
  // clang-format on
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto watched = std::make_unique<Watched>(c.table);
    Watched& cpu = *watched;
    qelv::ScopedProcessor scoped(std::move(watched));
    std::vector<int> set;
    qelv::ScopedThreadPriorityObserver observer([&](int p) { set.push_back(p); });
    // In force for the three calls below. Each processor has a known clock, so a zero can come
    // only from the absent performance counter.
    qelv::ScopedNoPerformanceCounter noCounter;

    EXPECT_EQ(GetCPUClock(), 0);
    EXPECT_EQ(MeasureClockTSC(), 0u);
    // 43 cycles per iteration is the cost for family 5. The figure does not matter here, since no
    // loop may run.
    EXPECT_EQ(MeasureClockLoop(43 * 4000), 0u);
    // The functions must give up before they touch anything: no priority change, no timing loop
    // and no stamp, as the three checks here require.
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(cpu.loops, 0);
    EXPECT_EQ(cpu.stamps, 0);
  }
}

}  // namespace
