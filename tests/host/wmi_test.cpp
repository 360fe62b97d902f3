// The Win32_Processor answer qelvcheck builds for the module.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "host/services.h"
#include "host/smbios_table.h"
#include "infotree/info_item.h"
#include "platform/nominal_clock.h"
#include "platform/processor.h"

namespace {

using qelv::host::BuildWmiProcessors;
using qelv::host::TreePtr;
using qelv::host::WmiMode;
using qelv::host::WmiSettings;

// Copies the text into a std::string so that EXPECT_EQ compares contents. The text comes without
// the quotes that m_strValue holds for strings: DeviceID is stored as "CPU0" with its quotes but
// is compared here as plain CPU0.
std::string Value(CInfoItem* instance, const char* name) { return GetValueText(instance, name).c_str(); }

qelv::CpuidTable Simulated(unsigned clock_mhz) {
  qelv::CpuidTable t;
  // The registers stand in the order EAX, EBX, ECX, EDX, while the vendor text runs EBX, EDX, ECX,
  // so the third value holds the last four letters, "ntel".
  t.leaves[0] = {1, 0x756E6547, 0x6C65746E, 0x49656E69};  // GenuineIntel
  // EDX bit 28 is the Hyper-Threading flag. EBX is zero and gives no logical processor count; the
  // count of two is set in the table below.
  t.leaves[1] = {0x00000F29, 0, 0, 0x10000000};
  t.clock_mhz = clock_mhz;
  t.processors = 2;
  return t;
}

TEST(WmiAnswer, NoneGivesNoTree) {
  qelv::host::SmbiosTable smbios;
  WmiSettings s;
  s.mode = WmiMode::kNone;
  EXPECT_EQ(BuildWmiProcessors(s, smbios), nullptr);
}

TEST(WmiAnswer, FixedClock) {
  qelv::host::SmbiosTable smbios;
  WmiSettings s;
  s.mode = WmiMode::kFixed;
  s.fixed_mhz = 1800;
  TreePtr root = BuildWmiProcessors(s, smbios);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetChildCount(), 1);
  CInfoItem* instance = FindNthInstance(root.get(), 0);
  ASSERT_NE(instance, nullptr);
  // The attribute is masked because only its kind bits are under test here.
  EXPECT_EQ(instance->m_dwAttribute & INFO_KIND_MASK, static_cast<DWORD>(INFO_KIND_INSTANCE));
  EXPECT_EQ(Value(instance, "MaxClockSpeed"), "1800");
  // Reads the stored value itself, where the quotes are part of the text.
  EXPECT_STREQ(FindValueItemByName(instance, "DeviceID")->m_strValue, "\"CPU0\"");
}

TEST(WmiAnswer, SimulatedProcessorWithoutSmbios) {
  // Stays in force until the end of the test, so the answer must be built while this object lives.
  qelv::ScopedProcessor cpu(Simulated(2394));
  qelv::host::SmbiosTable smbios;
  WmiSettings s;
  s.simulated_processor = true;
  TreePtr root = BuildWmiProcessors(s, smbios);
  ASSERT_EQ(root->GetChildCount(), 1);
  CInfoItem* instance = FindNthInstance(root.get(), 0);
  EXPECT_EQ(Value(instance, "MaxClockSpeed"), "2394");
  EXPECT_EQ(Value(instance, "Manufacturer"), "GenuineIntel");
  EXPECT_EQ(Value(instance, "NumberOfLogicalProcessors"), "2");
}

TEST(WmiAnswer, OneInstancePerSmbiosProcessorWithItsMaxSpeed) {
  // No clock known: MaxClockSpeed falls back to each structure's Max Speed.
  qelv::ScopedProcessor cpu(Simulated(0));
  qelv::host::SmbiosTable smbios;
  ASSERT_TRUE(smbios.Load(std::string(QELV_TEST_DATA) + "/smbios/ProLiant-DL580-G5.0.dmidump").ok);
  int sockets = 0;
  // The comparison adds 0 or 1; type 4 is the SMBIOS Processor Information structure.
  for (const auto& st : smbios.structures()) sockets += st.type == 4;
  // With a single socket the numbering and the order of the instances would not be tested.
  ASSERT_GT(sockets, 1);
  WmiSettings s;
  s.simulated_processor = true;
  TreePtr root = BuildWmiProcessors(s, smbios);
  ASSERT_EQ(root->GetChildCount(), sockets);
  int i = 0;
  for (const auto& st : smbios.structures()) {
    if (st.type != 4) continue;
    CInfoItem* instance = FindNthInstance(root.get(), i);
    ASSERT_NE(instance, nullptr);
    // The word at offset 0x14 is Max Speed in MHz. Zero means unknown, and with no clock from the
    // processor either, the property is expected to read as empty.
    std::string expected = st.Word(0x14) ? std::to_string(st.Word(0x14)) : "";
    EXPECT_EQ(Value(instance, "MaxClockSpeed"), expected) << i;
    EXPECT_EQ(Value(instance, "DeviceID"), "CPU" + std::to_string(i));
    // Counts processor structures only, so instance i is matched with the i-th structure of type 4
    // whatever other types lie between.
    ++i;
  }
}

