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

TEST(NominalClock, RealProcessorUsesTheMachineClock) {
  unsigned cpufreq = CpufreqClockMhz();
  unsigned machine = MachineNominalClockMhz();
  EXPECT_EQ(MakeRealProcessor()->NominalClockMhz(), machine);
  if (cpufreq != 0) {
    EXPECT_EQ(machine, cpufreq);
  } else {
    EXPECT_EQ(machine, CpuinfoClockMhz());
  }
}

}  // namespace
}  // namespace qelv
