/*
 * Checks the module's label table, its version string and the host services it calls through.
 * LoadLabel copies a CP932 text into the caller's buffer, cut to the size given, and leaves the
 * buffer alone when the id is unknown. SetCTEntryPoint installs six callbacks at once, and the CT_
 * functions pass calls on to them or answer null or 0 where none is set. The installed set is
 * shared by the whole program, so a test that installs fakes has to clear them again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/app.h"
#include "module/exports.h"
#include "platform/codepage.h"
#include "res/labels.h"

namespace {

// Three ASCII letters and two double-byte characters make seven bytes; the eighth compared is the
// terminator, which the 0x55 fill would expose if it were not written.
TEST(Labels, CpuInfoInCp932) {
  char buf[256];
  std::memset(buf, 0x55, sizeof buf);
  ASSERT_TRUE(LoadLabel(buf, sizeof buf, IDS_CPU_INFO));
  EXPECT_EQ(std::string(buf, 8), std::string("\x43\x50\x55\x8F\xEE\x95\xF1\0", 8));
}

// A size of 9 leaves 8 bytes for text, which is four whole double-byte characters. The terminator
// lands in buf[8], so buf[9] must still hold the fill.
TEST(Labels, CutToTheBuffer) {
  char buf[16];
  std::memset(buf, 0x55, sizeof buf);
  ASSERT_TRUE(LoadLabel(buf, 9, IDS_CACHE_CONFIGURATION));
  EXPECT_EQ(std::strlen(buf), 8u);
  EXPECT_EQ(std::string(buf), qelv::Utf8ToCp932("キャッシ"));
  EXPECT_EQ(static_cast<unsigned char>(buf[9]), 0x55) << "nothing past the terminator";
}

TEST(Labels, MissingLabelLeavesTheBuffer) {
  char buf[64];
  std::memset(buf, 0x5A, sizeof buf);
  EXPECT_FALSE(LoadLabel(buf, sizeof buf, 2999));
  for (char c : buf) ASSERT_EQ(c, 0x5A);
}

// The byte count is checked in CP932, the form a caller has to size its buffer for: "CPUクロック" is 3
// + 4 * 2 = 11.
TEST(Labels, EveryLabelTheReportsAskFor) {
  struct Case {
    UINT id;
    const char* utf8;
    size_t cp932_bytes;
  } cases[] = {
      {IDS_NOT_SUPPORTED, "命令未サポート", 14},
      {IDS_CPU_NAME, "CPU名", 5},
      {IDS_CPU_CLOCK, "CPUクロック", 11},
      {IDS_CPU_COUNT, "CPU数", 5},
      {IDS_SIZE, "サイズ", 6},
      {IDS_CPU_INFO, "CPU情報", 7},
      {IDS_CPU_COUNT2, "CPU数", 5},
      {IDS_STATUS, "状態", 4},
      {IDS_SOCKET, "ソケット", 8},
      {IDS_CLOCK, "クロック", 8},
      {IDS_EXTERNAL_CLOCK, "外部クロック", 12},
      {IDS_MAX_CACHE_SIZE, "最大キャッシュサイズ", 20},
      {IDS_CACHE_SPEED, "キャッシュ速度", 14},
      {IDS_CACHE_TYPE, "キャッシュタイプ", 16},
      {IDS_CACHE_CONFIGURATION, "キャッシュコンフィギュレーション", 32},
  };
  for (const Case& c : cases) {
    char buf[256] = {0};
    ASSERT_TRUE(LoadLabel(buf, sizeof buf, c.id)) << c.id;
    EXPECT_EQ(std::strlen(buf), c.cp932_bytes) << c.id;
    EXPECT_EQ(qelv::Cp932ToUtf8(buf), c.utf8) << c.id;
  }
  // Labels the reports use where the original table had none.
  for (UINT id : {2030u, 2034u, 2246u, 2417u, 2418u, 2419u, 2420u, 2421u, 2422u, 2423u, 2678u}) {
    char buf[256] = {0};
    EXPECT_TRUE(LoadLabel(buf, sizeof buf, id)) << id;
    EXPECT_GT(std::strlen(buf), 0u) << id;
  }
}

TEST(Version, SameBufferEveryCall) {
  const char* a = GetExtDLLVersion();
  const char* b = GetExtDLLVersion();
  // Pointers are compared, not texts: callers get g_szVersion itself rather than a copy.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, g_szVersion);
  EXPECT_STREQ(a, "3.0.0.53");
}

extern "C" {
// Answers just for a low type byte of 4 and instance 0, so the tests can tell a passed-on null
// from a found structure.
const void* FakeStruct(int type, int instance) {
  static const BYTE data[] = {4, 4, 0, 0, 0, 0};
  return (type & 0xFF) == 4 && instance == 0 ? data : nullptr;
}
const void* FakeByHandle(int handle) { return (handle & 0xFFFF) == 0x0101 ? "h" : nullptr; }
int FakeVersion(BYTE* major, BYTE* minor) {
  *major = 3;
  *minor = 2;
  // Neither 0 nor 1, so the test sees that the callback's own result is handed back.
  return 7;
}
CInfoItem* FakeWmi(const char*, const char*, int) { return nullptr; }
int FakeService(int a, int b, int c, int d, int e) { return a + b + c + d + e; }
}

TEST(HostServices, AbsentEntriesAnswerNothing) {
  EXPECT_TRUE(SetCTEntryPoint(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(CT_GetSMBIOSStruct(4, 0), nullptr);
  EXPECT_EQ(CT_GetSMBIOSStructByHandle(1), nullptr);
  // Filled beforehand to show that an absent version entry returns 0 without writing to either
  // output.
  BYTE major = 0xAA, minor = 0xBB;
  EXPECT_EQ(CT_GetSMBIOSVersion(&major, &minor), 0);
  EXPECT_EQ(major, 0xAA);
  EXPECT_EQ(minor, 0xBB);
  EXPECT_EQ(CT_QueryWMI("", "Win32_Processor", 0), nullptr);
  EXPECT_EQ(CT_Service5(1, 2, 3, 4, 5), 0);
  EXPECT_EQ(CT_Service6(1, 2, 3, 4, 5), 0);
}

TEST(HostServices, EntriesAnswerAndALaterCallReplacesAll) {
  SetCTEntryPoint(FakeStruct, FakeByHandle, FakeVersion, FakeWmi, FakeService, FakeService);
  EXPECT_NE(CT_GetSMBIOSStruct(4, 0), nullptr);
  EXPECT_EQ(CT_GetSMBIOSStruct(4, 1), nullptr);
  EXPECT_NE(CT_GetSMBIOSStructByHandle(0x0101), nullptr);
  BYTE major = 0, minor = 0;
  EXPECT_EQ(CT_GetSMBIOSVersion(&major, &minor), 7);
  EXPECT_EQ(major, 3);
  EXPECT_EQ(minor, 2);
  EXPECT_EQ(CT_Service5(1, 2, 3, 4, 5), 15);
  // Entries passed as null are removed, not kept from the call before: the handle lookup that
  // answered above now gives null.
  SetCTEntryPoint(FakeStruct, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(CT_GetSMBIOSStruct(4, 0), nullptr);
  EXPECT_EQ(CT_GetSMBIOSStructByHandle(0x0101), nullptr);
  EXPECT_EQ(CT_Service6(1, 1, 1, 1, 1), 0);
  // Leaves no fake installed for tests that run later in the same process.
  SetCTEntryPoint(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace
