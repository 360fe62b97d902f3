// The socket sub-tree of one SMBIOS processor structure, built from small
// structures made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "cpureport/report.h"
#include "ident/naming.h"
#include "infotree/info_item.h"
#include "res/labels.h"
#include "smbios/processor_report.h"
#include "smbios_test_support.h"

namespace smbios_test {
namespace {

// Feeds SMBIOSGetCPUInfo hand-made processor and cache structures through a fake host, then
// compares the tree, the log lines and the handles or instances asked for. A test fills
// ProcessorFields, turns it into bytes, adds it to the host and puts the host in service before
// the call. The fixture holds a test processor throughout, so the name and feature parts, which do
// not come from the structure, match between the expected and the real tree. Tables vary the field
// values and the structure length; single tests cover caches, the choice of instance and null
// results.
class ProcessorReportTest : public testing::Test {
 protected:
  // A member and not a local, so it is in place before the test body runs and the helpers that
  // work out expected names and features see the same processor.
  qelv::ScopedProcessor processor_{TestProcessor()};
};

struct ProcessorFields {
  // Long enough for every field set below; the last one, the third cache handle, ends at byte
  // 0x1F.
  uint8_t length = 0x23;
  // Number of a string in the set, counted from 1: 1 is "Slot 1" in the default set, and 0 means
  // no string.
  uint8_t socket = 1;
  std::vector<std::string> strings = {"Slot 1", "Intel"};
  // Shown as four hex pairs, one for each of the low four digits: 0x0673 gives 00-06-07-03.
  uint32_t id = 0x00000673;
  uint16_t external = 100;
  uint16_t speed = 550;
  // The low three bits choose the state and bit 6 means populated, so 0x41 is enabled and
  // populated.
  uint8_t status = 0x41;
  // 0xFFFF stands for no cache; such a handle is not looked up.
  uint16_t l1 = 0xFFFF, l2 = 0xFFFF, l3 = 0xFFFF;
  uint16_t handle = 0x0400;
};

Bytes Processor(const ProcessorFields& f) {
  return StructureBuilder(4, f.length, f.handle)
      .Byte(0x04, f.socket)
      .Byte(0x05, 3)     // central processor
      .Byte(0x06, 0x11)  // Pentium III
      .Byte(0x07, 2)     // manufacturer: string 2
      .Dword(0x08, f.id)
      .Dword(0x0C, 0x0383FBFF)
      .Word(0x12, f.external)
      .Word(0x14, 1000)  // max speed: not reported
      .Word(0x16, f.speed)
      .Byte(0x18, f.status)
      .Byte(0x19, 0x04)
      .Word(0x1A, f.l1)
      .Word(0x1C, f.l2)
      .Word(0x1E, f.l3)
      .Strings(f.strings)
      .Build();
}

// One size serves as both maximum and installed, and no speed is given, so the trees expected for
// these caches have no speed item.
Bytes Cache(uint16_t handle, uint16_t configuration, uint16_t size, uint16_t sram) {
  return StructureBuilder(7, 0x13, handle)
      .Word(0x05, configuration)
      .Word(0x07, size)
      .Word(0x09, size)
      .Word(0x0D, sram)
      .Build();
}

Node Status(std::vector<std::string> children) {
  Node n{Label(IDS_STATUS), "", {}};
  for (std::string& c : children) n.children.push_back(Leaf(c));
  return n;
}

// The two lines that each lookup of a cache logs, whether or not the structure is found. The
// handle is passed as text, in four hex digits.
std::vector<std::string> CacheLines(const char* handle) {
  return {std::string("QELVCPU:    SMBIOSGetCacheInfo( ") + handle + " )",
          std::string("QELVCPU:    Exit:SMBIOSGetCacheInfo( ") + handle + " )"};
}

// Joins lists in order, so that fixed lines and the results of CacheLines can be written as one
// expected log.
std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Lines that a call logs, on its own.
template <typename F>
std::vector<std::string> LinesOf(F call) {
  // The capture ends with this function, so the test below calls it before opening the capture for
  // the real report.
  LogCapture log;
  call();
  return log.lines();
}

// Gives the lines strictly between the first occurrences of two marks, without the marks
// themselves. The marks must be different lines.
std::vector<std::string> Slice(const std::vector<std::string>& lines, const std::string& after,
                               const std::string& before) {
  auto a = std::find(lines.begin(), lines.end(), after);
  auto b = std::find(lines.begin(), lines.end(), before);
  // A missing mark or a wrong order gives a made-up line and not an empty list, which could
  // otherwise match an empty expectation and hide the failure.
  if (a == lines.end() || b == lines.end() || b < a) return {"<missing>"};
  return std::vector<std::string>(a + 1, b);
}

TEST_F(ProcessorReportTest, BuildsTheWholeSocketSubTreeInOrder) {
  FakeHost host(2, 3);
  ProcessorFields f;
  // Only two handles are set; the third stays 0xFFFF, so no L3 item is expected.
  f.l1 = 0x0700;
  f.l2 = 0x0701;
  host.Add(Processor(f));
  // 0x0180 decodes to L1, internal, enabled, write back, and SRAM bit 3 is "Burst".
  host.Add(Cache(0x0700, 0x0180, 16, 0x0008));
  // 0x0281 differs in the level, 2, and in the write mode, which varies with the address; SRAM bit
  // 4 is "Pipeline Burst".
  host.Add(Cache(0x0701, 0x0281, 512, 0x0010));
  ScopedHost served(&host);

  // The lines that naming logs by itself, recorded first as a reference for the slice of the full
  // log checked at the end.
  const std::vector<std::string> name_lines = LinesOf([] {
    char a[256], b[256], c[256];
    GetCPUName(a, b, c, 256);
  });
  // The caller owns the tree that GetCPUInfoCore returns. Only its log lines matter here, so it is
  // deleted at once.
  const std::vector<std::string> core_lines = LinesOf([] { delete GetCPUInfoCore(0); });
  const std::string name_item = ExpectedNameItem();
  const Node feature = ExpectedFeatureTree();

  LogCapture log;
  std::unique_ptr<CInfoItem> socket(SMBIOSGetCPUInfo(0));
  ASSERT_NE(socket, nullptr);

  Node config1{Label(IDS_CACHE_CONFIGURATION),
               "",
               {Leaf("Not Socketed"), Leaf("Internal"), Leaf("Enabled"), Leaf("Write Back")}};
  Node config2{Label(IDS_CACHE_CONFIGURATION),
               "",
               {Leaf("Not Socketed"), Leaf("Internal"), Leaf("Enabled"), Leaf("Varies with Memory Address")}};
  // The order of the children is part of the check: name, socket, CPUID, the two clocks, the
  // caches, status and, last, the features.
  Node expected{"CPU1",
                "",
                {
                    Leaf(name_item),
                    Item(Label(IDS_SOCKET), "Slot 1"),
                    Item("CPUID", "00-06-07-03"),
                    Item(Label(IDS_CLOCK), "550 MHz"),
                    Item(Label(IDS_EXTERNAL_CLOCK), "100 MHz"),
                    Node{"L1 Cache",
                         "",
                         {Item(Label(IDS_SIZE), "16 KB"), Item(Label(IDS_MAX_CACHE_SIZE), "16 KB"),
                          Item(Label(IDS_CACHE_TYPE), "Burst"), config1}},
                    Node{"L2 Cache",
                         "",
                         {Item(Label(IDS_SIZE), "512 KB"), Item(Label(IDS_MAX_CACHE_SIZE), "512 KB"),
                          Item(Label(IDS_CACHE_TYPE), "Pipeline Burst"), config2}},
                    Status({"CPU Enabled", "CPU Socket Populated"}),
                    feature,
                }};
  EXPECT_EQ(ToNode(socket.get()), expected);
  EXPECT_EQ(Children(socket.get()).back()->m_strName, "CPU Feature");

  // The expected list has the report's own lines and those of the cache lookups, but none from
  // naming or the CPUID report. Those are checked below in the full log.
  EXPECT_EQ(
      log.ReportLines(),
      Concat({{"QELVCPU:    SMBIOSGetCPUInfo( 0 )", "QELVCPU:      Get SMBIOS_PROCESSORINFORMATION_TYPE",
               "QELVCPU:    Get Cache Information form SMBIOS..."},
              CacheLines("0700"),
              CacheLines("0701"),
              {"QELVCPU:    Get Cache Information form SMBIOS... - END", "QELVCPU:    EXIT:SMBIOSGetCPUInfo( 0 )"}}));
  // The whole log: first and last line are the report's own; naming runs
  // before the caches, the CPUID report after them.
  const std::vector<std::string>& all = log.lines();
  // Guards front() and back(), which must not be called on an empty vector.
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), "QELVCPU:    SMBIOSGetCPUInfo( 0 )");
  EXPECT_EQ(all.back(), "QELVCPU:    EXIT:SMBIOSGetCPUInfo( 0 )");
  // Naming must log the same lines as when called alone, and nothing else may come between these
  // two marks.
  EXPECT_EQ(Slice(all, "QELVCPU:      Get SMBIOS_PROCESSORINFORMATION_TYPE",
                  "QELVCPU:    Get Cache Information form SMBIOS..."),
            name_lines);
  EXPECT_EQ(
      Slice(all, "QELVCPU:    Get Cache Information form SMBIOS... - END", "QELVCPU:    EXIT:SMBIOSGetCPUInfo( 0 )"),
      core_lines);
}

