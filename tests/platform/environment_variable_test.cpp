// GetEnvironmentVariableA, the computer name every Windows has, and the
// temporary folder as a Z: path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/scoped_env.h"
#include "platform/win_kernel.h"
#include "platform/windows_path.h"

namespace {

using qelv_test::ScopedEnv;

TEST(GetEnvironmentVariable, NamesMatchWithoutRegardToCaseAndSizesFollowWin32) {
  ScopedEnv a("QELV_TEST_VAR", "value");
  ScopedEnv empty("QELV_TEST_EMPTY", "");
  ScopedEnv unset("QELV_TEST_UNSET", nullptr);
  struct Case {
    const char* name;
    DWORD size;
    DWORD want;
    DWORD error;
    const char* text;  // null: the buffer is left alone
  };
  // The value has 5 letters, so a size of 6 is the smallest that works and 5 already fails. An
  // empty variable and an unset one both return 0; only the last error tells them apart.
  const Case cases[] = {
      {"QELV_TEST_VAR", 64, 5, ERROR_SUCCESS, "value"},
      {"qelv_test_var", 64, 5, ERROR_SUCCESS, "value"},
      {"Qelv_Test_Var", 6, 5, ERROR_SUCCESS, "value"},
      // Too small: the size needed with the NUL, nothing written.
      {"QELV_TEST_VAR", 5, 6, ERROR_INSUFFICIENT_BUFFER, nullptr},
      {"QELV_TEST_VAR", 0, 6, ERROR_INSUFFICIENT_BUFFER, nullptr},
      {"QELV_TEST_EMPTY", 64, 0, ERROR_SUCCESS, ""},
      {"QELV_TEST_UNSET", 64, 0, ERROR_ENVVAR_NOT_FOUND, nullptr},
      {"", 64, 0, ERROR_ENVVAR_NOT_FOUND, nullptr},
      {"QELV_TEST_VAR=value", 64, 0, ERROR_ENVVAR_NOT_FOUND, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " size " + std::to_string(c.size));
    char buf[64];
    // The filler shows whether the call wrote anything: an untouched buffer still starts with '#',
    // while an empty value puts a NUL there.
    std::memset(buf, '#', sizeof buf);
    // A value that no case expects, so ERROR_SUCCESS is seen only if the call itself resets the
    // error.
    SetLastError(12345);
    EXPECT_EQ(c.want, GetEnvironmentVariableA(c.name, buf, c.size));
    EXPECT_EQ(c.error, GetLastError());
    if (c.text != nullptr) {
      EXPECT_STREQ(c.text, buf);
    } else {
      EXPECT_EQ('#', buf[0]);
    }
  }
  EXPECT_EQ(6u, GetEnvironmentVariableA("QELV_TEST_VAR", nullptr, 0));
  EXPECT_EQ(0u, GetEnvironmentVariableA(nullptr, nullptr, 0));
}

TEST(GetEnvironmentVariable, ValuesOutsideAsciiComeInTheAnsiCodePage) {
  ScopedEnv a("QELV_TEST_JP", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88");  // テスト in UTF-8
  char buf[16];
  // The size is counted after conversion: three characters take 9 bytes in UTF-8 but 2 bytes each
  // in Shift-JIS, so 6.
  ASSERT_EQ(6u, GetEnvironmentVariableA("QELV_TEST_JP", buf, sizeof buf));
  EXPECT_STREQ("\x83\x65\x83\x58\x83\x67", buf);
}

std::string HostNameUpper() {
  char buf[256] = {};
  // One byte less than the zeroed buffer, so a name cut to fit still ends in a NUL.
  gethostname(buf, sizeof buf - 1);
  std::string h = buf;
  // Only the part before the first dot counts. Without a dot, find gives npos and substr keeps the
  // whole name.
  h = h.substr(0, h.find('.'));
  for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return h;
}

// Every Windows has a computer name: without the variable, the host's.
TEST(GetEnvironmentVariable, ComputerNameIsTheHostNameWhenUnset) {
  struct Case {
    const char* value;
    std::string want;
  };
  // The host's name is expected in capitals, but a value that was set comes back in its own case.
  const Case cases[] = {{nullptr, HostNameUpper()}, {"Desk-7", "Desk-7"}};
  for (const Case& c : cases) {
    ScopedEnv name("COMPUTERNAME", c.value);
    char buf[300];
    const DWORD n = GetEnvironmentVariableA("ComputerName", buf, sizeof buf);
    ASSERT_EQ(c.want.size(), n);
    EXPECT_EQ(c.want, buf);
    char expanded[300];
    // The 3 are the two angle brackets and the NUL, which this call counts and
    // GetEnvironmentVariableA does not.
    ASSERT_EQ(c.want.size() + 3, ExpandEnvironmentStringsA("<%COMPUTERNAME%>", expanded, sizeof expanded));
    EXPECT_EQ("<" + c.want + ">", std::string(expanded));
  }
}

TEST(GetTempPath, IsTheTemporaryFolderAsAZPathWithItsBackslash) {
  struct Case {
    const char* tmpdir;
    const char* want;
  };
  // A result ends in exactly one backslash, also for the bare root and for a folder given with
  // doubled or trailing slashes.
  const Case cases[] = {
      {nullptr, "Z:\\tmp\\"},
      {"/var/tmp", "Z:\\var\\tmp\\"},
      {"/var//tmp/", "Z:\\var\\tmp\\"},
      {"relative/dir", "Z:\\tmp\\"},  // not a folder one can name: the default
      {"/", "Z:\\"},
      {"", "Z:\\tmp\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpdir ? c.tmpdir : "(unset)");
    ScopedEnv tmp("TMPDIR", c.tmpdir);
    const DWORD len = static_cast<DWORD>(std::strlen(c.want));
    char buf[MAX_PATH + 1];
    EXPECT_EQ(len, GetTempPathA(sizeof buf, buf));
    EXPECT_STREQ(c.want, buf);
    char small[4] = "abc";
    // A size of len has no room for the NUL, so the call must refuse. The array is often shorter
    // than the size claimed (4 bytes against 11 for Z:\var\tmp\), so the test relies on nothing
    // being written.
    EXPECT_EQ(len + 1, GetTempPathA(len, small)) << "too small: the size needed";
    EXPECT_STREQ("abc", small);
    EXPECT_EQ(len + 1, GetTempPathA(0, nullptr));
  }
}

TEST(WindowsPath, LinuxPathsOnDriveZ) {
  struct Case {
    const char* posix;
    const char* want;
  };
  // Unlike the temporary folder, a path here loses its trailing slash, except for the root. A
  // relative or empty path has no place on Z and gives an empty string, and names are converted
  // from UTF-8 to the ANSI code page.
  const Case cases[] = {
      {"/", "Z:\\"},
      {"/opt/qelv/bin", "Z:\\opt\\qelv\\bin"},
      {"/opt//qelv/", "Z:\\opt\\qelv"},
      {"/\xE3\x83\x86", "Z:\\\x83\x65"},
      {"relative", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, qelv::ToZDrivePath(c.posix)) << c.posix;
  EXPECT_EQ('/', qelv::ProgramFolder()[0]);
}

}  // namespace
