/*
 * Answers questions about the running Windows from three sources: the version record, the registry
 * and the process token. Most checks hand a stack record to OnPlatform, which fills it and matches
 * the platform; the fields tested after it are meaningful only because && stops at a failed read.
 * The edition checks choose between the extended record and the registry by major version, and the
 * administrator check searches the token's groups. Nothing is stored between calls, so they can
 * come in any order.
 */
#include "ident/os_checks.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "framework/registry_key.h"
#include "platform/win_file.h"
#include "platform/win_kernel.h"
#include "platform/win_osversion.h"
#include "platform/win_registry.h"
#include "platform/win_security.h"

namespace {

const char kProductOptionsKey[] = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
// Most bytes accepted from the registry; the receiving buffer has one more, so a terminator fits
// even after a full 512.
constexpr DWORD kProductTypeBytes = 512;

bool ReadBasic(OSVERSIONINFOA* info) {
  std::memset(info, 0, sizeof(*info));
  // GetVersionExA tells which record it was handed by this size, so it must be set after the
  // clearing and before the call.
  info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  return GetVersionExA(info) != FALSE;
}

bool ReadExtended(OSVERSIONINFOEXA* info) {
  std::memset(info, 0, sizeof(*info));
  info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
  // The extended record begins with the basic one's fields, which is what makes the cast work; the
  // larger size asks for the suite and product type as well.
  return GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(info)) != FALSE;
}

BOOL Truth(bool b) { return b ? TRUE : FALSE; }

// Callers may look at the record's other fields only after a true result, since a failed read is
// false too.
bool OnPlatform(DWORD platform, OSVERSIONINFOA* info) { return ReadBasic(info) && info->dwPlatformId == platform; }

// XP and later by the version numbers of the extended record.
bool XPOrLaterExtended(OSVERSIONINFOEXA* info) {
  return ReadExtended(info) && info->dwPlatformId == VER_PLATFORM_WIN32_NT && info->dwMajorVersion >= 5 &&
         info->dwMinorVersion >= 1;
}

// ProductOptions' ProductType in upper case; empty when it cannot be read.
void ReadProductType(char (&text)[kProductTypeBytes + 1]) {
  std::memset(text, 0, sizeof(text));
  CRegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kProductOptionsKey, KEY_READ) != ERROR_SUCCESS) return;
  // Offers one byte less than the buffer holds, which keeps text[size] below inside the array.
  DWORD size = kProductTypeBytes;
  if (RegQueryValueExA(key.get(), "ProductType", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) !=
          ERROR_SUCCESS ||
      size > kProductTypeBytes) {
    // A failed query may have left part of the data behind, so the text is cut back to empty and
    // matches no edition.
    text[0] = '\0';
    return;
  }
  text[size] = '\0';  // the data need not end in a NUL
  // IsEdition compares against upper-case literals, so "WinNT" has to become "WINNT" first.
  CharUpperA(text);
}

enum class Edition { kWorkstation, kServer };

// Off the NT platform both editions are false. On major 5 exactly one holds once the record is
// read; on other majors a ProductType that is missing or unfamiliar fails both, so a false for one
// edition does not prove the other.
bool IsEdition(Edition edition) {
  if (!IsWinNT()) return false;
  if (IsWinNTMajor(5)) {
    OSVERSIONINFOEXA info;
    if (!ReadExtended(&info)) return false;
    const bool workstation = info.wProductType == VER_NT_WORKSTATION;
    // A domain controller has a product type of its own and therefore counts as a server.
    return edition == Edition::kWorkstation ? workstation : !workstation;
  }
  char type[kProductTypeBytes + 1];
  ReadProductType(type);
  if (edition == Edition::kWorkstation) return std::strcmp(type, "WINNT") == 0;
  return std::strcmp(type, "SERVERNT") == 0 || std::strcmp(type, "LANMANNT") == 0;
}