// Socket designation, processor ID, clocks and status, one field at a time.
// The socket sub-tree without caches; a null clock text is the unknown label.
Node ExpectedSocket(const char* socket_text, const char* cpuid, const char* clock, const char* external,
                    const std::vector<std::string>& status_children) {
  // Expected for a clock of 0 and also for one that the structure is too short to hold, since both
  // read as 0.
  const std::string unknown = Label(IDS_UNKNOWN);
  return Node{"CPU1",
              "",
              {
                  Leaf(ExpectedNameItem()),
                  Item(Label(IDS_SOCKET), socket_text),
                  Item("CPUID", cpuid),
                  Item(Label(IDS_CLOCK), clock != nullptr ? clock : unknown),
                  Item(Label(IDS_EXTERNAL_CLOCK), external != nullptr ? external : unknown),
                  Status(status_children),
                  ExpectedFeatureTree(),
              }};
}

struct FieldCase {
  const char* what;
  uint8_t socket;
  std::vector<std::string> strings;
  // Only the low 16 bits show, a hex digit for each pair: 0x1632 gives 01-06-03-02. The upper half
  // is dropped, so 0x0FF206D5 gives 00-06-0D-05.
  uint32_t id;
  // Both are in MHz, and they stand in the opposite order to their expected texts below, where the
  // clock comes first.
  uint16_t external, speed;
  // 0xBF has 7 in its low three bits, which is "Other", and bit 6 clear, so no populated line
  // follows; the remaining bits have no effect.
  uint8_t status;
  // Empty when the string number is 0 or past the end of the set; the item itself is still there.
  const char* socket_text;
  const char* cpuid;
  // From 1000 MHz on the clock is shown in GHz, rounded to two decimals: 999 stays "999 MHz" and
  // 1999 becomes "2.00 GHz". The external clock has no such step, so 10400 remains "10400 MHz".
  const char* clock;  // null: the unknown label
  const char* external_text;
  // The state comes first; "CPU Socket Populated" follows only when bit 6 is set.
  std::vector<std::string> status_children;
};

