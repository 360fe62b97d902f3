/*
 * Checks that the single setting QELV_OS_VERSION decides what the process reports about its
 * Windows release. A scoped guard puts a setting in place and drops the cached identity and
 * registry, after which GetVersionExA, the built-in registry values and CurrentOsIdentity are
 * compared with tables of expected answers. The parser is also called directly, with its own
 * output record, to check refusals and error texts. Identity and registry are process-wide state,
 * so the guard has to exist before the first query of a test.
 */
#include "platform/os_identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/scoped_env.h"
#include "platform/registry.h"
#include "platform/win_kernel.h"
#include "platform/win_osversion.h"
#include "platform/win_registry.h"

namespace {

using qelv::OsIdentity;
using qelv_test::ScopedEnv;

// QELV_OS_VERSION for the scope, read afresh on entry and on leaving.
class Identity {
 public:
  // The initializer list sets the variable before the body runs, so the first query after this
  // reset parses the new setting. A null setting is the unset case.
  explicit Identity(const char* setting) : env_("QELV_OS_VERSION", setting) { Reset(); }

 private:
  // Both are reset together because the built-in registry values follow the identity; resetting
  // one alone could leave keys of the previous release beside the new version numbers.
  static void Reset() {
    qelv::os_identity::ResetForTest();
    qelv::registry::ResetForTest();
  }
  // A reset in the body of ~Identity would come too early, since members are still alive there and
  // env_ still holds the test's setting. As a member's destructor it runs after env_ is gone.
  struct ResetAfter {
    ~ResetAfter() { Reset(); }
  };
  ResetAfter reset_after_;  // declared first: destroyed last
  ScopedEnv env_;
};

// Reads a value under HKEY_LOCAL_MACHINE and returns its stored bytes unchanged, including the
// terminating NULs, so callers append '\0' to the text they expect. A missing key and a missing
// value give different markers, and in the first case *type is left untouched.
std::string Query(const char* path, const char* name, DWORD* type = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  BYTE data[1024];
  DWORD size = sizeof data;
  // size goes in as the buffer's capacity and comes back as the number of bytes stored. A value
  // over 1024 bytes would fail with ERROR_MORE_DATA and so also read as "<no value>".
  LSTATUS r = RegQueryValueExA(key, name, nullptr, type, data, &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return "<no value>";
  return std::string(reinterpret_cast<char*>(data), size);
}

// Each preset as GetVersionExA answers it, checked against the releases:
// the Windows 95 family keeps major and minor in the build's high word.
TEST(OsIdentity, PresetsAnswerTheirReleasesRecords) {
  // The last three fields are compared only when extended is true. In a row such as "nt4ws
  // csd='Service Pack 5'" the values 1, 0 and 5 are therefore never checked.
  struct Case {
    const char* setting;
    DWORD platform, major, minor, build;
    const char* csd;
    bool extended;
    BYTE product;
    WORD suite, service_pack;
  };
  // For win98se the build 0x040A08AE splits into 4 and 10 in the high word and 0x08AE = 2222 in
  // the low word. An override replaces the low word only: build=2223 on win98 gives 0x040A08AF.
  // Without a preset, fields not named come from Windows 10, which is why the platform=2 row still
  // expects product 1 and suite 0x0100.
  const Case cases[] = {
      {"win95", 1, 4, 0, 0x040003B6, "", false, 0, 0, 0},
      {"win95osr2", 1, 4, 0, 0x04000457, " B", false, 0, 0, 0},
      {"win98", 1, 4, 10, 0x040A07CE, "", false, 0, 0, 0},
      {"win98se", 1, 4, 10, 0x040A08AE, " A ", false, 0, 0, 0},
      {"winme", 1, 4, 90, 0x045A0BB8, " ", false, 0, 0, 0},
      {"win32s", 0, 3, 10, 0, "", false, 0, 0, 0},
      {"nt4ws", 2, 4, 0, 1381, "Service Pack 6", true, 1, 0, 6},
      {"nt4srv", 2, 4, 0, 1381, "Service Pack 6", true, 3, 0, 6},
      {"nt4tse", 2, 4, 0, 1381, "Service Pack 6", true, 3, 0x0010, 6},
      {"win2000", 2, 5, 0, 2195, "Service Pack 4", true, 1, 0, 4},
      {"win2000srv", 2, 5, 0, 2195, "Service Pack 4", true, 3, 0, 4},
      {"xphome", 2, 5, 1, 2600, "Service Pack 3", true, 1, 0x0300, 3},
      {"xppro", 2, 5, 1, 2600, "Service Pack 3", true, 1, 0x0100, 3},
      {"srv2003", 2, 5, 2, 3790, "Service Pack 2", true, 3, 0x0010, 2},
      {"vista", 2, 6, 0, 6002, "Service Pack 2", true, 1, 0x0100, 2},
      {"win7", 2, 6, 1, 7601, "Service Pack 1", true, 1, 0x0100, 1},
      {"win10", 2, 10, 0, 19045, "", true, 1, 0x0100, 0},
      {"win11", 2, 10, 0, 22631, "", true, 1, 0x0100, 0},
      {"srv2022", 2, 10, 0, 20348, "", true, 3, 0x0110, 0},
      // Unset and empty are Windows 10.
      {nullptr, 2, 10, 0, 19045, "", true, 1, 0x0100, 0},
      {"", 2, 10, 0, 19045, "", true, 1, 0x0100, 0},
      // Overrides on top of a preset.
      {"win98 build=2223", 1, 4, 10, 0x040A08AF, "", false, 0, 0, 0},
      {"nt4ws csd='Service Pack 5'", 2, 4, 0, 1381, "Service Pack 5", false, 1, 0, 5},
      {"nt4srv csd=\"Service Pack 6a\"", 2, 4, 0, 1381, "Service Pack 6a", true, 3, 0, 6},
      {"win2000srv product=2 suite=0x0082", 2, 5, 0, 2195, "Service Pack 4", true, 2, 0x0082, 4},
      {"  platform=2   major=6 minor=3 build=9600 csd= ", 2, 6, 3, 9600, "", true, 1, 0x0100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(unset)");
    Identity identity(c.setting);
    OSVERSIONINFOA basic;
    // The 0xCC fill makes a field that the call leaves unwritten differ from the expected value,
    // where a zeroed record would hide a missing 0 or an empty text.
    std::memset(&basic, 0xCC, sizeof basic);
    basic.dwOSVersionInfoSize = sizeof basic;
    ASSERT_TRUE(GetVersionExA(&basic));
    EXPECT_EQ(c.platform, basic.dwPlatformId);
    EXPECT_EQ(c.major, basic.dwMajorVersion);
    EXPECT_EQ(c.minor, basic.dwMinorVersion);
    EXPECT_EQ(c.build, basic.dwBuildNumber);
    EXPECT_STREQ(c.csd, basic.szCSDVersion);

    OSVERSIONINFOEXA ex;
    std::memset(&ex, 0xCC, sizeof ex);
    ex.dwOSVersionInfoSize = sizeof ex;
    SetLastError(0);
    // The larger record begins with the same fields as the basic one, so the size stored in it is
    // what tells the call which of the two it was given.
    const BOOL ok = GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&ex));
    EXPECT_EQ(c.extended, ok != FALSE);
    // Refusing the larger record is the right answer for the Windows 95 family, Win32s and NT 4.0
    // before Service Pack 6, so the error code is checked and the extended fields are skipped.
    if (!ok) {
      EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
      continue;
    }
    EXPECT_EQ(c.build, ex.dwBuildNumber);
    EXPECT_STREQ(c.csd, ex.szCSDVersion);
    EXPECT_EQ(c.product, ex.wProductType);
    EXPECT_EQ(c.suite, ex.wSuiteMask);
    EXPECT_EQ(c.service_pack, ex.wServicePackMajor);
    EXPECT_EQ(0, ex.wServicePackMinor);
  }
}

TEST(OsIdentity, RecordSizesOtherThanTheTwoAreRefused) {
  Identity identity("xppro");
  // The accepted sizes are 148 (five DWORDs and 128 characters) and 156 (eight bytes more). The
  // list takes the neighbours of both and the two extremes; xppro knows both records, so a refusal
  // here can only come from the size.
  for (DWORD size : {0u, 147u, 149u, 155u, 157u, 0xFFFFFFFFu}) {
    OSVERSIONINFOEXA ex{};
    ex.dwOSVersionInfoSize = size;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&ex))) << size;
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError()) << size;
    EXPECT_EQ(0u, ex.dwMajorVersion) << "nothing is written";
  }
  // A null record has no size to judge, and it is told apart from a wrong size by its error code.
  EXPECT_FALSE(GetVersionExA(nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

// The identity is read once: a later change of the variable is not seen
// until the next start (here, a reset).
TEST(OsIdentity, IsReadOnce) {
  Identity identity("win98");
  EXPECT_EQ(10u, qelv::CurrentOsIdentity().minor);
  setenv("QELV_OS_VERSION", "winme", 1);
  EXPECT_EQ(10u, qelv::CurrentOsIdentity().minor);
  qelv::os_identity::ResetForTest();
  EXPECT_EQ(90u, qelv::CurrentOsIdentity().minor);
}

// A value that does not parse: one line naming the bad word.
TEST(OsIdentity, BadSettingsNameTheBadWord) {
  struct Case {
    std::string setting, word;
  };
  // Numbers just past a field's width are refused: 256 for major, 65536 for suite. Preset names
  // are case-sensitive and must be the first word, so "build=5 win98" fails at win98. A csd of 128
  // characters would leave no room for the terminator in the 128-character szCSDVersion.
  const Case cases[] = {
      {"winxp", "'winxp'"},
      {"Win98", "'Win98'"},
      {"win98 build=abc", "build=abc"},
      {"win98 build=70000", "build=70000"},
      {"win98 build=-1", "build=-1"},
      {"win98 build=0x", "build=0x"},
      {"platform=3", "platform=3"},
      {"major=256", "major=256"},
      {"product=0x100", "product=0x100"},
      {"suite=65536", "suite=65536"},
      {"win98 flavour=1", "'flavour'"},
      {"win98 =1", "=1"},
      {"build=5 win98", "win98"},
      {"win98 winme", "winme"},
      {"win98 build", "'build'"},
      {"nt4ws csd=\"Service Pack 1", "csd=\"Service Pack 1"},
      {"nt4ws csd=" + std::string(128, 'x'), "csd=" + std::string(128, 'x')},
      {"nt4ws csd=\"tab\there\"", "csd=tab\there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    OsIdentity id;
    // 77 belongs to no release, so it can survive only if the failed parse wrote nothing.
    id.major = 77;
    std::string error;
    EXPECT_FALSE(qelv::ParseOsVersionSetting(c.setting, &id, &error));
    EXPECT_EQ(77u, id.major) << "a failure leaves the output alone";
    EXPECT_EQ(0u, error.find("QELV_OS_VERSION: ")) << error;
    EXPECT_NE(std::string::npos, error.find(c.word)) << error;
    EXPECT_EQ(std::string::npos, error.find('\n')) << error;
  }
  // What cannot parse leaves the process on the default.
  Identity identity("winxp");
  EXPECT_EQ(19045u, qelv::CurrentOsIdentity().build);
}

TEST(OsIdentity, EveryPresetParsesAndKnowsItsExtendedRecordAsTheReleaseDid) {
  for (const std::string& name : qelv::OsPresetNames()) {
    OsIdentity id;
    std::string error;
    ASSERT_TRUE(qelv::ParseOsVersionSetting(name, &id, &error)) << error;
    EXPECT_EQ(name, id.preset);
  }
  // The 19 names are the presets listed in the first table of this file. A new preset breaks this
  // count, which is the moment to give it a row there.
  EXPECT_EQ(19u, qelv::OsPresetNames().size());
  struct Case {
    const char* setting;
    bool knows;
  };
  // On NT 4.0 the service pack number is compared as a number: as text, "10" would sort before
  // "6". The pack matters only there; Windows 2000 knows the record without one, and neither NT
  // 3.51 nor Windows 98 gains it from one.
  const Case cases[] = {
      {"nt4ws csd=", false},
      {"nt4ws csd='Service Pack 5'", false},
      {"nt4ws csd='Service Pack 6'", true},
      {"nt4ws csd='Service Pack 10'", true},
      {"nt4ws major=3 minor=51", false},
      {"win2000 csd=", true},
      {"win98 csd='Service Pack 6'", false},
  };
  for (const Case& c : cases) {
    OsIdentity id;
    std::string error;
    ASSERT_TRUE(qelv::ParseOsVersionSetting(c.setting, &id, &error)) << error;
    EXPECT_EQ(c.knows, id.KnowsExtendedRecord()) << c.setting;
  }
}

// ProductOptions as each release wrote it; the Windows 95 family has none.
TEST(OsIdentity, BuiltInProductOptionsFollowTheIdentity) {
  const char* kOptions = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
  struct Case {
    const char* setting;
    const char* type;  // null: no key
    std::string suite;
  };
  // The lengths are given because the texts contain NULs, at which a plain literal would end.
  // "Terminal Server" is 15 characters plus two NULs, 17; the three-name list is 15+1+10+1+10+2 =
  // 39. Its suite 0x0092 is 0x0080, 0x0010 and 0x0002 together, while 0x0100 alone, as on xppro,
  // adds no name.
  const Case cases[] = {
      {"win95", nullptr, ""},
      {"winme", nullptr, ""},
      {"win32s", nullptr, ""},
      {"nt4ws", "WinNT", std::string("\0", 1)},
      {"nt4srv", "ServerNT", std::string("\0", 1)},
      {"nt4tse", "ServerNT", std::string("Terminal Server\0\0", 17)},
      {"win2000", "WinNT", std::string("\0", 1)},
      {"win2000srv", "ServerNT", std::string("\0", 1)},
      {"win2000srv product=2", "LanmanNT", std::string("\0", 1)},
      {"xphome", "WinNT", std::string("Personal\0\0", 10)},
      {"xppro", "WinNT", std::string("\0", 1)},
      {"srv2003", "ServerNT", std::string("Terminal Server\0\0", 17)},
      {"win10", "WinNT", std::string("\0", 1)},
      {"srv2022", "ServerNT", std::string("Terminal Server\0\0", 17)},
      {"srv2022 suite=0x0092", "ServerNT", std::string("Terminal Server\0Enterprise\0DataCenter\0\0", 39)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    Identity identity(c.setting);
    if (c.type == nullptr) {
      EXPECT_EQ("<no key>", Query(kOptions, "ProductType"));
      continue;
    }
    DWORD type = 0;
    EXPECT_EQ(std::string(c.type) + '\0', Query(kOptions, "ProductType", &type));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(c.suite, Query(kOptions, "ProductSuite", &type));
    EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), type);
  }
}

TEST(OsIdentity, BuiltInVersionValuesFollowTheIdentity) {
  const char* kNt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  const char* kCv = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  struct Case {
    const char* setting;
    const char* path;
    const char* name;
    const char* want;  // null: no such value
  };
  // The registry can differ from GetVersionExA: win11 reports 10.0 there but "6.3" here. An empty
  // service pack means no CSDVersion value at all, and win7 with its build and service pack
  // overridden has no ProductName.
  const Case cases[] = {
      {"xppro", kNt, "CurrentVersion", "5.1"},
      {"xppro", kNt, "CurrentBuildNumber", "2600"},
      {"xppro", kNt, "CSDVersion", "Service Pack 3"},
      {"xppro", kNt, "ProductName", "Microsoft Windows XP"},
      {"xppro", kNt, "InstallationType", nullptr},
      {"win11", kNt, "CurrentVersion", "6.3"},
      {"win11", kNt, "CurrentBuild", "22631"},
      {"srv2022", kNt, "InstallationType", "Server"},
      {"win10", kNt, "CSDVersion", nullptr},
      {"win7 build=7600 csd=", kNt, "ProductName", nullptr},
      {"win98se", kCv, "VersionNumber", "4.10.2222"},
      {"win98se", kCv, "ProductName", "Microsoft Windows 98"},
      {"win98se", kNt, "CurrentVersion", nullptr},
      {"win98se", kCv, "ProgramFilesDir", "C:\\Program Files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + c.name);
    Identity identity(c.setting);
    const std::string got = Query(c.path, c.name);
    // Either marker will do, because a value can be absent alone or together with its whole key.
    if (c.want == nullptr) {
      EXPECT_TRUE(got == "<no value>" || got == "<no key>") << got;
    } else {
      EXPECT_EQ(std::string(c.want) + '\0', got);
    }
  }
}

// Gives the running program's folder as a path on drive Z:, so /opt/q/tests becomes Z:\opt\q. If
// the link cannot be read the result is empty, without the drive.
std::string ProgramFolderAsZPath() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  std::string path(buf, static_cast<size_t>(n));
  path.erase(path.rfind('/'));
  for (char& c : path) c = c == '/' ? '\\' : c;
  return "Z:" + path;
}

TEST(OsIdentity, InstallPathIsTheProgramsFolderUnlessAFileSaysOtherwise) {
  Identity identity(nullptr);
  const char* kKey = "SOFTWARE\\Halden\\Qelvane";
  DWORD type = 0;
  EXPECT_EQ(ProgramFolderAsZPath() + '\0', Query(kKey, "InstallPath", &type));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  std::string error;
  // The .reg format escapes backslashes itself, so four in the C++ literal are two in the text and
  // one in the stored value.
  ASSERT_TRUE(qelv::registry::ApplyRegText(
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden\\Qelvane]\r\n\"InstallPath\"=\"D:\\\\Qelvane\"\r\n",
      "override.reg", &error))
      << error;
  EXPECT_EQ(std::string("D:\\Qelvane") + '\0', Query(kKey, "InstallPath"));
}

}  // namespace