// Closes the token on each way out of ReadTokenGroups. Copying is barred because two owners would
// close the same handle twice.
class TokenHandle {
 public:
  TokenHandle() = default;
  ~TokenHandle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  TokenHandle(const TokenHandle&) = delete;
  TokenHandle& operator=(const TokenHandle&) = delete;
  HANDLE* out() { return &handle_; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// A SID from AllocateAndInitializeSid has to go back through FreeSid, not delete.
struct SidFree {
  void operator()(void* sid) const { FreeSid(sid); }
};

// The token's groups, read with the size-needed protocol; null when they
// cannot be read. *filled: the size of the buffer the answer is in.
std::unique_ptr<BYTE[]> ReadTokenGroups(DWORD* filled) {
  TokenHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_READ, token.out())) return nullptr;
  // A small first try: when the groups need more, the call fails and leaves the full size in
  // needed.
  DWORD size = 16;
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size]);
  if (buffer == nullptr) return nullptr;
  DWORD needed = 0;
  BOOL ok = GetTokenInformation(token.get(), TokenGroups, buffer.get(), size, &needed);
  // One retry at exactly the reported size: with needed at 300, the buffer goes from 16 to 300
  // bytes. A failure that asks for no more room falls through to the null return.
  if (!ok && needed > size) {
    buffer.reset(new (std::nothrow) BYTE[needed]);
    if (buffer == nullptr) return nullptr;
    size = needed;
    ok = GetTokenInformation(token.get(), TokenGroups, buffer.get(), size, &needed);
  }
  if (!ok) return nullptr;
  *filled = size;
  return buffer;
}

// Whether the groups' list lies inside what the answer filled.
bool GroupsFit(const TOKEN_GROUPS* groups, DWORD size) {
  // The header is checked first, so the subtraction cannot wrap and GroupCount is read only if it
  // was filled. Dividing avoids the overflow that multiplying the count could cause. With a 4-byte
  // header and 8-byte entries, 44 bytes admit (44 - 4) / 8 = 5 groups.
  const size_t head = offsetof(TOKEN_GROUPS, Groups);
  return size >= head && groups->GroupCount <= (size - head) / sizeof(SID_AND_ATTRIBUTES);
}

}  // namespace

BOOL IsWin9x() {
  OSVERSIONINFOA v;
  return Truth(OnPlatform(VER_PLATFORM_WIN32_WINDOWS, &v));
}

BOOL IsWin95() {
  OSVERSIONINFOA v;
  return Truth(OnPlatform(VER_PLATFORM_WIN32_WINDOWS, &v) && v.dwMinorVersion == 0);
}

BOOL IsWin95OSR2() {
  OSVERSIONINFOA v;
  // On this platform the high word of the build number repeats the version, so only the low word
  // is compared: 0x04000457 gives 0x0457, which is 1111.
  return Truth(OnPlatform(VER_PLATFORM_WIN32_WINDOWS, &v) && v.dwMinorVersion == 0 && (v.dwBuildNumber & 0xFFFF) > 950);
}

BOOL IsWin95OSR25() {
  OSVERSIONINFOA v;
  // Strictly above, so build 1111 passes IsWin95OSR2 but fails here.
  return Truth(OnPlatform(VER_PLATFORM_WIN32_WINDOWS, &v) && v.dwMinorVersion == 0 &&
               (v.dwBuildNumber & 0xFFFF) > 1111);
}

BOOL IsWin98() {
  OSVERSIONINFOA v;
  return Truth(OnPlatform(VER_PLATFORM_WIN32_WINDOWS, &v) && v.dwMinorVersion == 10);
}

BOOL IsWin98SE() {
  OSVERSIONINFOA v;
  return Truth(OnPlatform(VER_PLATFORM_WIN32_WINDOWS, &v) && (v.dwBuildNumber & 0xFFFF) == 2222);
}

BOOL IsWinMe() {
  OSVERSIONINFOA v;
  return Truth(OnPlatform(VER_PLATFORM_WIN32_WINDOWS, &v) && v.dwMinorVersion == 90);
}

BOOL IsWin32s() {
  OSVERSIONINFOA v;
  return Truth(OnPlatform(VER_PLATFORM_WIN32s, &v));
}

BOOL IsWinNT() {
  OSVERSIONINFOA v;
  return Truth(OnPlatform(VER_PLATFORM_WIN32_NT, &v));
}

BOOL IsWinNTMajor(DWORD major) {
  OSVERSIONINFOA v;
  return Truth(OnPlatform(VER_PLATFORM_WIN32_NT, &v) && v.dwMajorVersion == major);
}