// clang-format off
const FieldCase kFieldCases[] = {
    {"2.4 GHz", 1, {"CPU 1"}, 0x0000068A, 200, 2400, 0x41, "CPU 1", "00-06-08-0A", "2.40 GHz", "200 MHz",
     {"CPU Enabled", "CPU Socket Populated"}},
    {"999 MHz", 1, {"CPU 1"}, 0x0000068A, 133, 999, 0x41, "CPU 1", "00-06-08-0A", "999 MHz", "133 MHz",
     {"CPU Enabled", "CPU Socket Populated"}},
    {"1000 MHz", 1, {"CPU 1"}, 0x0000068A, 133, 1000, 0x41, "CPU 1", "00-06-08-0A", "1.00 GHz", "133 MHz",
     {"CPU Enabled", "CPU Socket Populated"}},
    {"rounded GHz", 1, {"CPU 1"}, 0x0000068A, 133, 1999, 0x41, "CPU 1", "00-06-08-0A", "2.00 GHz", "133 MHz",
     {"CPU Enabled", "CPU Socket Populated"}},
    {"1 MHz", 1, {"CPU 1"}, 0x0000068A, 1, 1, 0x41, "CPU 1", "00-06-08-0A", "1 MHz", "1 MHz",
     {"CPU Enabled", "CPU Socket Populated"}},
    {"external clock has no GHz form", 1, {"CPU 1"}, 0x0000068A, 10400, 2200, 0x41, "CPU 1", "00-06-08-0A",
     "2.20 GHz", "10400 MHz", {"CPU Enabled", "CPU Socket Populated"}},
    {"unknown clocks", 1, {"CPU 1"}, 0x0000068A, 0, 0, 0x41, "CPU 1", "00-06-08-0A", nullptr, nullptr,
     {"CPU Enabled", "CPU Socket Populated"}},
    {"type bits", 1, {"CPU 1"}, 0x00001632, 66, 300, 0x41, "CPU 1", "01-06-03-02", "300 MHz", "66 MHz",
     {"CPU Enabled", "CPU Socket Populated"}},
    {"extended family and model are not shown", 1, {"CPU 1"}, 0x0FF206D5, 100, 3100, 0x41, "CPU 1",
     "00-06-0D-05", "3.10 GHz", "100 MHz", {"CPU Enabled", "CPU Socket Populated"}},
    {"all bits", 1, {"CPU 1"}, 0xFFFFFFFF, 100, 3100, 0x41, "CPU 1", "0F-0F-0F-0F", "3.10 GHz", "100 MHz",
     {"CPU Enabled", "CPU Socket Populated"}},
    {"idle, not populated", 1, {"CPU 1"}, 0, 0, 0, 0x04, "CPU 1", "00-00-00-00", nullptr, nullptr,
     {"CPU is Idle"}},
    {"unknown status", 1, {"CPU 1"}, 0, 0, 0, 0x40, "CPU 1", "00-00-00-00", nullptr, nullptr,
     {"Unknown", "CPU Socket Populated"}},
    {"disabled by user", 1, {"CPU 1"}, 0, 0, 0, 0x42, "CPU 1", "00-00-00-00", nullptr, nullptr,
     {"CPU Disabled by User via BIOS Setup", "CPU Socket Populated"}},
    {"disabled by BIOS", 1, {"CPU 1"}, 0, 0, 0, 0x03, "CPU 1", "00-00-00-00", nullptr, nullptr,
     {"CPU Disabled by BIOS (Post Error)"}},
    {"reserved 5", 1, {"CPU 1"}, 0, 0, 0, 0x45, "CPU 1", "00-00-00-00", nullptr, nullptr,
     {"Reserved", "CPU Socket Populated"}},
    {"reserved 6", 1, {"CPU 1"}, 0, 0, 0, 0x06, "CPU 1", "00-00-00-00", nullptr, nullptr, {"Reserved"}},
    {"other, other bits ignored", 1, {"CPU 1"}, 0, 0, 0, 0xBF, "CPU 1", "00-00-00-00", nullptr, nullptr,
     {"Other"}},
    {"second string", 2, {"Intel", "Socket 478"}, 0x00000F29, 133, 2800, 0x41, "Socket 478", "00-0F-02-09",
     "2.80 GHz", "133 MHz", {"CPU Enabled", "CPU Socket Populated"}},
    {"no socket designation", 0, {"Intel"}, 0x00000F29, 133, 2800, 0x41, "", "00-0F-02-09", "2.80 GHz",
     "133 MHz", {"CPU Enabled", "CPU Socket Populated"}},
    {"string number past the set", 3, {"Intel", "Socket 478"}, 0x00000F29, 133, 2800, 0x41, "", "00-0F-02-09",
     "2.80 GHz", "133 MHz", {"CPU Enabled", "CPU Socket Populated"}},
    {"empty string set", 1, {}, 0x00000F29, 133, 2800, 0x41, "", "00-0F-02-09", "2.80 GHz", "133 MHz",
     {"CPU Enabled", "CPU Socket Populated"}},
};
// clang-format on

