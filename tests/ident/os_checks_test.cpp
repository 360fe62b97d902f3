// The operating-system checks against the emulated releases. The table of
// answers is written from what each release is (9x or NT, its version and
// build, server or workstation, its suite), applied to each check's rule.
#include "ident/os_checks.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/os_identity.h"
#include "platform/registry.h"
#include "support/scoped_identity.h"

namespace {

using qelv_test::ScopedIdentity;

// Adds the header line, so a case lists only its keys and values. The text changes the registry as
// it stands, so it has to be applied after the identity it is meant to modify.
void ApplyReg(const std::string& body) {
  std::string error;
  ASSERT_TRUE(qelv::registry::ApplyRegText("Windows Registry Editor Version 5.00\n" + body, "case.reg", &error))
      << error;
}

// A check with the name that failure messages print for it.
struct Check {
  const char* name;
  // A plain function pointer. Lambdas without captures convert to it, which lets checks that take
  // a version stand in the table with fixed arguments.
  BOOL (*call)();
};

// The position in this table is the meaning of a digit: the digit at index i of an answer string
// belongs to kChecks[i]. Adding or moving a check means changing every answer string in the same
// way. A wrong length is caught for the releases, but a wrong order shows up only as wrong
// answers.
const Check kChecks[] = {
    {"IsWin9x", IsWin9x},
    {"IsWin95", IsWin95},
    {"IsWin95OSR2", IsWin95OSR2},
    {"IsWin95OSR25", IsWin95OSR25},
    {"IsWin98", IsWin98},
    {"IsWin98SE", IsWin98SE},
    {"IsWinMe", IsWinMe},
    {"IsWin32s", IsWin32s},
    {"IsWinNT", IsWinNT},
    {"IsWinNT4", IsWinNT4},
    {"IsWin2000", IsWin2000},
    {"IsWin2000OrLater", IsWin2000OrLater},
    {"IsWinXPOrLater", IsWinXPOrLater},
    {"IsWinXPWorkstation", IsWinXPWorkstation},
    {"IsWinXPHome", IsWinXPHome},
    {"IsWinXPProfessional", IsWinXPProfessional},
    {"IsWinServer2003", IsWinServer2003},
    {"IsNTWorkstation", IsNTWorkstation},
    {"IsNTServer", IsNTServer},
    {"IsWinNTMajor(5)", [] { return IsWinNTMajor(5); }},
    {"IsWinNTMajor(6)", [] { return IsWinNTMajor(6); }},
    {"IsWinNTAtLeast(5,0)", [] { return IsWinNTAtLeast(5, 0); }},
    {"IsWinNTAtLeast(5,1)", [] { return IsWinNTAtLeast(5, 1); }},
    {"IsWinNTAtLeast(6,0)", [] { return IsWinNTAtLeast(6, 0); }},
};
constexpr size_t kCheckCount = sizeof(kChecks) / sizeof(kChecks[0]);

// One emulated release with the version it reports and its expected answers. The digits are
// written as separate literals to line up with the heading, and the compiler joins them into one
// string.
struct Release {
  const char* preset;
  // Platform 0 is Win32s, 1 the Windows 95 family and 2 the NT family.
  DWORD platform, major, minor, build;
  // One digit per check, in the order of kChecks.
  const char* answers;
};

// clang-format off
//                                                  9x 95 OSR2 OSR25 98 98SE Me 32s NT NT4 2000 2000+ XP+ XPws XPhome XPpro 2003 NTws NTsrv Major5 Major6 5.0 5.1 6.0
const Release kReleases[] = {
    {"win95",      1, 4,  0,   950,   "1"   "1"   "0"  "0"   "0" "0"  "0" "0"  "0" "0"  "0"  "0"   "0"  "0"   "0"    "0"   "0"  "0"  "0"   "0"    "0"    "0"  "0"  "0"},
    {"win95osr2",  1, 4,  0,  1111,   "1"   "1"   "1"  "0"   "0" "0"  "0" "0"  "0" "0"  "0"  "0"   "0"  "0"   "0"    "0"   "0"  "0"  "0"   "0"    "0"    "0"  "0"  "0"},
    {"win98",      1, 4, 10,  1998,   "1"   "0"   "0"  "0"   "1" "0"  "0" "0"  "0" "0"  "0"  "0"   "0"  "0"   "0"    "0"   "0"  "0"  "0"   "0"    "0"    "0"  "0"  "0"},
    {"win98se",    1, 4, 10,  2222,   "1"   "0"   "0"  "0"   "1" "1"  "0" "0"  "0" "0"  "0"  "0"   "0"  "0"   "0"    "0"   "0"  "0"  "0"   "0"    "0"    "0"  "0"  "0"},
    {"winme",      1, 4, 90,  3000,   "1"   "0"   "0"  "0"   "0" "0"  "1" "0"  "0" "0"  "0"  "0"   "0"  "0"   "0"    "0"   "0"  "0"  "0"   "0"    "0"    "0"  "0"  "0"},
    {"nt4ws",      2, 4,  0,  1381,   "0"   "0"   "0"  "0"   "0" "0"  "0" "0"  "1" "1"  "0"  "0"   "0"  "0"   "0"    "0"   "0"  "1"  "0"   "0"    "0"    "0"  "0"  "0"},
    {"nt4srv",     2, 4,  0,  1381,   "0"   "0"   "0"  "0"   "0" "0"  "0" "0"  "1" "1"  "0"  "0"   "0"  "0"   "0"    "0"   "0"  "0"  "1"   "0"    "0"    "0"  "0"  "0"},
    {"nt4tse",     2, 4,  0,  1381,   "0"   "0"   "0"  "0"   "0" "0"  "0" "0"  "1" "1"  "0"  "0"   "0"  "0"   "0"    "0"   "0"  "0"  "1"   "0"    "0"    "0"  "0"  "0"},
    {"win2000",    2, 5,  0,  2195,   "0"   "0"   "0"  "0"   "0" "0"  "0" "0"  "1" "0"  "1"  "1"   "0"  "0"   "0"    "0"   "0"  "1"  "0"   "1"    "0"    "1"  "0"  "0"},
    {"win2000srv", 2, 5,  0,  2195,   "0"   "0"   "0"  "0"   "0" "0"  "0" "0"  "1" "0"  "1"  "1"   "0"  "0"   "0"    "0"   "0"  "0"  "1"   "1"    "0"    "1"  "0"  "0"},
    {"xphome",     2, 5,  1,  2600,   "0"   "0"   "0"  "0"   "0" "0"  "0" "0"  "1" "0"  "0"  "1"   "1"  "1"   "1"    "0"   "0"  "1"  "0"   "1"    "0"    "1"  "1"  "0"},
    {"xppro",      2, 5,  1,  2600,   "0"   "0"   "0"  "0"   "0" "0"  "0" "0"  "1" "0"  "0"  "1"   "1"  "1"   "0"    "1"   "0"  "1"  "0"   "1"    "0"    "1"  "1"  "0"},
    {"srv2003",    2, 5,  2,  3790,   "0"   "0"   "0"  "0"   "0" "0"  "0" "0"  "1" "0"  "0"  "1"   "1"  "0"   "0"    "0"   "1"  "0"  "1"   "1"    "0"    "1"  "1"  "0"},
    // 6.0: minor 0 fails every "XP or later" test; NT 6 asks the registry for its edition.
    {"vista",      2, 6,  0,  6002,   "0"   "0"   "0"  "0"   "0" "0"  "0" "0"  "1" "0"  "0"  "1"   "0"  "0"   "0"    "0"   "0"  "1"  "0"   "0"    "1"    "1"  "1"  "1"},
    // 6.1: minor 1 passes them, as the checks' rules say.
    {"win7",       2, 6,  1,  7601,   "0"   "0"   "0"  "0"   "0" "0"  "0" "0"  "1" "0"  "0"  "1"   "1"  "1"   "0"    "1"   "0"  "1"  "0"   "0"    "1"    "1"  "1"  "1"},
    {"win10",      2, 10, 0, 19045,   "0"   "0"   "0"  "0"   "0" "0"  "0" "0"  "1" "0"  "0"  "1"   "0"  "0"   "0"    "0"   "0"  "1"  "0"   "0"    "0"    "1"  "1"  "1"},
    {"win11",      2, 10, 0, 22631,   "0"   "0"   "0"  "0"   "0" "0"  "0" "0"  "1" "0"  "0"  "1"   "0"  "0"   "0"    "0"   "0"  "1"  "0"   "0"    "0"    "1"  "1"  "1"},
    {"srv2022",    2, 10, 0, 20348,   "0"   "0"   "0"  "0"   "0" "0"  "0" "0"  "1" "0"  "0"  "1"   "0"  "0"   "0"    "0"   "0"  "0"  "1"   "0"    "0"    "1"  "1"  "1"},
    {"win32s",     0, 3, 10,     0,   "0"   "0"   "0"  "0"   "0" "0"  "0" "1"  "0" "0"  "0"  "0"   "0"  "0"   "0"    "0"   "0"  "0"  "0"   "0"    "0"    "0"  "0"  "0"},
};
// clang-format on

std::string Answers() {
  // Runs the checks against the identity in force at the time of the call, so a ScopedIdentity has
  // to exist before it.
  std::string out;
  for (const Check& c : kChecks) out += c.call() ? '1' : '0';
  return out;
}

// Turns digits into names so that a failure lists the checks that differ: a string beginning "11"
// and otherwise zeros becomes "IsWin9x IsWin95". The loop stops at the shorter of the string and
// the table, so a missing digit counts as 0 and an extra one is ignored.
std::string Named(const std::string& answers) {
  std::string out;
  for (size_t i = 0; i < answers.size() && i < kCheckCount; ++i) {
    if (answers[i] == '1') out += std::string(out.empty() ? "" : " ") + kChecks[i].name;
  }
  return out;
}

TEST(OsChecks, EveryReleaseAnswersItsRow) {
  // Ties the table to the list of presets, so that a new preset cannot be added without stating
  // its answers.
  ASSERT_EQ(qelv::OsPresetNames().size(), sizeof(kReleases) / sizeof(kReleases[0])) << "a release without a row";
  for (const Release& r : kReleases) {
    SCOPED_TRACE(r.preset);
    ScopedIdentity identity(r.preset);
    ASSERT_EQ(kCheckCount, std::string(r.answers).size());
    EXPECT_EQ(Named(r.answers), Named(Answers()));

    // No row contains 99, so an output that the call leaves alone cannot match by chance.
    DWORD platform = 99, major = 99, minor = 99, build = 99;
    char csd[128];
    std::memset(csd, 'x', sizeof csd);
    // The result says whether the system is of the NT family, not whether the call worked: the
    // outputs are compared below for the other platforms as well.
    EXPECT_EQ(r.platform == 2 ? TRUE : FALSE, GetOSVersion(&platform, &major, &minor, &build, csd));
    EXPECT_EQ(r.platform, platform);
    EXPECT_EQ(r.major, major);
    EXPECT_EQ(r.minor, minor);
    if (r.platform != 0) {
      EXPECT_EQ(r.build, build);  // Win32s' build varies by its version
    }
    // The buffer was filled with 'x', so a zero byte within its 128 bytes must have been written
    // by the call.
    EXPECT_NE(nullptr, std::memchr(csd, '\0', sizeof csd));
  }
}

TEST(OsChecks, DefaultIsWindows10Workstation) {
  ScopedIdentity identity("");
  // The row is looked up by name, so the order of kReleases may change freely.
  const Release* win10 = nullptr;
  for (const Release& r : kReleases) {
    if (std::string(r.preset) == "win10") win10 = &r;
  }
  ASSERT_NE(nullptr, win10);
  EXPECT_EQ(Named(win10->answers), Named(Answers()));
  DWORD platform = 0, major = 0, minor = 0, build = 0;
  char csd[128];
  EXPECT_TRUE(GetOSVersion(&platform, &major, &minor, &build, csd));
  EXPECT_EQ(10u, major);
  // The answers of win10 and win11 are the same and both report major 10, so the build is what
  // tells them apart.
  EXPECT_EQ(19045u, build);
}

// The checks on versions between the releases.
TEST(OsChecks, VersionsBetweenTheReleases) {
  struct Case {
    // A preset followed by the fields to change. Build 1111 turns win95 into OSR2, and 1212 sets
    // both OSR2 and OSR2.5. With platform=1, xppro keeps its other numbers but answers yes to
    // IsWin9x alone.
    const char* setting;
    const char* answers;  // as kChecks
  };
  // clang-format off
  const Case cases[] = {
      // 9x 95 OSR2 OSR25 98 98SE Me 32s NT NT4 2000 2000+ XP+ XPws XPhome XPpro 2003 NTws NTsrv Major5 Major6 5.0 5.1 6.0
      {"win95 build=1111", "1"  "1"  "1"  "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0"},
      {"win95 build=1212", "1"  "1"  "1"  "1" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0"},
      {"win98 build=2222", "1"  "0"  "0"  "0" "1" "1" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0"},
      // The extended record fails on the Windows 95 family, whatever the numbers.
      {"xppro platform=1", "1"  "0"  "0"  "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0" "0"},
      // A domain controller is no workstation.
      {"win2000srv product=2", "0" "0" "0" "0" "0" "0" "0" "0" "1" "0" "1" "1" "0" "0" "0" "0" "0" "0" "1" "1" "0" "1" "0" "0"},
      {"srv2003 product=2", "0" "0" "0" "0" "0" "0" "0" "0" "1" "0" "0" "1" "1" "0" "0" "0" "1" "0" "1" "1" "0" "1" "1" "0"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ScopedIdentity identity(c.setting);
    EXPECT_EQ(Named(c.answers), Named(Answers()));
  }
}

// NT 4.0 and NT 6 and later tell their edition by the registry.
TEST(OsChecks, EditionFromTheRegistry) {
  struct Case {
    const char* setting;
    std::string reg;
    // Both are false when the product type is missing or unknown, so the two checks are not
    // opposites of each other.
    bool workstation, server;
  };
  const char kOptions[] = "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ProductOptions]\n";
  const std::string too_long(600, 'W');
  // Letter case is ignored but the rest must match exactly: "winnt" is a workstation, "WinNT "
  // with a blank is neither. The hex bytes spell "WINNT" with a terminator. A minus after "="
  // deletes the value, and one before the key deletes the whole key.
  const Case cases[] = {
      {"nt4ws", std::string(kOptions) + "\"ProductType\"=\"lAnManNt\"\n", false, true},
      {"nt4srv", std::string(kOptions) + "\"ProductType\"=\"winnt\"\n", true, false},
      {"nt4srv", std::string(kOptions) + "\"ProductType\"=\"SERVERNT\"\n", false, true},
      {"win10", std::string(kOptions) + "\"ProductType\"=\"ServerNT\"\n", false, true},
      // Any type: the bytes as text.
      {"nt4ws", std::string(kOptions) + "\"ProductType\"=hex:57,49,4e,4e,54,00\n", true, false},
      {"nt4ws", std::string(kOptions) + "\"ProductType\"=\"WinNT \"\n", false, false},
      {"nt4ws", std::string(kOptions) + "\"ProductType\"=\"" + too_long + "\"\n", false, false},
      {"nt4ws", std::string(kOptions) + "\"ProductType\"=-\n", false, false},
      {"nt4srv", "[-HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ProductOptions]\n", false, false},
      // Major 5 goes by the version record, whatever the registry says.
      {"win2000", std::string(kOptions) + "\"ProductType\"=\"ServerNT\"\n", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + c.reg);
    // The preset comes first and sets the version, which decides whether the registry is asked at
    // all; the case's values are then applied over it.
    ScopedIdentity identity(c.setting);
    ApplyReg(c.reg);
    // BOOL is an integer, so it is compared with FALSE to get a bool and accept any non-zero
    // answer as yes.
    EXPECT_EQ(c.workstation, IsNTWorkstation() != FALSE);
    EXPECT_EQ(c.server, IsNTServer() != FALSE);
  }
}

// What the platform puts in the token: Administrators for root and for
// the members of sudo, wheel or admin.
bool LinuxAdministrator() {
  if (geteuid() == 0) return true;
  // The first call only returns the number of groups. The extra element keeps the size above zero,
  // because a size of 0 would make the second call count again instead of filling the array.
  std::vector<gid_t> groups(static_cast<size_t>(getgroups(0, nullptr)) + 1);
  groups.resize(static_cast<size_t>(getgroups(static_cast<int>(groups.size()), groups.data())));
  // POSIX leaves open whether getgroups includes the effective group, so it is added here; a
  // duplicate does no harm.
  groups.push_back(getegid());
  for (gid_t g : groups) {
    // A group id without an entry gives null and is skipped. The entry lives in storage that the
    // next lookup may overwrite, so the name is copied.
    if (const group* gr = getgrgid(g)) {
      const std::string name = gr->gr_name;
      if (name == "sudo" || name == "wheel" || name == "admin") return true;
    }
  }
  return false;
}

TEST(OsChecks, AdministratorOnTheNtFamilyOnly) {
  // The expected answer depends on the account that runs the test, so the NT presets must follow
  // it either way, while the others must answer no even for root.
  const bool admin = LinuxAdministrator();
  for (const char* preset : {"nt4ws", "win2000", "xppro", "win10", "srv2022"}) {
    ScopedIdentity identity(preset);
    EXPECT_EQ(admin, IsAdministrator() != FALSE) << preset;
  }
  for (const char* preset : {"win95", "win98se", "winme", "win32s"}) {
    ScopedIdentity identity(preset);
    EXPECT_FALSE(IsAdministrator()) << preset;
  }
}

TEST(OsChecks, GetOSVersionOnWindows98FillsTheOutputsAndAnswers0) {
  ScopedIdentity identity("win98se");
  DWORD platform = 0, major = 0, minor = 0, build = 0;
  // The starting text shows that the service pack output is written even though the call returns
  // 0.
  char csd[128] = "unchanged";
  EXPECT_EQ(FALSE, GetOSVersion(&platform, &major, &minor, &build, csd));
  EXPECT_EQ(1u, platform);
  EXPECT_EQ(4u, major);
  EXPECT_EQ(10u, minor);
  EXPECT_EQ(2222u, build);
  EXPECT_STREQ(" A ", csd);
}

TEST(OsChecks, GetOSVersionCopiesTheServicePackText) {
  // The quotes inside the setting keep the blanks of the text together and are not part of the
  // result.
  ScopedIdentity identity("xppro csd=\"Service Pack 2\"");
  DWORD platform = 0, major = 0, minor = 0, build = 0;
  char csd[128];
  EXPECT_TRUE(GetOSVersion(&platform, &major, &minor, &build, csd));
  EXPECT_STREQ("Service Pack 2", csd);
}

}  // namespace