BOOL IsWinNTAtLeast(DWORD major, DWORD minor) {
  OSVERSIONINFOA v;
  // The minor number counts only when the majors are equal: asked for 5.1, version 6.0 passes and
  // 5.0 fails.
  return Truth(OnPlatform(VER_PLATFORM_WIN32_NT, &v) &&
               (v.dwMajorVersion > major || (v.dwMajorVersion == major && v.dwMinorVersion >= minor)));
}

BOOL IsWinNT4() { return IsWinNTMajor(4); }

BOOL IsWin2000() {
  OSVERSIONINFOA v;
  return Truth(OnPlatform(VER_PLATFORM_WIN32_NT, &v) && v.dwMajorVersion == 5 && v.dwMinorVersion == 0);
}

BOOL IsWin2000OrLater() {
  OSVERSIONINFOA v;
  return Truth(OnPlatform(VER_PLATFORM_WIN32_NT, &v) && v.dwMajorVersion >= 5);
}

BOOL IsWinXPOrLater() {
  OSVERSIONINFOA v;
  return Truth(OnPlatform(VER_PLATFORM_WIN32_NT, &v) && v.dwMajorVersion >= 5 && v.dwMinorVersion >= 1);
}

BOOL IsWinXPWorkstation() {
  OSVERSIONINFOEXA v;
  return Truth(XPOrLaterExtended(&v) && v.wProductType == VER_NT_WORKSTATION);
}

BOOL IsWinXPHome() {
  OSVERSIONINFOEXA v;
  return Truth(XPOrLaterExtended(&v) && v.wProductType == VER_NT_WORKSTATION &&
               (v.wSuiteMask & VER_SUITE_PERSONAL) != 0);
}

BOOL IsWinXPProfessional() {
  OSVERSIONINFOEXA v;
  // The same suite bit as in IsWinXPHome with the test reversed, so a record that passes
  // IsWinXPWorkstation passes exactly one of the two.
  return Truth(XPOrLaterExtended(&v) && v.wProductType == VER_NT_WORKSTATION &&
               (v.wSuiteMask & VER_SUITE_PERSONAL) == 0);
}

BOOL IsWinServer2003() {
  OSVERSIONINFOEXA v;
  return Truth(ReadExtended(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion >= 5 &&
               v.dwMinorVersion >= 2 && v.wProductType != VER_NT_WORKSTATION);
}

BOOL IsNTWorkstation() { return Truth(IsEdition(Edition::kWorkstation)); }

BOOL IsNTServer() { return Truth(IsEdition(Edition::kServer)); }

BOOL IsAdministrator() {
  if (!IsWinNT()) return FALSE;
  DWORD size = 0;
  std::unique_ptr<BYTE[]> buffer = ReadTokenGroups(&size);
  if (buffer == nullptr) return FALSE;
  const TOKEN_GROUPS* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.get());
  if (!GroupsFit(groups, size)) return FALSE;
  SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  PSID sid = nullptr;
  // The two sub-authorities make S-1-5-32-544, the built-in Administrators group; the count of 2
  // leaves the six zeros unused.
  if (!AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                0, &sid)) {
    return FALSE;
  }
  // Owned before the loop starts, so the early return on a match frees the SID as well.
  std::unique_ptr<void, SidFree> administrators(sid);
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    // The group SIDs point into buffer, which must stay alive until the loop ends.
    if (EqualSid(administrators.get(), groups->Groups[i].Sid)) return TRUE;
  }
  return FALSE;
}

BOOL GetOSVersion(DWORD* platform, DWORD* major, DWORD* minor, DWORD* build, char* csd_version) {
  OSVERSIONINFOA v;
  // A failed read still writes the outputs, as zeros and an empty text; the zero platform then
  // makes the result FALSE.
  if (!ReadBasic(&v)) std::memset(&v, 0, sizeof(v));
  if (platform != nullptr) *platform = v.dwPlatformId;
  if (major != nullptr) *major = v.dwMajorVersion;
  if (minor != nullptr) *minor = v.dwMinorVersion;
  if (build != nullptr) *build = v.dwBuildNumber & 0xFFFF;
  if (csd_version != nullptr) lstrcpynA(csd_version, v.szCSDVersion, sizeof(v.szCSDVersion));
  return Truth(v.dwPlatformId == VER_PLATFORM_WIN32_NT);
}