// The real machine's MaxClockSpeed is the registry's "~MHz": cpufreq's
// clock, else the invariant counter's as /proc/cpuinfo gives it; without
// either (and without SMBIOS) it is left out.
TEST(WmiAnswer, RealClockAgreesWithTheRegistry) {
  // Left empty so that no Max Speed can take the place of the machine's own clock.
  qelv::host::SmbiosTable smbios;
  WmiSettings s;
  TreePtr root = BuildWmiProcessors(s, smbios);
  ASSERT_NE(root, nullptr);
  ASSERT_GE(root->GetChildCount(), 1);
  unsigned machine = qelv::MachineNominalClockMhz();
  std::string want = machine != 0 ? std::to_string(machine) : "";
  for (int i = 0; i < root->GetChildCount(); ++i) {
    CInfoItem* instance = FindNthInstance(root.get(), i);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(Value(instance, "MaxClockSpeed"), want) << i;
  }
  EXPECT_EQ(qelv::MakeRealProcessor()->NominalClockMhz(), machine);
}

// On the real machine the SMBIOS Max Speed stands between cpufreq and the
// invariant counter's clock.
TEST(WmiAnswer, RealClockPrefersCpufreqThenSmbiosThenTheCounter) {
  qelv::host::SmbiosTable smbios;
  ASSERT_TRUE(smbios.Load(std::string(QELV_TEST_DATA) + "/smbios/ProLiant-DL580-G5.0.dmidump").ok);
  WmiSettings s;
  TreePtr root = BuildWmiProcessors(s, smbios);
  ASSERT_NE(root, nullptr);
  unsigned cpufreq = qelv::CpufreqClockMhz();
  unsigned counter = qelv::InvariantTscClockMhz();
  int i = 0;
  for (const auto& st : smbios.structures()) {
    if (st.type != 4) continue;
    CInfoItem* instance = FindNthInstance(root.get(), i);
    ASSERT_NE(instance, nullptr);
    // With no cpufreq clock, a Max Speed of 2400 and a counter clock of 2394, the answer is 2400;
    // the counter's 2394 would be used only if Max Speed were 0 too.
    unsigned want = cpufreq != 0 ? cpufreq : (st.Word(0x14) != 0 ? st.Word(0x14) : counter);
    EXPECT_EQ(Value(instance, "MaxClockSpeed"), want != 0 ? std::to_string(want) : "") << i;
    ++i;
  }
  // The loop checks one instance for each processor structure; this catches surplus instances.
  EXPECT_EQ(i, root->GetChildCount());
}

// The real machine's sockets are those of the whole of /proc/cpuinfo, though
// only each socket's first block of it is read: names, makers and counts.
TEST(WmiAnswer, RealSocketsAsTheWholeCpuinfoTellsThem) {
  struct Expected {
    std::string name, vendor;
    std::set<std::string> processors;
  };
  std::map<std::string, Expected> sockets;
  std::ifstream in("/proc/cpuinfo");
  std::string line, processor, id = "0", name, vendor;
  // Keys in /proc/cpuinfo are padded with tabs before the colon, so they match only once trimmed.
  // Blank text gives an empty string.
  auto trim = [](const std::string& t) {
    size_t a = t.find_first_not_of(" \t"), b = t.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
  };
  // Files the block just read under its socket. It does nothing without a processor number, so
  // repeated blank lines are harmless. A block without a "physical id" counts towards socket "0",
  // which is why id is reset each time. The first name and vendor that are not empty stay with the
  // socket.
  auto flush = [&]() {
    if (processor.empty()) return;
    Expected& e = sockets[id];
    if (e.name.empty()) e.name = name;
    if (e.vendor.empty()) e.vendor = vendor;
    e.processors.insert(processor);
    processor.clear();
    id = "0";
  };
  while (std::getline(in, line)) {
    size_t colon = line.find(':');
    // A blank line has no colon and so ends a block.
    if (colon == std::string::npos) {
      flush();
      continue;
    }
    // Only the first colon splits the line, so a value may contain colons itself.
    std::string key = trim(line.substr(0, colon)), value = trim(line.substr(colon + 1));
    if (key == "processor") processor = value;
    if (key == "physical id") id = value;
    if (key == "model name") name = value;
    if (key == "vendor_id") vendor = value;
  }
  // The last block may end with the file instead of a blank line.
  flush();
  if (sockets.empty()) GTEST_SKIP() << "no /proc/cpuinfo";
  qelv::host::SmbiosTable smbios;
  TreePtr root = BuildWmiProcessors(WmiSettings{}, smbios);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetChildCount(), static_cast<int>(sockets.size()));
  int i = 0;
  for (const auto& [socket_id, e] : sockets) {
    CInfoItem* instance = FindNthInstance(root.get(), i++);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(Value(instance, "Name"), e.name) << socket_id;
    EXPECT_EQ(Value(instance, "Manufacturer"), e.vendor) << socket_id;
    // Processors 0 and 1 sharing physical id 0 make one socket with the answer "2".
    EXPECT_EQ(Value(instance, "NumberOfLogicalProcessors"), std::to_string(e.processors.size())) << socket_id;
  }
}

}  // namespace
