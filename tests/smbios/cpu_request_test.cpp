// GetCPUInfo when the host lends SMBIOS processor structures: the count
// item, one sub-tree per socket, and as many sockets asked for as there
// are logical processors.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "infotree/info_item.h"
#include "module/exports.h"
#include "res/labels.h"
#include "smbios/processor_report.h"
#include "smbios_test_support.h"

namespace smbios_test {
namespace {

// Runs GetCPUInfo against a fake host and checks the tree it builds, the instances it asks for and
// the order of its log lines. Each test sets a processor with a chosen logical count, fills the
// host with structures and puts it in service before the call. Structures beyond the logical count
// are not asked for, and requests beyond the last structure add no item. The finished tree is held
// in g_pRootItem, so the tests do not delete it; StopDLL does that after each test.
Bytes ProcessorStructure(const std::string& socket, uint16_t handle) {
  return StructureBuilder(4, 0x23, handle)
      .Byte(0x04, 1)
      .Dword(0x08, 0x00000673)
      .Word(0x12, 100)
      .Word(0x16, 550)
      .Byte(0x18, 0x41)
      .Word(0x1A, 0xFFFF)
      .Word(0x1C, 0xFFFF)
      .Word(0x1E, 0xFFFF)
      .Strings({socket})
      .Build();
}

struct RequestCase {
  const char* what;
  int structures;
  unsigned processors;
  // Runs from 0 to processors - 1 even after a miss: two structures with eight processors still
  // mean eight requests.
  std::vector<int> instances_asked;
  std::vector<std::string> sockets;  // names of the socket items, in order
};

const RequestCase kRequestCases[] = {
    {"one structure, two logical processors", 1, 2, {0, 1}, {"CPU1"}},
    {"two structures, one logical processor", 2, 1, {0}, {"CPU1"}},
    {"two structures, two logical processors", 2, 2, {0, 1}, {"CPU1", "CPU2"}},
    {"four structures, two logical processors", 4, 2, {0, 1}, {"CPU1", "CPU2"}},
    {"two structures, eight logical processors", 2, 8, {0, 1, 2, 3, 4, 5, 6, 7}, {"CPU1", "CPU2"}},
};

class CpuRequestTest : public testing::Test {
 protected:
  // Runs when the test body has ended and its fake host is gone, so freeing the tree must not
  // depend on the host.
  void TearDown() override { StopDLL(); }
};

TEST_F(CpuRequestTest, SmbiosPathReportsTheCountAndTheSockets) {
  for (const RequestCase& c : kRequestCases) {
    SCOPED_TRACE(c.what);
    qelv::ScopedProcessor processor(TestProcessor(c.processors));
    // Built under this row's processor, but before the log capture starts, so that its own work
    // leaves no lines there.
    const Node feature = ExpectedFeatureTree();
    FakeHost host;
    for (int i = 0; i < c.structures; ++i) host.Add(ProcessorStructure("Socket " + std::to_string(i), 0x0400 + i));
    ScopedHost served(&host);
    LogCapture log;

    CInfoItem* root = GetCPUInfo();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, g_pRootItem);
    EXPECT_EQ(std::string(root->m_strName.c_str()), Label(IDS_CPU_INFO));
    EXPECT_TRUE(root->m_strValue.IsEmpty());
    EXPECT_EQ(root->m_dwAttribute, 0u);
    EXPECT_EQ(host.instances_asked, c.instances_asked);

    std::vector<CInfoItem*> children = Children(root);
    // One more than the sockets because the count item comes first; socket i is therefore child i
    // + 1.
    ASSERT_EQ(children.size(), c.sockets.size() + 1);
    // The count is that of the logical processors, not of the structures: one structure with two
    // processors gives "2".
    EXPECT_EQ(ToNode(children[0]), Item(Label(IDS_CPU_COUNT2), std::to_string(c.processors)));
    for (size_t i = 0; i < c.sockets.size(); ++i) {
      Node socket = ToNode(children[i + 1]);
      EXPECT_EQ(socket.name, c.sockets[i]);
      ASSERT_GE(socket.children.size(), 2u);
      // Child 0 is the processor name and child 1 the socket designation, here the string given to
      // structure i.
      EXPECT_EQ(socket.children[1].value, "Socket " + std::to_string(i));
      EXPECT_EQ(socket.children.back(), feature);
    }

    const std::vector<std::string> lines = log.ReportLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "QELVCPU:    CPU Information");
    EXPECT_EQ(lines[1], "QELVCPU:    SMBIOSGetCPUInfo( 0 )");
    // Logged once for each request, not once for each socket.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "QELVCPU:    USE SMBIOS..."), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "QELVCPU:    EXIT:SMBIOSGetCPUInfo( 0 )"), 1);
  }
}

// The first socket is reported before the others are asked for: the
// "USE SMBIOS..." line sits between socket 0 and socket 1.
TEST_F(CpuRequestTest, FirstSocketDecidesThePathBeforeTheOthersAreAsked) {
  qelv::ScopedProcessor processor(TestProcessor(2));
  FakeHost host;
  host.Add(ProcessorStructure("A", 0x0400));
  host.Add(ProcessorStructure("B", 0x0401));
  ScopedHost served(&host);
  LogCapture log;
  GetCPUInfo();
  const std::vector<std::string> lines = log.ReportLines();
  auto use = std::find(lines.begin(), lines.end(), "QELVCPU:    USE SMBIOS...");
  auto exit0 = std::find(lines.begin(), lines.end(), "QELVCPU:    EXIT:SMBIOSGetCPUInfo( 0 )");
  auto enter1 = std::find(lines.begin(), lines.end(), "QELVCPU:    SMBIOSGetCPUInfo( 1 )");
  ASSERT_NE(use, lines.end());
  // Positions in the log are compared, so a smaller iterator means an earlier line.
  EXPECT_LT(exit0, use);
  EXPECT_LT(use, enter1);
}

// A socket in the middle that gives nothing leaves no gap marker.
TEST_F(CpuRequestTest, MissingLaterSocketsLeaveNoGap) {
  qelv::ScopedProcessor processor(TestProcessor(3));
  FakeHost host;
  host.Add(ProcessorStructure("only", 0x0400));
  ScopedHost served(&host);
  CInfoItem* root = GetCPUInfo();
  // The count item and one socket, although three instances were asked for.
  EXPECT_EQ(root->GetChildCount(), 2);
  EXPECT_EQ(host.instances_asked, (std::vector<int>{0, 1, 2}));
}

// Two requests in a row: the second tree replaces the first entirely.
TEST_F(CpuRequestTest, EachRequestBuildsAFreshTree) {
  qelv::ScopedProcessor processor(TestProcessor(1));
  FakeHost host;
  host.Add(ProcessorStructure("first", 0x0400));
  ScopedHost served(&host);
  GetCPUInfo();
  CInfoItem* second = GetCPUInfo();
  // Two children and not four: nothing of the first tree is carried over. Its pointer is not kept
  // above, because the second request replaces that tree.
  ASSERT_EQ(second->GetChildCount(), 2);
  EXPECT_EQ(second, g_pRootItem);
  // Socket numbers start again at 1 with each request.
  EXPECT_EQ(Children(second)[1]->m_strName, "CPU1");
}

}  // namespace
}  // namespace smbios_test