TEST_F(ProcessorReportTest, ReportsEachField) {
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(c.what);
    // A new host for each row, because instance 0 must be the structure of this row and not that
    // of the first.
    FakeHost host;
    // The cache handles and the length keep their defaults, so the tree has no cache items, as
    // ExpectedSocket assumes.
    ProcessorFields f;
    f.socket = c.socket;
    f.strings = c.strings;
    f.id = c.id;
    f.external = c.external;
    f.speed = c.speed;
    f.status = c.status;
    host.Add(Processor(f));
    ScopedHost served(&host);
    std::unique_ptr<CInfoItem> socket(SMBIOSGetCPUInfo(0));
    ASSERT_NE(socket, nullptr);
    const Node expected = ExpectedSocket(c.socket_text, c.cpuid, c.clock, c.external_text, c.status_children);
    EXPECT_EQ(ToNode(socket.get()), expected);
  }
}

TEST(SmbiosLabels, UnknownSpeedTextIsTheNotKnownLabel) {
  // Compared as bytes, so the result does not depend on the encoding of this source file.
  EXPECT_EQ(Label(IDS_UNKNOWN), "\x95\x73\x96\xBE");  // 不明 in CP932
}

TEST_F(ProcessorReportTest, NoCacheHandlesMeansNoCachesAndNoComplaint) {
  FakeHost host;
  host.Add(Processor(ProcessorFields{}));
  host.Add(Cache(0xFFFF, 0x0180, 16, 0x0008));  // a structure that happens to carry that handle
  ScopedHost served(&host);
  LogCapture log;
  std::unique_ptr<CInfoItem> socket(SMBIOSGetCPUInfo(0));
  ASSERT_NE(socket, nullptr);
  // Since a structure with handle 0xFFFF does exist, an empty list shows that the lookup was
  // skipped and did not merely fail.
  EXPECT_TRUE(host.handles_asked.empty());
  // Name, socket, CPUID, two clocks, status and features.
  EXPECT_EQ(socket->GetChildCount(), 7);
  // The two lines around the cache step are logged even when there is no cache to look up.
  EXPECT_EQ(log.ReportLines(), (std::vector<std::string>{
                                   "QELVCPU:    SMBIOSGetCPUInfo( 0 )",
                                   "QELVCPU:      Get SMBIOS_PROCESSORINFORMATION_TYPE",
                                   "QELVCPU:    Get Cache Information form SMBIOS...",
                                   "QELVCPU:    Get Cache Information form SMBIOS... - END",
                                   "QELVCPU:    EXIT:SMBIOSGetCPUInfo( 0 )",
                               }));
}

