// Socket and cache sub-trees of real SMBIOS tables, read by the host's
// table reader and served to the module as qelvcheck serves them, checked
// field by field against dmidecode's decoding of the same table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/smbios_table.h"
#include "infotree/info_item.h"
#include "module/exports.h"
#include "res/labels.h"
#include "smbios/processor_report.h"
#include "smbios_test_support.h"
#include "support/real_smbios.h"

namespace smbios_test {
namespace {

using qelv::host::SmbiosTable;
using qelv_test::DmiBlock;
using qelv_test::DmidecodeOf;
using qelv_test::DmidecodePath;
using qelv_test::DmiOutput;
using qelv_test::RealSmbiosPath;
using qelv_test::RealSmbiosTable;

const std::string kDataDir = std::string(QELV_TEST_DATA) + "/smbios/";

// ---- what dmidecode's texts mean in the report ----------------------------

int SizeKB(const std::string& text) {
  // Converts to kilobytes, so "2 MB" gives 2 * 1024 = 2048. A unit other than kB, MB or GB is
  // recorded as a failure and the bare number is returned, so the tree comparison still runs.
  unsigned n = 0;
  // Zero-filled so that unit is a valid empty string if the scan fails; "%7s" leaves the eighth
  // byte for the terminator.
  char unit[8] = {0};
  EXPECT_EQ(std::sscanf(text.c_str(), "%u %7s", &n, unit), 2) << text;
  if (std::strcmp(unit, "MB") == 0) return static_cast<int>(n * 1024);
  if (std::strcmp(unit, "GB") == 0) return static_cast<int>(n * 1024 * 1024);
  EXPECT_STREQ(unit, "kB") << text;
  return static_cast<int>(n);
}

std::string Kb(int kb) { return std::to_string(kb) + " KB"; }

// A missing key is recorded as a failure and read as an empty string, so end() is not
// dereferenced. EXPECT is used because gtest's ASSERT macros cannot return from a function that
// yields a value.
std::string Field(const DmiBlock& b, const char* key) {
  auto it = b.fields.find(key);
  EXPECT_NE(it, b.fields.end()) << "dmidecode block 0x" << std::hex << b.handle << " lacks " << key;
  return it == b.fields.end() ? std::string() : it->second;
}

// With ghz set, clocks from 1000 MHz up are shown in GHz with two decimals: 1600 gives "1.60 GHz",
// while 550 stays "550 MHz". Without it a clock stays in MHz whatever its size.
std::string ClockText(const std::string& dmi, bool ghz) {
  if (dmi == "Unknown") return Label(IDS_UNKNOWN);
  unsigned mhz = 0;
  EXPECT_EQ(std::sscanf(dmi.c_str(), "%u MHz", &mhz), 1) << dmi;
  char text[32];
  if (ghz && mhz >= 1000) {
    std::snprintf(text, sizeof(text), "%.2f GHz", mhz / 1000.0);
  } else {
    std::snprintf(text, sizeof(text), "%u MHz", mhz);
  }
  return text;
}

// The ID bytes are printed in memory order, low byte first, and only the first four are needed.
// Signature 0x000006D8 arrives as "D8 06 00 00"; splitting the second byte and then the first into
// nibbles gives "00-06-0D-08".
std::string CpuidText(const std::string& id) {
  unsigned b[4] = {};
  EXPECT_EQ(std::sscanf(id.c_str(), "%x %x %x %x", &b[0], &b[1], &b[2], &b[3]), 4) << id;
  char text[32];
  std::snprintf(text, sizeof(text), "%02X-%02X-%02X-%02X", b[1] >> 4, b[1] & 0xF, b[0] >> 4, b[0] & 0xF);
  return text;
}

// dmidecode names no CPU status for an empty socket: that one is read from
// the structure.
Node StatusNode(const std::string& dmi, uint8_t raw_status) {
  // Keyed by the words dmidecode prints after "Populated, "; the values are the texts expected in
  // the report.
  static const std::map<std::string, std::string> kStatus = {
      {"Unknown", "Unknown"},
      {"Enabled", "CPU Enabled"},
      {"Disabled By User", "CPU Disabled by User via BIOS Setup"},
      {"Disabled By BIOS", "CPU Disabled by BIOS (Post Error)"},
      {"Idle", "CPU is Idle"},
      {"<OUT OF SPEC>", "Reserved"},
      {"Other", "Other"},
  };
  // Indexed by the low three bits of the status byte, so it needs all eight entries, including the
  // two reserved codes 5 and 6.
  static const char* const kByBits[] = {"Unknown",
                                        "CPU Enabled",
                                        "CPU Disabled by User via BIOS Setup",
                                        "CPU Disabled by BIOS (Post Error)",
                                        "CPU is Idle",
                                        "Reserved",
                                        "Reserved",
                                        "Other"};
  Node n{Label(IDS_STATUS), "", {}};
  const std::string populated = "Populated, ";
  if (dmi.compare(0, populated.size(), populated) == 0) {
    auto it = kStatus.find(dmi.substr(populated.size()));
    EXPECT_NE(it, kStatus.end()) << dmi;
    // A text without a mapping has already failed above; using it unchanged makes it visible in
    // the tree comparison too.
    n.children.push_back(Leaf(it != kStatus.end() ? it->second : dmi));
    n.children.push_back(Leaf("CPU Socket Populated"));
  } else {
    EXPECT_EQ(dmi, "Unpopulated");
    // Bit 6 of the status byte marks a populated socket. It has to agree with dmidecode before the
    // low bits alone are used: 0x41 would be a populated, enabled CPU, 0x01 an empty socket.
    EXPECT_EQ(raw_status & 0x40, 0);
    n.children.push_back(Leaf(kByBits[raw_status & 7]));
  }
  return n;
}

// Builds the expected cache node with its children in report order: size, maximum size, speed if
// known, SRAM type if there is one, then the configuration. raw must be the structure that b was
// decoded from, because some values are read from its bytes.
Node CacheNode(const DmiBlock& b, const uint8_t* raw, const DmiOutput& dmi) {
  const std::string config = Field(b, "Configuration");  // "Enabled, Not Socketed, Level 1"
  int level = 0;
  size_t at = config.rfind("Level ");
  EXPECT_NE(at, std::string::npos) << config;
  // Skips the six characters of "Level " to reach the digit. If the text names no level, the node
  // becomes "L0 Cache" besides the failure already recorded.
  if (at != std::string::npos) level = std::atoi(config.c_str() + at + 6);
  Node n{"L" + std::to_string(level) + " Cache", "", {}};
  // From a 27-byte structure (SMBIOS 3.1) dmidecode shows the 32-bit size
  // fields, which jcreekmore-dmi.0.bin leaves 0; the report shows the
  // 16-bit ones, so those are read from the structure.
  int installed = SizeKB(Field(b, "Installed Size"));
  int maximum = SizeKB(Field(b, "Maximum Size"));
  if (raw[1] >= 0x1B) {
    // Bit 15 selects 64 KB units instead of 1 KB units: 0x8020 is 32 * 64 = 2048 KB, and 0x0800 is
    // 2048 KB as well.
    auto kb = [](unsigned w) { return static_cast<int>((w & 0x8000) ? (w & 0x7FFF) * 64 : (w & 0x7FFF)); };
    maximum = kb(raw[0x07] | (raw[0x08] << 8));
    installed = kb(raw[0x09] | (raw[0x0A] << 8));
  }
  n.children.push_back(Item(Label(IDS_SIZE), Kb(installed)));
  n.children.push_back(Item(Label(IDS_MAX_CACHE_SIZE), Kb(maximum)));

  // True from SMBIOS 2.1 on. The second term covers later major versions whose minor is 0, such as
  // 3.0, which the first term rejects.
  bool version_has_speed = (dmi.major >= 2 && dmi.minor >= 1) || dmi.major > 2;
  auto speed = b.fields.find("Speed");
  // Looked up directly instead of through Field, because a missing speed is legitimate here: it
  // only means that the report has no speed item.
  if (version_has_speed && speed != b.fields.end() && speed->second != "Unknown") {
    unsigned ns = 0;
    EXPECT_EQ(std::sscanf(speed->second.c_str(), "%u ns", &ns), 1) << speed->second;
    n.children.push_back(Item(Label(IDS_CACHE_SPEED), std::to_string(ns) + " ns"));
  }

  // dmidecode shows the seven defined SRAM types only; the reserved bits
  // come from the structure.
  std::string types = Field(b, "Installed SRAM Type");
  // "None" covers only the seven defined bits. Clearing it lets reserved bits found below stand
  // alone, and leaves the type item out when there are none.
  if (types == "None") types.clear();
  // Both spellings have nine characters, and the replacement no longer matches the search, so the
  // loop ends.
  for (size_t p = types.find("Non-burst"); p != std::string::npos; p = types.find("Non-burst"))
    types.replace(p, 9, "Non-Burst");
  uint16_t sram = static_cast<uint16_t>(raw[0x0D] | (raw[0x0E] << 8));
  // Bits 0 to 6 are already in the text from dmidecode. A word of 0x0082 therefore gives "Unknown
  // Reserved(B7)".
  for (int bit = 7; bit < 16; ++bit) {
    if ((sram & (1u << bit)) == 0) continue;
    if (!types.empty()) types += ' ';
    types += "Reserved(B" + std::to_string(bit) + ")";
  }
  if (!types.empty()) n.children.push_back(Item(Label(IDS_CACHE_TYPE), types));

  // Reserved and unknown codes map to an empty text, so their leaf is still present and the
  // configuration keeps four children. at() throws on a text that is not listed here, which ends
  // the test instead of comparing a made-up value.
  static const std::map<std::string, std::string> kLocation = {
      {"Internal", "Internal"}, {"External", "External"}, {"Reserved", ""}, {"Unknown", ""}};
  static const std::map<std::string, std::string> kMode = {{"Write Through", "Write Through"},
                                                           {"Write Back", "Write Back"},
                                                           {"Varies With Memory Address", "Varies with Memory Address"},
                                                           {"Unknown", ""}};
  Node c{Label(IDS_CACHE_CONFIGURATION), "", {}};
  // Searches for the negative form, since "Socketed" is also part of "Not Socketed".
  c.children.push_back(Leaf(config.find("Not Socketed") != std::string::npos ? "Not Socketed" : "Socketed"));
  c.children.push_back(Leaf(kLocation.at(Field(b, "Location"))));
  c.children.push_back(Leaf(config.compare(0, 8, "Enabled,") == 0 ? "Enabled" : "Disabled"));
  c.children.push_back(Leaf(kMode.at(Field(b, "Operational Mode"))));
  n.children.push_back(c);
  return n;
}

// gtest builds a new fixture for each table, so the test processor is set up before the body runs
// and held until it ends.
class RealTableTest : public testing::TestWithParam<RealSmbiosTable> {
 protected:
  qelv::ScopedProcessor processor_{TestProcessor()};
};

// The same file goes through two readers: the host's table, served to the module, and dmidecode,
// whose blocks supply most of the expected values. For each socket both the tree and the log lines
// are predicted first and then compared with one call to the module.
TEST_P(RealTableTest, SocketsMatchDmidecode) {
  const RealSmbiosTable& t = GetParam();
  ASSERT_FALSE(DmidecodePath().empty()) << "dmidecode is not installed (Debian package dmidecode)";
  SmbiosTable table;
  qelv::host::SmbiosLoadResult loaded = table.Load(RealSmbiosPath(t));
  ASSERT_TRUE(loaded.ok) << loaded.error;

  const DmiOutput dmi = DmidecodeOf(t);
  ASSERT_GT(dmi.major, 0) << "dmidecode did not read " << t.name;
  std::vector<const DmiBlock*> processors;
  // Table order is kept, so entry i should be type 4 instance i of the host's reader; the handle
  // check in the loop confirms it.
  for (const DmiBlock& b : dmi.blocks)
    if (b.type == 4) processors.push_back(&b);
  // Fatal, because the loop below indexes processors up to t.sockets.
  ASSERT_EQ(static_cast<int>(processors.size()), t.sockets);

  // Declared before served, so that it is destroyed after the module's entries have been cleared.
  TableHost host(table);
  ScopedHost served(&host);
  // These depend on the test processor and not on the socket, so one copy serves the whole loop.
  const Node feature = ExpectedFeatureTree();
  const std::string name_item = ExpectedNameItem();

  for (int i = 0; i < t.sockets; ++i) {
    const DmiBlock& p = *processors[i];
    SCOPED_TRACE(testing::Message() << "socket " << i << ", handle 0x" << std::hex << p.handle);
    const uint8_t* raw = table.StructByTypeInstance(4, i);
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(raw[2] | (raw[3] << 8), p.handle);

    Node expected{"CPU" + std::to_string(i + 1), "", {Leaf(name_item)}};
    std::string socket = Field(p, "Socket Designation");
    // Byte 4 is the number of the socket's string. Number 0 means no string, and a number beyond
    // the string set prints as "<BAD INDEX>"; the report shows both as an empty value. A real
    // string that reads "Not Specified" has a nonzero number and is kept.
    if (raw[4] == 0) {
      EXPECT_EQ(socket, "Not Specified");
      socket.clear();
    } else if (socket == "<BAD INDEX>") {
      socket.clear();
    }
    expected.children.push_back(Item(Label(IDS_SOCKET), socket));
    expected.children.push_back(Item("CPUID", CpuidText(Field(p, "ID"))));
    expected.children.push_back(Item(Label(IDS_CLOCK), ClockText(Field(p, "Current Speed"), true)));
    expected.children.push_back(Item(Label(IDS_EXTERNAL_CLOCK), ClockText(Field(p, "External Clock"), false)));

    // The expected log grows alongside the tree. Its lines are compared exactly, so their order
    // here must be the order in which the module writes them.
    std::vector<std::string> lines = {"QELVCPU:    SMBIOSGetCPUInfo( " + std::to_string(i) + " )",
                                      "QELVCPU:      Get SMBIOS_PROCESSORINFORMATION_TYPE",
                                      "QELVCPU:    Get Cache Information form SMBIOS..."};
    for (const char* key : {"L1 Cache Handle", "L2 Cache Handle", "L3 Cache Handle"}) {
      auto it = p.fields.find(key);
      unsigned handle = 0;
      // A cache without a handle has words in this field instead of a hex number, so the scan
      // fails and the level adds neither log lines nor a node.
      if (it == p.fields.end() || std::sscanf(it->second.c_str(), "0x%x", &handle) != 1) continue;
      char hex[8];
      std::snprintf(hex, sizeof(hex), "%04X", handle);
      lines.push_back(std::string("QELVCPU:    SMBIOSGetCacheInfo( ") + hex + " )");
      lines.push_back(std::string("QELVCPU:    Exit:SMBIOSGetCacheInfo( ") + hex + " )");
      const DmiBlock* cache = dmi.ByHandle(static_cast<uint16_t>(handle));
      // A handle that no structure carries still logs entry and exit; the invalid-data line
      // follows and no cache node is added.
      if (cache == nullptr) {
        lines.push_back("    Invalid Cache Data in SMBIOS");
        continue;
      }
      // Fatal, since CacheNode would otherwise read cache fields from a structure of another type.
      ASSERT_EQ(cache->type, 7) << key;
      const uint8_t* raw_cache = table.StructByHandle(static_cast<uint16_t>(handle));
      ASSERT_NE(raw_cache, nullptr);
      expected.children.push_back(CacheNode(*cache, raw_cache, dmi));
    }
    lines.push_back("QELVCPU:    Get Cache Information form SMBIOS... - END");
    lines.push_back("QELVCPU:    EXIT:SMBIOSGetCPUInfo( " + std::to_string(i) + " )");

    // Offset 0x18 is the status byte, needed only when the socket is empty.
    expected.children.push_back(StatusNode(Field(p, "Status"), raw[0x18]));
    expected.children.push_back(feature);

    // Created right before the call, so the lines compared are those of this socket. The returned
    // tree belongs to the caller, hence the unique_ptr.
    LogCapture log;
    std::unique_ptr<CInfoItem> item(SMBIOSGetCPUInfo(i));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(ToNode(item.get()), expected);
    EXPECT_EQ(log.ReportLines(), lines);
  }
  // Instances count from 0, so t.sockets is the first index past the end and must yield null.
  EXPECT_EQ(SMBIOSGetCPUInfo(t.sockets), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, RealTableTest, testing::ValuesIn(qelv_test::RealSmbiosTables()),
                         qelv_test::RealSmbiosTestName);

// dmidecode refuses the libsmbios files as they are (their entry point names
// a physical address). This one, read from its bytes by hand:
//   type 4 @0x0400, length 0x20: socket "Microprocessor", ID 0x000006D8,
//     external clock 0x0085, current speed 0x0640, status 0x41,
//     caches 0x0700, 0x0701, 0xFFFF
//   type 7 @0x0700: configuration 0x0180, max 0x0008, installed 0x0008,
//     SRAM 0x0002, speed 0
//   type 7 @0x0701: configuration 0x0281, max 0x0800, installed 0x0800,
//     SRAM 0x0010, speed 15; SMBIOS 2.3.
TEST(RealTableByHand, LatitudeD610) {
  qelv::ScopedProcessor processor(TestProcessor());
  SmbiosTable table;
  ASSERT_TRUE(table.Load(kDataDir + "libsmbios-latitude_D610.dat").ok);
  TableHost host(table);
  ScopedHost served(&host);
  std::unique_ptr<CInfoItem> socket(SMBIOSGetCPUInfo(0));
  ASSERT_NE(socket, nullptr);
  // Clock 0x0640 is 1600 MHz and 0x0085 is 133 MHz. Configuration 0x0180 has level bits 0 (L1),
  // bit 7 set (enabled) and mode 1 (write back); 0x0281 has level bits 1 (L2), bit 7 set and mode
  // 2 (varies). Speed 0 leaves the L1 node without a speed item, and handle 0xFFFF means there is
  // no L3 node.
  Node expected{
      "CPU1",
      "",
      {
          Leaf(ExpectedNameItem()),
          Item(Label(IDS_SOCKET), "Microprocessor"),
          Item("CPUID", "00-06-0D-08"),
          Item(Label(IDS_CLOCK), "1.60 GHz"),
          Item(Label(IDS_EXTERNAL_CLOCK), "133 MHz"),
          Node{"L1 Cache",
               "",
               {
                   Item(Label(IDS_SIZE), "8 KB"),
                   Item(Label(IDS_MAX_CACHE_SIZE), "8 KB"),
                   Item(Label(IDS_CACHE_TYPE), "Unknown"),
                   Node{Label(IDS_CACHE_CONFIGURATION),
                        "",
                        {Leaf("Not Socketed"), Leaf("Internal"), Leaf("Enabled"), Leaf("Write Back")}},
               }},
          Node{"L2 Cache",
               "",
               {
                   Item(Label(IDS_SIZE), "2048 KB"),
                   Item(Label(IDS_MAX_CACHE_SIZE), "2048 KB"),
                   Item(Label(IDS_CACHE_SPEED), "15 ns"),
                   Item(Label(IDS_CACHE_TYPE), "Pipeline Burst"),
                   Node{Label(IDS_CACHE_CONFIGURATION),
                        "",
                        {Leaf("Not Socketed"), Leaf("Internal"), Leaf("Enabled"), Leaf("Varies with Memory Address")}},
               }},
          Node{Label(IDS_STATUS), "", {Leaf("CPU Enabled"), Leaf("CPU Socket Populated")}},
          ExpectedFeatureTree(),
      }};
  EXPECT_EQ(ToNode(socket.get()), expected);
  EXPECT_EQ(SMBIOSGetCPUInfo(1), nullptr);
}

// The whole request over a four-socket server: as many sockets as there
// are logical processors, at most as many as the table holds.
TEST(RealTableRequest, FourSocketServer) {
  SmbiosTable table;
  ASSERT_TRUE(table.Load(kDataDir + "ProLiant-DL580-G5.0.dmidump").ok);
  TableHost host(table);
  ScopedHost served(&host);
  // One count above the table's four sockets and one below it, so that each limit decides once: 16
  // processors give 4 sockets, 2 give 2.
  for (unsigned processors : {16u, 2u}) {
    SCOPED_TRACE(processors);
    // Scoped to the loop body, so each pass runs with its own processor count.
    qelv::ScopedProcessor processor(TestProcessor(processors));
    CInfoItem* root = GetCPUInfo();
    std::vector<CInfoItem*> children = Children(root);
    size_t sockets = processors < 4 ? processors : 4;
    // The extra child is the processor count at index 0, which shifts socket i to index i + 1.
    ASSERT_EQ(children.size(), sockets + 1);
    EXPECT_EQ(ToNode(children[0]), Item(Label(IDS_CPU_COUNT2), std::to_string(processors)));
    for (size_t i = 0; i < sockets; ++i) {
      EXPECT_EQ(children[i + 1]->m_strName, ("CPU" + std::to_string(i + 1)).c_str());
      // Index 1 is the socket designation; index 0 holds the processor name.
      EXPECT_EQ(Children(children[i + 1])[1]->m_strValue, ("Proc " + std::to_string(i + 1)).c_str());
    }
  }
  StopDLL();
}

}  // namespace
}  // namespace smbios_test
