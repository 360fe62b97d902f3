// GetCPUInfo on the CPUID path: one child below the root, and each request
// frees the tree of the one before, with its trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "infotree/info_item.h"
#include "module/exports.h"
#include "platform/debug_output.h"
#include "platform/processor.h"

namespace {

// A Pentium Pro: maximum standard leaf 2, clock known.
qelv::CpuidTable PentiumPro() {
  qelv::CpuidTable t;
  t.leaves[0] = {2, 0x756E6547, 0x6C65746E, 0x49656E69};
  t.leaves[1] = {0x00000619, 0, 0, 0x0000F9FF};
  t.leaves[2] = {0x03020101, 0, 0, 0x06040A42};
  t.clock_mhz = 200;
  return t;
}

int CountItems(const CInfoItem* item) {
  int n = 1;
  for (POSITION p = item->m_children.GetHeadPosition(); p != nullptr;) n += CountItems(item->m_children.GetNext(p));
  return n;
}

TEST(CpuRequest, WithoutHostServicesOneCpuidReport) {
  qelv::ScopedProcessor cpu(PentiumPro());
  SetCTEntryPoint(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  CInfoItem* root = GetCPUInfo();
  ASSERT_EQ(root, g_pRootItem);
  EXPECT_STREQ(root->m_strName, "CPU\x8F\xEE\x95\xF1");
  EXPECT_TRUE(root->m_strValue.IsEmpty());
  EXPECT_EQ(root->m_dwAttribute, 0u);
  ASSERT_EQ(root->GetChildCount(), 1);
  EXPECT_STREQ(root->m_children.GetHead()->m_strName, "Intel(R) x86 Based CPU");
  StopDLL();
}

TEST(CpuRequest, NextRequestFreesThePreviousTreeWithItsTrace) {
  qelv::ScopedProcessor cpu(PentiumPro());
  SetCTEntryPoint(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  StartDLL();
  int first_items = CountItems(GetCPUInfo());
  ASSERT_GT(first_items, 40);
  std::string trace;
  {
    qelv::ScopedDebugCapture capture;
    GetCPUInfo();
    trace = capture.text();
  }
  // One ">" and one "<" for every item below the old root.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '>'), first_items - 1);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '<'), first_items - 1);
  EXPECT_EQ(trace.rfind("CPU\x8F\xEE\x95\xF1  >", 0), 0u) << "the old root's name opens the trace";
  {
    qelv::ScopedDebugCapture capture;
    StopDLL();
    EXPECT_EQ(std::count(capture.text().begin(), capture.text().end(), '>'), first_items - 1);
  }
  EXPECT_EQ(g_pRootItem, nullptr);
}

}  // namespace
