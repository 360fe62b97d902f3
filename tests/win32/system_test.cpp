// The utility library on the real system: under Wine each function runs
// over the system's own Win32 calls, and its answer is checked against
// what the system itself says through its documented interfaces.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ident/os_checks.h"
#include "infotree/info_item.h"
#include "res/labels.h"
#include "sysutil/driver_info.h"
#include "sysutil/macro_expand.h"
#include "sysutil/version_resource.h"

namespace {

// The call returns the length without the terminator, so the string is built from exactly those n
// characters.
std::string SystemDirectory() {
  char dir[MAX_PATH];
  UINT n = GetSystemDirectoryA(dir, sizeof dir);
  return std::string(dir, n);
}

std::string WindowsDirectory() {
  char dir[MAX_PATH];
  UINT n = GetWindowsDirectoryA(dir, sizeof dir);
  return std::string(dir, n);
}

// Files every Wine prefix has, of several kinds (DLLs, programs, a driver).
std::vector<std::string> SystemFiles() {
  // Full paths are built from the directory the system reports, so the tests do not depend on a
  // drive letter or a prefix location.
  const std::string sys = SystemDirectory();
  std::vector<std::string> files;
  for (const char* name : {"kernel32.dll", "user32.dll", "advapi32.dll", "version.dll", "shell32.dll", "ntdll.dll",
                           "comctl32.dll", "msvcrt.dll", "notepad.exe", "winver.exe", "cmd.exe", "xcopy.exe",
                           "drivers\\mountmgr.sys"}) {
    files.push_back(sys + "\\" + name);
  }
  return files;
}

// The system's own reading of a file's version resource.
struct SystemVersion {
  // Set only as the constructor's last step, so it is true only when the fixed block was read. The
  // fields before it keep their zeros when an earlier call fails.
  bool found = false;
  VS_FIXEDFILEINFO fixed{};
  WORD language = 0, code_page = 0;
  std::vector<char> block;

  // Each failing step returns early and leaves found false, which the tests read as a file without
  // a version resource. The order matters: the size call fixes the block's length, and the queries
  // work on the filled block.
  explicit SystemVersion(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return;
    block.resize(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return;
    void* p = nullptr;
    UINT length = 0;
    // The root query yields the fixed block. Its length is checked before the cast, so a short
    // block is never copied as a whole structure.
    if (!VerQueryValueA(block.data(), "\\", &p, &length) || length < sizeof fixed) return;
    fixed = *static_cast<VS_FIXEDFILEINFO*>(p);
    // The translation value is an array of WORD pairs, language first and then code page; 4 bytes
    // are one pair. Only the first pair is used, and without one both stay 0 while found still
    // becomes true.
    if (VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &p, &length) && length >= 4) {
      language = static_cast<WORD*>(p)[0];
      code_page = static_cast<WORD*>(p)[1];
    }
    found = true;
  }

  // The text under key for the first translation; empty when absent.
  std::string Text(const char* key) {
    char query[128];
    // Language and code page form one eight-digit block name: 0x0409 and 0x04B0 give
    // \StringFileInfo\040904b0\CompanyName for the key CompanyName.
    wsprintfA(query, "\\StringFileInfo\\%04x%04x\\%s", language, code_page, key);
    void* p = nullptr;
    UINT length = 0;
    // A value of length 0 counts as absent too, so p is read only when there is text behind it.
    if (!VerQueryValueA(block.data(), query, &p, &length) || length == 0) return "";
    return static_cast<const char*>(p);
  }
};

// The expected values come from GetVersionExA itself, so the test holds for whichever Windows
// version the prefix is set to report.
TEST(SystemOsChecks, VersionIsTheSystemsRecord) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  DWORD platform = 0, major = 0, minor = 0, build = 0;
  // Filled beforehand, so the comparison with szCSDVersion fails if the function leaves the buffer
  // alone, even when the service pack text is empty.
  char csd[128] = "unchanged";
  EXPECT_EQ(GetOSVersion(&platform, &major, &minor, &build, csd), info.dwPlatformId == VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(platform, info.dwPlatformId);
  EXPECT_EQ(major, info.dwMajorVersion);
  EXPECT_EQ(minor, info.dwMinorVersion);
  // Only the low word is compared, because on the Windows 9x line the high word of dwBuildNumber
  // repeats the major and minor version.
  EXPECT_EQ(build, info.dwBuildNumber & 0xFFFF);
  EXPECT_STREQ(csd, info.szCSDVersion);
  EXPECT_TRUE(IsWinNT());
  EXPECT_FALSE(IsWin9x());
  EXPECT_EQ(!!IsWinXPOrLater(), info.dwMajorVersion >= 5 && info.dwMinorVersion >= 1);
  EXPECT_EQ(!!IsWin2000OrLater(), info.dwMajorVersion >= 5);
}

// Builds the SID of the built-in Administrators group, S-1-5-32-544, and asks the system whether
// it is enabled in the caller's token. Both answers go through !! because a BOOL may be true with
// a value other than 1.
TEST(SystemOsChecks, AdministratorAsTheTokenSays) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                       0, &admins));
  BOOL member = FALSE;
  // A null token means the calling thread's own identity, the one IsAdministrator is expected to
  // answer for.
  ASSERT_TRUE(CheckTokenMembership(nullptr, admins, &member));
  FreeSid(admins);
  EXPECT_EQ(!!IsAdministrator(), !!member);
}

