// Environment references and the Windows folders on drive C.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win_kernel.h"
#include "support/scoped_env.h"
#include "temp_folder.h"

namespace qelv {
namespace {

// Checks the returned length on every call, so the cases need only compare text. An expansion has
// to fit 64 bytes with its NUL.
std::string Expand(const char* text) {
  char buf[64];
  DWORD n = ExpandEnvironmentStringsA(text, buf, sizeof buf);
  EXPECT_GT(n, 0u);
  EXPECT_LE(n, sizeof buf);
  EXPECT_EQ(n, std::strlen(buf) + 1) << "the characters with the NUL";
  return buf;
}

// A percent sign that opens no known reference stays as text. In %%QELV_TEST_A% the first sign is
// kept and the second opens the name, which gives %alpha; an unset name keeps both of its signs.
TEST(Environment, ExpandsReferences) {
  qelv_test::ScopedEnv a("QELV_TEST_A", "alpha");
  qelv_test::ScopedEnv unset("QELV_TEST_UNSET", nullptr);
  struct Case {
    const char* text;
    const char* expanded;
  } cases[] = {
      {"%QELV_TEST_A%", "alpha"},
      {"x%QELV_TEST_A%y%QELV_TEST_A%", "xalphayalpha"},
      {"%qelv_test_a%", "alpha"},  // names in any case, as on Windows
      {"%QELV_TEST_UNSET%\\x", "%QELV_TEST_UNSET%\\x"},
      {"100%", "100%"},
      {"%%QELV_TEST_A%", "%alpha"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.text), c.expanded) << c.text;
  char small[4] = "abc";
  // Five letters of alpha and the NUL make 6, more than the 4 bytes offered.
  EXPECT_EQ(ExpandEnvironmentStringsA("%QELV_TEST_A%", small, sizeof small), 6u) << "the size needed";
  EXPECT_STREQ(small, "abc") << "nothing written";
  EXPECT_EQ(ExpandEnvironmentStringsA("%QELV_TEST_A%", nullptr, 0), 6u);
}

TEST(Environment, WindowsFolders) {
  char buf[MAX_PATH];
  fixture::TempFolder dir;
  // Mixed case on purpose: the results below must repeat these spellings, not the default ones.
  std::filesystem::create_directories(dir.path() + "/windows/SYSTEM32");
  {
    qelv_test::ScopedEnv drive("QELV_DRIVE_C", dir.path().c_str());
    EXPECT_EQ(GetWindowsDirectoryA(buf, sizeof buf), 10u);
    EXPECT_STREQ(buf, "C:\\windows") << "the spelling on drive C";
    GetSystemDirectoryA(buf, sizeof buf);
    EXPECT_STREQ(buf, "C:\\windows\\SYSTEM32");
    // On success the count leaves out the NUL (10), but when the buffer is too small it includes
    // it (11).
    EXPECT_EQ(GetWindowsDirectoryA(buf, 5), 11u) << "the size needed, with the NUL";
  }
  // Drive C is now the windows folder itself, which holds only SYSTEM32 and no Windows folder of
  // its own, so both calls fall back to their default spellings.
  qelv_test::ScopedEnv empty_drive("QELV_DRIVE_C", (dir.path() + "/windows").c_str());
  GetWindowsDirectoryA(buf, sizeof buf);
  EXPECT_STREQ(buf, "C:\\WINDOWS");
  GetSystemDirectoryA(buf, sizeof buf);
  EXPECT_STREQ(buf, "C:\\WINDOWS\\system32");
}

}  // namespace
}  // namespace qelv