TEST_F(ProcessorReportTest, CacheHandleOfAMissingStructureIsLoggedAndSkipped) {
  FakeHost host;
  ProcessorFields f;
  f.l1 = 0x0700;
  // No structure with this handle is added below, so the middle lookup fails.
  f.l2 = 0x0799;
  f.l3 = 0x0702;
  host.Add(Processor(f));
  host.Add(Cache(0x0700, 0x0180, 16, 0x0008));
  // The low bits of 0x0182 are 2, so this one names itself L3.
  host.Add(Cache(0x0702, 0x0182, 0x8010, 0x0008));
  ScopedHost served(&host);
  LogCapture log;
  std::unique_ptr<CInfoItem> socket(SMBIOSGetCPUInfo(0));
  ASSERT_NE(socket, nullptr);
  // The failed second lookup must not stop the third.
  EXPECT_EQ(host.handles_asked, (std::vector<uint16_t>{0x0700, 0x0799, 0x0702}));
  std::vector<CInfoItem*> items = Children(socket.get());
  // The seven fixed items and the two caches that were found.
  ASSERT_EQ(items.size(), 9u);
  EXPECT_EQ(items[5]->m_strName, "L1 Cache");
  // L3 follows L1 directly: the missing cache leaves no empty item between them.
  EXPECT_EQ(items[6]->m_strName, "L3 Cache");
  EXPECT_EQ(std::string(items[7]->m_strName.c_str()), Label(IDS_STATUS));
  // The complaint comes after the exit line of the failed lookup and before the next lookup
  // starts.
  EXPECT_EQ(
      log.ReportLines(),
      Concat({{"QELVCPU:    SMBIOSGetCPUInfo( 0 )", "QELVCPU:      Get SMBIOS_PROCESSORINFORMATION_TYPE",
               "QELVCPU:    Get Cache Information form SMBIOS..."},
              CacheLines("0700"),
              CacheLines("0799"),
              {"    Invalid Cache Data in SMBIOS"},
              CacheLines("0702"),
              {"QELVCPU:    Get Cache Information form SMBIOS... - END", "QELVCPU:    EXIT:SMBIOSGetCPUInfo( 0 )"}}));
}

// A structure shorter than a field has no such field; its string set (no zero
// bytes but the terminators) is never read as one. Below 0x20 there are no cache
// handles at all, even when the first of them would fit.
struct ShortCase {
  // Each row lies at or near the point where a field becomes whole. The ID takes bytes 0x08 to
  // 0x0B, so 0x0B cuts it and 0x0C holds it; in the same way the external clock needs 0x14 and the
  // clock 0x18.
  uint8_t length;
  const char* socket_text;
  const char* cpuid;
  const char* clock;  // null: the unknown label
  const char* external_text;
  // A missing status byte reads as 0, which means "Unknown" and not populated.
  std::vector<std::string> status_children;
  // The handles take bytes 0x1A to 0x1F. At length 0x1F only the third is cut, yet none is asked
  // for; at 0x20 all three are.
  std::vector<uint16_t> handles_asked;
};

// clang-format off
const ShortCase kShortCases[] = {
    {0x04, "", "00-00-00-00", nullptr, nullptr, {"Unknown"}, {}},
    {0x05, "Slot 1", "00-00-00-00", nullptr, nullptr, {"Unknown"}, {}},
    {0x0B, "Slot 1", "00-00-00-00", nullptr, nullptr, {"Unknown"}, {}},
    {0x0C, "Slot 1", "00-06-07-03", nullptr, nullptr, {"Unknown"}, {}},
    {0x13, "Slot 1", "00-06-07-03", nullptr, nullptr, {"Unknown"}, {}},
    {0x14, "Slot 1", "00-06-07-03", nullptr, "100 MHz", {"Unknown"}, {}},
    {0x17, "Slot 1", "00-06-07-03", nullptr, "100 MHz", {"Unknown"}, {}},
    {0x18, "Slot 1", "00-06-07-03", "550 MHz", "100 MHz", {"Unknown"}, {}},
    {0x1A, "Slot 1", "00-06-07-03", "550 MHz", "100 MHz", {"CPU Enabled", "CPU Socket Populated"}, {}},
    {0x1F, "Slot 1", "00-06-07-03", "550 MHz", "100 MHz", {"CPU Enabled", "CPU Socket Populated"}, {}},
    {0x20, "Slot 1", "00-06-07-03", "550 MHz", "100 MHz", {"CPU Enabled", "CPU Socket Populated"},
     {0x0700, 0x0701, 0x0702}},
};
// clang-format on