// Gathers each expected value through a direct system call first, then expands the same tokens and
// compares. The registry case needs ProductName to exist, so its lookup is asserted, not skipped.
TEST(SystemMacroExpand, TokensAreWhatTheSystemAnswers) {
  char temp[MAX_PATH];
  const DWORD temp_length = GetTempPathA(sizeof temp, temp);
  ASSERT_GT(temp_length, 0u);
  std::string temp_dir(temp, temp_length);
  // GetTempPathA ends its answer with a backslash, while the token is expected without one:
  // "$(WINTMP)\x" must give a single backslash before the x.
  if (!temp_dir.empty() && temp_dir.back() == '\\') temp_dir.pop_back();
  char variable[MAX_PATH];
  const DWORD variable_length = GetEnvironmentVariableA("WINDIR", variable, sizeof variable);
  ASSERT_GT(variable_length, 0u);

  HKEY key = nullptr;
  char product[256] = {0};
  // One byte less than the buffer is offered, because a registry string may be stored without its
  // terminator; the zeroed last byte then ends it.
  DWORD size = sizeof product - 1, type = 0;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  ASSERT_EQ(RegQueryValueExA(key, "ProductName", nullptr, &type, reinterpret_cast<BYTE*>(product), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);

  // Text around a token must survive, as the brackets show. A registry token names root, key and
  // value separated by semicolons. For a key that does not exist the expected text is %NOTFOUND%,
  // and the backslash right after the token is gone as well.
  struct Case {
    const char* text;
    std::string expected;
  } cases[] = {
      {"$(WINDIR)\\x", WindowsDirectory() + "\\x"},
      {"$(WINSYS)\\x", SystemDirectory() + "\\x"},
      {"$(WINTMP)\\x", temp_dir + "\\x"},
      {"$(ENV_WINDIR)", std::string(variable, variable_length)},
      {"[$(REG2_HKLM;Software\\Microsoft\\Windows NT\\CurrentVersion;ProductName)]", "[" + std::string(product) + "]"},
      {"x$(REG2_HKLM;Software\\QelvaneNone;V)\\Sub", "x%NOTFOUND%Sub"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(ExpandMacros(c.text)), c.expected) << c.text;
}

// Runs each reader over every listed file and compares it with a direct system call. Size, kind
// and time are checked for all of them, the version fields only where the system finds a version
// resource.
TEST(SystemVersionResource, ReadersAgreeWithTheSystem) {
  int with_version = 0;
  for (const std::string& path : SystemFiles()) {
    const char* p = path.c_str();
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    ASSERT_TRUE(GetFileAttributesExA(p, GetFileExInfoStandard, &attributes)) << path;
    EXPECT_TRUE(FileExists(p)) << path;
    DWORD size = 0;
    ASSERT_TRUE(GetFileSizeBytes(p, &size)) << path;
    // The low half is the whole size for files below 4 GB, which these are.
    EXPECT_EQ(size, attributes.nFileSizeLow) << path;
    EXPECT_EQ(GetExecutableKind(p), EXE_KIND_PE) << path;

    FILETIME local{};
    SYSTEMTIME st{};
    // The stored time is UTC, so it is converted to local time before it is split into the parts
    // GetFileDateTime reports.
    ASSERT_TRUE(FileTimeToLocalFileTime(&attributes.ftLastWriteTime, &local));
    ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
    int year, month, day, hour, minute, second;
    ASSERT_TRUE(GetFileDateTime(p, &year, &month, &day, &hour, &minute, &second)) << path;
    EXPECT_EQ(year, st.wYear) << path;
    EXPECT_EQ(month, st.wMonth) << path;
    EXPECT_EQ(day, st.wDay) << path;
    EXPECT_EQ(hour, st.wHour) << path;
    EXPECT_EQ(minute, st.wMinute) << path;
    // A DOS time counts two seconds at a time.
    EXPECT_EQ(second, st.wSecond / 2 * 2) << path;

    SystemVersion system(path);
    // Version parts are 16-bit words, 0 to 65535, so -1 can only mean that a part was never
    // written.
    int a = -1, b = -1, c = -1, d = -1;
    EXPECT_EQ(!!GetFixedFileVersion(p, &a, &b, &c, &d), system.found) << path;
    // Files without a version resource end here, after both sides have agreed that there is none.
    if (!system.found) continue;
    ++with_version;
    // Each DWORD packs two parts, the higher one in the high word: 0x00050001 in the MS half reads
    // as 5 and 1.
    EXPECT_EQ(a, static_cast<int>(HIWORD(system.fixed.dwFileVersionMS))) << path;
    EXPECT_EQ(b, static_cast<int>(LOWORD(system.fixed.dwFileVersionMS))) << path;
    EXPECT_EQ(c, static_cast<int>(HIWORD(system.fixed.dwFileVersionLS))) << path;
    EXPECT_EQ(d, static_cast<int>(LOWORD(system.fixed.dwFileVersionLS))) << path;
    int language = 0, code_page = 0;
    ASSERT_TRUE(GetVersionTranslation(p, &language, &code_page)) << path;
    EXPECT_EQ(language, system.language) << path;
    EXPECT_EQ(code_page, system.code_page) << path;
    char text[512];
    // Pairs each reader with the key it should look up, so one loop can compare them all with
    // SystemVersion::Text.
    struct Reader {
      const char* key;
      int (*read)(const char*, char*, int);
    } readers[] = {{"CompanyName", GetVersionCompanyName},
                   {"ProductName", GetVersionProductName},
                   {"FileDescription", GetVersionFileDescription},
                   {"LegalCopyright", GetVersionLegalCopyright}};
    for (const Reader& r : readers) {
      // Cleared for every reader, so one that writes nothing compares as empty, as Text answers
      // for an absent key, and not as the previous reader's text.
      text[0] = '\0';
      r.read(p, text, sizeof text);
      EXPECT_EQ(std::string(text), system.Text(r.key)) << path << " " << r.key;
    }
  }
  // Guards against a run in which hardly any file had a version and the comparisons above were
  // skipped: at least 7 of the 13 files must have one.
  EXPECT_GT(with_version, 6);
  std::printf("%zu system files, %d with a version resource\n", SystemFiles().size(), with_version);
}

// Adds an existing and a missing driver file under one root and checks the item made for each.
TEST(SystemDriverInfo, AFileAndAMissingOneAsTheSystemSeesThem) {
  const std::string present = SystemDirectory() + "\\drivers\\mountmgr.sys";
  const std::string missing = SystemDirectory() + "\\drivers\\qelv-none.sys";
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  ASSERT_TRUE(GetFileAttributesExA(present.c_str(), GetFileExInfoStandard, &attributes));

  CInfoItem root;
  GetDriverInfoCore(&root, CString(present.c_str()));
  GetDriverInfoCore(&root, CString(missing.c_str()));
  // One child per call, the missing file included; the head is therefore the first call's item and
  // the tail the second's.
  ASSERT_EQ(root.GetChildCount(), 2);
  CInfoItem* file = static_cast<CInfoItem*>(root.m_children.GetHead());
  CInfoItem* none = static_cast<CInfoItem*>(root.m_children.GetTail());
  EXPECT_EQ(std::string(file->m_strName), present);
  EXPECT_EQ(file->m_dwAttribute & DRIVER_ITEM_MISSING, 0u);
  // Compared whole, not masked as for the present file: the missing item may carry no other
  // attribute bit, and no children either.
  EXPECT_EQ(none->m_dwAttribute, static_cast<DWORD>(DRIVER_ITEM_MISSING));
  EXPECT_EQ(none->GetChildCount(), 0);

  char size_label[64] = {0};
  // The label is loaded from the program's own string table, so the search below follows the
  // resource text and not a fixed word.
  ASSERT_GT(LoadStringA(GetModuleHandleA(nullptr), IDS_SIZE, size_label, sizeof size_label), 0);
  bool size_seen = false;
  for (POSITION pos = file->m_children.GetHeadPosition(); pos != nullptr;) {
    // GetNext returns the item at pos and moves pos on, so the continue below cannot stall the
    // loop.
    CInfoItem* child = static_cast<CInfoItem*>(file->m_children.GetNext(pos));
    if (std::string(child->m_strName) != size_label) continue;
    size_seen = true;
    EXPECT_EQ(std::string(child->m_strValue), std::to_string(attributes.nFileSizeLow) + " Byte(s)");
  }
  // Without this flag the test would pass when no size item existed at all, since the value check
  // sits inside the loop.
  EXPECT_TRUE(size_seen);
  root.Clear();
}

}  // namespace
