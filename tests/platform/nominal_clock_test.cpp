#include "platform/nominal_clock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/processor.h"

namespace qelv {
namespace {

// A scratch folder standing in for cpu0/cpufreq.
class CpufreqDir {
 public:
  CpufreqDir() : path_(testing::TempDir() + "qelv_cpufreq_" + std::to_string(getpid())) { mkdir(path_.c_str(), 0700); }
  ~CpufreqDir() {
    for (const char* name : {"base_frequency", "cpuinfo_max_freq", "cpuinfo"}) std::remove(File(name).c_str());
    rmdir(path_.c_str());
  }
  std::string File(const char* name) const { return path_ + "/" + name; }
  void Write(const char* name, const std::string& text) const {
    std::ofstream(File(name), std::ios::binary | std::ios::trunc) << text;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The registry's "~MHz" and the host's MaxClockSpeed both take cpufreq's
// kHz through this rounding, so they cannot differ by one.
TEST(NominalClock, KhzRoundsToTheNearestMhz) {
  EXPECT_EQ(KhzToMhz(2445406), 2445u);
  EXPECT_EQ(KhzToMhz(999500), 1000u);
  EXPECT_EQ(KhzToMhz(999499), 999u);
  EXPECT_EQ(KhzToMhz(3600000), 3600u);
  EXPECT_EQ(KhzToMhz(0), 0u);
}

TEST(NominalClock, CpufreqBaseFrequencyFirstThenMaximum) {
  CpufreqDir dir;
  EXPECT_EQ(CpufreqClockMhz(dir.path()), 0u);
  dir.Write("cpuinfo_max_freq", "3900000\n");
  EXPECT_EQ(CpufreqClockMhz(dir.path()), 3900u);
  dir.Write("base_frequency", "2445406\n");
  EXPECT_EQ(CpufreqClockMhz(dir.path()), 2445u);
  // A file without a plausible clock counts as absent.
  dir.Write("base_frequency", "0\n");
  EXPECT_EQ(CpufreqClockMhz(dir.path()), 3900u);
  dir.Write("base_frequency", "fast\n");
  EXPECT_EQ(CpufreqClockMhz(dir.path()), 3900u);
  dir.Write("base_frequency", "1000000001\n");
  EXPECT_EQ(CpufreqClockMhz(dir.path()), 3900u);
  dir.Write("cpuinfo_max_freq", "999500");
  dir.Write("base_frequency", "");
  EXPECT_EQ(CpufreqClockMhz(dir.path()), 1000u);
}

TEST(NominalClock, CpuinfoFirstCpuMhzLine) {
  CpufreqDir dir;
  EXPECT_EQ(CpuinfoClockMhz(dir.File("cpuinfo")), 0u);
  dir.Write("cpuinfo",
            "processor\t: 0\nmodel name\t: Test\ncpu MHz\t\t: 2445.410\n\nprocessor\t: 1\ncpu MHz\t\t: 800.000\n");
  EXPECT_EQ(CpuinfoClockMhz(dir.File("cpuinfo")), 2445u);
  dir.Write("cpuinfo", "cpu MHz\t\t: 1199.5\n");
  EXPECT_EQ(CpuinfoClockMhz(dir.File("cpuinfo")), 1200u);
  dir.Write("cpuinfo", "cpu MHz\t\t: unknown\ncpu MHz\t\t: 800.000\n");
  EXPECT_EQ(CpuinfoClockMhz(dir.File("cpuinfo")), 0u);
  dir.Write("cpuinfo", "processor\t: 0\n");
  EXPECT_EQ(CpuinfoClockMhz(dir.File("cpuinfo")), 0u);
}

std::string Fixture(const char* name) { return std::string(QELV_TEST_DATA) + "/nominal_clock/" + name; }

// The kernel's "cpu MHz" counts as a rated clock only when the counter is
// invariant: both flags of the first processor.
TEST(NominalClock, InvariantCounterNeedsBothFlags) {
  EXPECT_EQ(InvariantTscClockMhz(Fixture("cpuinfo-invariant-tsc")), 2394u);
  EXPECT_EQ(InvariantTscClockMhz(Fixture("cpuinfo-constant-tsc-only")), 0u);
  EXPECT_EQ(InvariantTscClockMhz(Fixture("cpuinfo-nonstop-tsc-only")), 0u);
  EXPECT_EQ(InvariantTscClockMhz(Fixture("absent")), 0u);
  // The plain "cpu MHz" does not ask for the flags.
  EXPECT_EQ(CpuinfoClockMhz(Fixture("cpuinfo-constant-tsc-only")), 2394u);
}

TEST(NominalClock, InvariantCounterReadsTheFirstProcessorOnly) {
  CpufreqDir dir;
  const std::string file = dir.File("cpuinfo");
  // The flags of a later processor do not count for the first.
  dir.Write("cpuinfo", "processor\t: 0\ncpu MHz\t\t: 2000.000\n\nprocessor\t: 1\ncpu MHz\t\t: 2000.000\n"
            "flags\t\t: tsc constant_tsc nonstop_tsc\n");
  EXPECT_EQ(InvariantTscClockMhz(file), 0u);
  // Whole words: a flag that only starts with the name is another flag.
  dir.Write("cpuinfo", "processor\t: 0\ncpu MHz\t\t: 2000.000\nflags\t\t: constant_tsc_x nonstop_tsc\n");
  EXPECT_EQ(InvariantTscClockMhz(file), 0u);
  dir.Write("cpuinfo", "processor\t: 0\nflags\t\t: nonstop_tsc constant_tsc\ncpu MHz\t\t: 1999.5\n");
  EXPECT_EQ(InvariantTscClockMhz(file), 2000u);
  // "vmx flags" is not the flags line.
  dir.Write("cpuinfo", "processor\t: 0\ncpu MHz\t\t: 2000.000\nvmx flags\t: constant_tsc nonstop_tsc\n");
  EXPECT_EQ(InvariantTscClockMhz(file), 0u);
  // Both flags but no plausible clock.
  dir.Write("cpuinfo", "processor\t: 0\nflags\t\t: constant_tsc nonstop_tsc\ncpu MHz\t\t: 0.000\n");
  EXPECT_EQ(InvariantTscClockMhz(file), 0u);
  // Text already read answers as the file does.
  std::string text = "flags\t\t: constant_tsc nonstop_tsc\ncpu MHz\t\t: 3000.4\n";
  EXPECT_EQ(InvariantTscClockMhzOfText(text), 3000u);
}

// cpufreq first, the firmware's rated clock next, the counter's last.
TEST(NominalClock, SourcesInOrder) {
  EXPECT_EQ(PickNominalClockMhz(2400, 3000, 2394), 2400u);
  EXPECT_EQ(PickNominalClockMhz(0, 3000, 2394), 3000u);
  EXPECT_EQ(PickNominalClockMhz(0, 0, 2394), 2394u);
  EXPECT_EQ(PickNominalClockMhz(0, 0, 0), 0u);
  EXPECT_EQ(CpufreqClockMhz(Fixture("cpufreq")), 2400u);
  EXPECT_EQ(PickNominalClockMhz(CpufreqClockMhz(Fixture("cpufreq")), 0,
                                InvariantTscClockMhz(Fixture("cpuinfo-invariant-tsc"))),
            2400u);
  EXPECT_EQ(PickNominalClockMhz(CpufreqClockMhz(Fixture("absent")), 0,
                                InvariantTscClockMhz(Fixture("cpuinfo-invariant-tsc"))),
            2394u);
}

TEST(NominalClock, RealProcessorUsesTheMachineClock) {
  unsigned cpufreq = CpufreqClockMhz();
  unsigned machine = MachineNominalClockMhz();
  EXPECT_EQ(MakeRealProcessor()->NominalClockMhz(), machine);
  if (cpufreq != 0) {
    EXPECT_EQ(machine, cpufreq);
  } else {
    EXPECT_EQ(machine, InvariantTscClockMhz());
  }
}

}  // namespace
}  // namespace qelv