TEST_F(ProcessorReportTest, ShortStructuresReadOnlyTheirOwnFields) {
  for (const ShortCase& c : kShortCases) {
    SCOPED_TRACE(testing::Message() << "length " << int(c.length));
    FakeHost host;
    ProcessorFields f;
    f.length = c.length;
    // The long string reaches over the offsets of the missing fields. At length 0x04 the status
    // offset 0x18 falls among the letters, and 'A' is 0x41, so a read past the end would show an
    // enabled, populated processor.
    f.strings = {"Slot 1", std::string(48, 'A')};
    // No caches with these handles are added, so every lookup fails. The tree therefore stays free
    // of caches, while handles_asked still shows which handles were tried.
    f.l1 = 0x0700;
    f.l2 = 0x0701;
    f.l3 = 0x0702;
    host.Add(Processor(f));
    ScopedHost served(&host);
    LogCapture log;
    std::unique_ptr<CInfoItem> socket(SMBIOSGetCPUInfo(0));
    ASSERT_NE(socket, nullptr);
    const Node expected = ExpectedSocket(c.socket_text, c.cpuid, c.clock, c.external_text, c.status_children);
    EXPECT_EQ(ToNode(socket.get()), expected);
    EXPECT_EQ(host.handles_asked, c.handles_asked);
    const std::vector<std::string> lines = log.ReportLines();
    // One complaint for each handle asked for, so none at all below length 0x20.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "    Invalid Cache Data in SMBIOS"),
              static_cast<long>(c.handles_asked.size()));
  }
}

TEST_F(ProcessorReportTest, SocketNumberSelectsTheInstanceAndNamesTheItem) {
  FakeHost host;
  for (const char* name : {"CPU 1", "CPU 2", "CPU 3"}) {
    ProcessorFields f;
    f.strings = {name};
    // All three processors keep the same default handle, so the choice can rest only on their
    // order among structures of the processor type.
    host.Add(Processor(f));
    host.Add(Cache(0x0700, 0x0180, 16, 0x0008));  // other types in between
  }
  ScopedHost served(&host);
  std::unique_ptr<CInfoItem> third(SMBIOSGetCPUInfo(2));
  ASSERT_NE(third, nullptr);
  // The item name is the instance number plus one, so instance 2 is "CPU3". The "CPU 3" with a
  // space below is the string from the structure.
  EXPECT_EQ(third->m_strName, "CPU3");
  EXPECT_EQ(Children(third.get())[1]->m_strValue, "CPU 3");
  // The wanted instance is asked for directly, without going through 0 and 1 first.
  EXPECT_EQ(host.instances_asked, std::vector<int>{2});
}

TEST_F(ProcessorReportTest, NoStructureGivesNullAfterEntryAndExitLines) {
  FakeHost host;
  host.Add(Processor(ProcessorFields{}));
  ScopedHost served(&host);
  LogCapture log;
  // The host has a single processor structure, instance 0, so instance 1 is the first one missing.
  EXPECT_EQ(SMBIOSGetCPUInfo(1), nullptr);
  // This is the full log and not the report lines alone, so it also shows that naming and the
  // CPUID report did not log anything when there is no structure.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"QELVCPU:    SMBIOSGetCPUInfo( 1 )", "QELVCPU:    EXIT:SMBIOSGetCPUInfo( 1 )"}));
}

TEST_F(ProcessorReportTest, NoHostServicesGiveNull) {
  // Without host services the result is null, as for a missing structure, and the caller needs no
  // separate case.
  ScopedHost served(nullptr);
  EXPECT_EQ(SMBIOSGetCPUInfo(0), nullptr);
}

}  // namespace
}  // namespace smbios_test
