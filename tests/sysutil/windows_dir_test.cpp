// The Windows directory, and the Terminal Server of NT 4.0 that gives each
// user one of their own.
#include "sysutil/windows_dir.h"

#include <gtest/gtest.h>

#include <string>

#include "file_fixture.h"
#include "platform/registry.h"
#include "support/scoped_identity.h"
#include "sysutil/macro_expand.h"

namespace {

using qelv_test::ScopedEnv;
using qelv_test::ScopedIdentity;

// Prefixes the .reg header, so an empty body still parses as a valid file that changes nothing.
// ASSERT_TRUE returns only from this helper: after a failed import the calling test runs on.
void ApplyReg(const std::string& body) {
  std::string error;
  ASSERT_TRUE(qelv::registry::ApplyRegText("Windows Registry Editor Version 5.00\n" + body, "case.reg", &error))
      << error;
}

// Ends in a newline so that a case can append its value lines directly under the key.
const char kOptions[] = "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ProductOptions]\n";

TEST(TerminalServerNT4, OnlyNT4ServerWithTerminalServerFirst) {
  struct Case {
    const char* setting;
    std::string reg;
    bool terminal_server;
  };
  // The registry decides, not the setting's name: nt4srv turns true through ProductSuite alone,
  // and nt4tse turns false once that value is replaced or deleted with "=-". A trailing blank is
  // enough to fail the match, and a workstation stays false even with the right text.
  const Case cases[] = {
      {"nt4tse", "", true},
      {"nt4srv", "", false},
      {"nt4ws", "", false},
      {"win2000srv suite=0x10", "", false},
      {"srv2003", "", false},
      {"nt4srv",
       std::string(kOptions) + "\"ProductSuite\"=hex(7):54,00,65,00,72,00,6d,00,69,00,6e,00,61,00,6c,00,20,"
                               "00,53,00,65,00,72,00,76,00,65,00,72,00,00,00,00,00\n",
       true},
      {"nt4tse",
       std::string(kOptions) + "\"ProductSuite\"=hex(7):42,00,00,00,54,00,65,00,72,00,6d,00,69,00,6e,00,61,"
                               "00,6c,00,20,00,53,00,65,00,72,00,76,00,65,00,72,00,00,00,00,00\n",
       false},
      {"nt4tse", std::string(kOptions) + "\"ProductSuite\"=\"Terminal Server \"\n", false},
      {"nt4tse", std::string(kOptions) + "\"ProductSuite\"=-\n", false},
      {"nt4ws", std::string(kOptions) + "\"ProductSuite\"=\"Terminal Server\"\n", false},
      {"nt4tse", std::string(kOptions) + "\"ProductType\"=\"LanmanNT\"\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + c.reg);
    ScopedIdentity identity(c.setting);
    // Must follow the identity, whose registry values these lines override or delete.
    ApplyReg(c.reg);
    EXPECT_EQ(c.terminal_server, IsTerminalServerNT4() != FALSE);
  }
}

TEST(WindowsDir, TheSystemsFolderOrTheUsersOnTerminalServer) {
  qelv_test::TempFolder drive;
  qelv_test::ScopedDriveC drive_c(drive.path());
  struct Case {
    const char* setting;
    const char* windir;  // null: unset
    UINT size;
    std::string text;
    // On success the length without the NUL: "C:\\WINDOWS" gives 10, while a buffer of 5 gives 11.
    UINT result;
  };
  // The first two rows set windir to show that it is ignored outside Terminal Server. There the
  // user's path has 20 characters and needs 21 bytes, so a size of 12 yields 0 rather than the
  // size needed. With windir unset, the unexpanded "%windir%" comes back, 8 characters long.
  const Case cases[] = {
      {"win10", "C:\\Users\\ts1\\WINDOWS", 261, "C:\\WINDOWS", 10},
      {"nt4srv", "C:\\Users\\ts1\\WINDOWS", 261, "C:\\WINDOWS", 10},
      // Too small: the size needed, with its NUL.
      {"win10", nullptr, 5, "", 11},
      {"nt4tse", "C:\\Users\\ts1\\WINDOWS", 261, "C:\\Users\\ts1\\WINDOWS", 20},
      {"nt4tse", nullptr, 261, "%windir%", 8},
      // The user's folder does not fit: emptied.
      {"nt4tse", "C:\\Users\\ts1\\WINDOWS", 12, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + (c.windir ? c.windir : "(unset)") + " " + std::to_string(c.size));
    ScopedIdentity identity(c.setting);
    ScopedEnv windir("windir", c.windir);
    std::string buffer(c.size, '\0');
    EXPECT_EQ(c.result, GetWindowsDir(buffer.data(), c.size));
    // c_str() cuts at the first NUL; comparing the buffer itself would include its zero padding.
    EXPECT_EQ(c.text, std::string(buffer.c_str()));
  }
}

TEST(WindowsDir, TheWindowsFolderTokenOnTerminalServer) {
  qelv_test::TempFolder drive;
  qelv_test::ScopedDriveC drive_c(drive.path());
  ScopedIdentity identity("nt4tse");
  ScopedEnv windir("windir", "C:\\Users\\ts1\\WINDOWS");
  // The macro must give the user's folder too, not C:\\WINDOWS.
  EXPECT_STREQ("C:\\Users\\ts1\\WINDOWS\\win.ini", ExpandMacros("$(WINDIR)\\win.ini"));
}

}  // namespace
