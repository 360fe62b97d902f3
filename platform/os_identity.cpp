/*
 * Decides which Windows version the process claims to be and answers GetVersionExA with it. A
 * setting text is cut into words, the default or a named preset fills an OsIdentity, and key=value
 * words then change single fields. CurrentOsIdentity does this on first use from the environment
 * and keeps the result behind a mutex, so later calls get the same identity until ResetForTest
 * drops it. GetVersionExA lays a copy out in the caller's record and refuses the extended form for
 * systems that did not know it.
 */
#include "platform/os_identity.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/text_scan.h"
#include "platform/win_kernel.h"
#include "platform/win_osversion.h"

namespace qelv {
namespace {

// One row of the preset table. platform is 0 for Win32s, 1 for the Windows 95 family and 2 for NT;
// build is the plain number, without the version bits that GetVersionExA adds for platform 1.
struct Preset {
  const char* name;
  uint32_t platform, major, minor, build;
  const char* csd;
  uint32_t product, suite;
};

// The releases as they answered GetVersionEx, with the service pack each
// was last shipped with.
constexpr Preset kPresets[] = {
    {"win95", 1, 4, 0, 950, "", 0, 0},
    {"win95osr2", 1, 4, 0, 1111, " B", 0, 0},
    {"win98", 1, 4, 10, 1998, "", 0, 0},
    {"win98se", 1, 4, 10, 2222, " A ", 0, 0},
    {"winme", 1, 4, 90, 3000, " ", 0, 0},
    {"win32s", 0, 3, 10, 0, "", 0, 0},
    {"nt4ws", 2, 4, 0, 1381, "Service Pack 6", VER_NT_WORKSTATION, 0},
    {"nt4srv", 2, 4, 0, 1381, "Service Pack 6", VER_NT_SERVER, 0},
    {"nt4tse", 2, 4, 0, 1381, "Service Pack 6", VER_NT_SERVER, VER_SUITE_TERMINAL},
    {"win2000", 2, 5, 0, 2195, "Service Pack 4", VER_NT_WORKSTATION, 0},
    {"win2000srv", 2, 5, 0, 2195, "Service Pack 4", VER_NT_SERVER, 0},
    {"xphome", 2, 5, 1, 2600, "Service Pack 3", VER_NT_WORKSTATION, VER_SUITE_PERSONAL | VER_SUITE_SINGLEUSERTS},
    {"xppro", 2, 5, 1, 2600, "Service Pack 3", VER_NT_WORKSTATION, VER_SUITE_SINGLEUSERTS},
    {"srv2003", 2, 5, 2, 3790, "Service Pack 2", VER_NT_SERVER, VER_SUITE_TERMINAL},
    {"vista", 2, 6, 0, 6002, "Service Pack 2", VER_NT_WORKSTATION, VER_SUITE_SINGLEUSERTS},
    {"win7", 2, 6, 1, 7601, "Service Pack 1", VER_NT_WORKSTATION, VER_SUITE_SINGLEUSERTS},
    {"win10", 2, 10, 0, 19045, "", VER_NT_WORKSTATION, VER_SUITE_SINGLEUSERTS},
    {"win11", 2, 10, 0, 22631, "", VER_NT_WORKSTATION, VER_SUITE_SINGLEUSERTS},
    {"srv2022", 2, 10, 0, 20348, "", VER_NT_SERVER, VER_SUITE_TERMINAL | VER_SUITE_SINGLEUSERTS},
};

// Must name a row of kPresets: FindPreset's result for it is dereferenced without a null check.
constexpr const char* kDefaultPreset = "win10";
constexpr size_t kMaxCsd = 127;  // szCSDVersion holds 128 with the NUL

// Fills every field from the row, so assigning the result over an identity discards overrides made
// to it earlier.
OsIdentity FromPreset(const Preset& p) {
  OsIdentity id;
  id.preset = p.name;
  id.platform = p.platform;
  id.major = p.major;
  id.minor = p.minor;
  id.build = p.build;
  id.csd = p.csd;
  id.product_type = p.product;
  id.suite_mask = p.suite;
  return id;
}

// The match is exact and case-sensitive; the pointer leads into the static table and stays valid.
const Preset* FindPreset(const std::string& name) {
  for (const Preset& p : kPresets) {
    if (name == p.name) return &p;
  }
  return nullptr;
}

std::string PresetList() {
  std::string out;
  for (const Preset& p : kPresets) out += (out.empty() ? "" : ", ") + std::string(p.name);
  return out;
}

// Decimal or 0x hexadecimal, at most max.
bool ParseNumber(const std::string& text, uint32_t max, uint32_t* out) {
  // A bare "0x" is too short to count as hexadecimal; it is read as decimal, where the x fails as
  // a digit.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const size_t start = hex ? 2 : 0;
  if (text.size() <= start || text.size() - start > 10) return false;
  uint64_t v = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    const int d = hex ? text::HexValue(c) : text::IsDigit(c) ? c - '0' : -1;
    if (d < 0) return false;
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    // Testing after each digit keeps v within 32 bits before the next multiplication, so the
    // 64-bit sum cannot overflow.
    if (v > max) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

// Splits at blanks; a value may be quoted ("..." or '...') to hold blanks.
bool SplitWords(const std::string& text, std::vector<std::string>* words, std::string* error) {
  size_t i = 0;
  while (i < text.size()) {
    if (text::IsBlank(text[i])) {
      ++i;
      continue;
    }
    // Quotes may open in the middle of a word and are dropped: csd="Service Pack 3" becomes the
    // one word csd=Service Pack 3.
    std::string word;
    const size_t start = i;
    while (i < text.size() && !text::IsBlank(text[i])) {
      if (text[i] == '"' || text[i] == '\'') {
        const char quote = text[i];
        const size_t close = text.find(quote, i + 1);
        if (close == std::string::npos) {
          *error = "QELV_OS_VERSION: " + text.substr(start) + ": no closing " + (quote == '"' ? "\"" : "'");
          return false;
        }
        word.append(text, i + 1, close - i - 1);
        i = close + 1;
      } else {
        word += text[i++];
      }
    }
    words->push_back(word);
  }
  return true;
}

// Expects a word that holds '='. The cut is at the first one, so a value may contain more of them.
// *id changes only once the value has passed its checks.
bool ApplyOverride(const std::string& word, OsIdentity* id, std::string* error) {
  const size_t eq = word.find('=');
  const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
  auto bad = [&](const std::string& why) {
    *error = "QELV_OS_VERSION: " + word + ": " + why;
    return false;
  };
  struct Field {
    const char* key;
    uint32_t max;
    uint32_t OsIdentity::*member;
  };
  // The limits for major, minor and build keep them in separate bits of the packed number
  // GetVersionExA builds for platform 1: 4, 10 and 1998 give 0x040A07CE.
  static const Field kFields[] = {
      {"platform", 2, &OsIdentity::platform}, {"major", 255, &OsIdentity::major},
      {"minor", 255, &OsIdentity::minor},     {"build", 65535, &OsIdentity::build},
      {"product", 255, &OsIdentity::product_type}, {"suite", 0xFFFF, &OsIdentity::suite_mask},
  };
  if (key == "csd") {
    if (value.size() > kMaxCsd) return bad("the service-pack text holds at most 127 characters");
    for (unsigned char c : value) {
      if (c < 0x20 || c > 0x7E) return bad("the service-pack text is printable ASCII");
    }
    id->csd = value;
    return true;
  }
  for (const Field& f : kFields) {
    if (key != f.key) continue;
    uint32_t v = 0;
    if (!ParseNumber(value, f.max, &v)) return bad("expected a number from 0 to " + std::to_string(f.max));
    id->*f.member = v;
    return true;
  }
  return bad("unknown key '" + key + "' (keys: platform, major, minor, build, csd, product, suite)");
}

// identity is empty until the first use; mu guards both filling and clearing it.
struct Current {
  std::mutex mu;
  std::optional<OsIdentity> identity;
};

Current& TheCurrent() {
  static Current current;
  return current;
}

}  // namespace

// "Service Pack 6a" gives 6, since reading stops at the first character that is no digit. The n <
// 1000 test ends the loop at four significant digits, so the result is at most 9999 and fits the
// WORD it is later stored in.
uint32_t OsIdentity::ServicePackMajor() const {
  static const char kPrefix[] = "Service Pack ";
  if (csd.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return 0;
  uint32_t n = 0;
  for (size_t i = sizeof kPrefix - 1; i < csd.size() && csd[i] >= '0' && csd[i] <= '9' && n < 1000; ++i) {
    n = n * 10 + static_cast<uint32_t>(csd[i] - '0');
  }
  return n;
}

// Depends on the csd text as well as the version: nt4srv passes with its own "Service Pack 6", but
// not after csd="Service Pack 5".
bool OsIdentity::KnowsExtendedRecord() const {
  if (platform != VER_PLATFORM_WIN32_NT) return false;
  return major > 4 || (major == 4 && ServicePackMajor() >= 6);
}

std::vector<std::string> OsPresetNames() {
  std::vector<std::string> out;
  for (const Preset& p : kPresets) out.push_back(p.name);
  return out;
}

// Traced for "win98 build=2223": the first word replaces the default with 4.10.1998, the second
// sets build to 2223. An empty text gives no words and so the default. *out is written only on
// success, and error may be null.
bool ParseOsVersionSetting(const std::string& text, OsIdentity* out, std::string* error) {
  std::vector<std::string> words;
  std::string problem;
  if (!SplitWords(text, &words, &problem)) {
    if (error) *error = problem;
    return false;
  }
  OsIdentity id = FromPreset(*FindPreset(kDefaultPreset));
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.find('=') != std::string::npos) {
      if (!ApplyOverride(w, &id, &problem)) {
        if (error) *error = problem;
        return false;
      }
      continue;
    }
    const Preset* p = FindPreset(w);
    if (p == nullptr || i != 0) {
      if (error) {
        *error = p == nullptr ? "QELV_OS_VERSION: unknown preset '" + w + "' (presets: " + PresetList() + ")"
                              : "QELV_OS_VERSION: " + w + ": the preset comes first, before the key=value words";
      }
      return false;
    }
    id = FromPreset(*p);
  }
  *out = id;
  return true;
}

// The lock is held while the setting is read and parsed, so threads that arrive together agree on
// one identity. The caller gets a copy, which a later reset does not touch.
OsIdentity CurrentOsIdentity() {
  Current& c = TheCurrent();
  std::lock_guard<std::mutex> lock(c.mu);
  if (!c.identity) {
    OsIdentity id = FromPreset(*FindPreset(kDefaultPreset));
    const char* text = std::getenv("QELV_OS_VERSION");
    OsIdentity parsed;
    if (text != nullptr && ParseOsVersionSetting(text, &parsed, nullptr)) id = parsed;
    c.identity = id;
  }
  return *c.identity;
}

namespace os_identity {
void ResetForTest() {
  Current& c = TheCurrent();
  std::lock_guard<std::mutex> lock(c.mu);
  c.identity.reset();
}
}  // namespace os_identity

}  // namespace qelv

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The caller states by this size which of the two record layouts it passed; nothing in the
  // record is written until the size has been accepted.
  const DWORD size = info->dwOSVersionInfoSize;
  const qelv::OsIdentity id = qelv::CurrentOsIdentity();
  const bool extended = size == sizeof(OSVERSIONINFOEXA);
  if ((size != sizeof(OSVERSIONINFOA) && !extended) || (extended && !id.KnowsExtendedRecord())) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  info->dwMajorVersion = id.major;
  info->dwMinorVersion = id.minor;
  // The Windows 95 family keeps its version in the build's high word.
  info->dwBuildNumber =
      id.platform == VER_PLATFORM_WIN32_WINDOWS ? (id.major << 24) | (id.minor << 16) | id.build : id.build;
  info->dwPlatformId = id.platform;
  // Clearing the whole field first and copying at most 127 bytes leaves a terminating NUL in
  // place.
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  std::memcpy(info->szCSDVersion, id.csd.data(), id.csd.size() < 127 ? id.csd.size() : 127);
  // The larger record begins with the fields of the smaller one, so only the additional ones
  // remain to be filled.
  if (extended) {
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXA>(info);
    ex->wServicePackMajor = static_cast<WORD>(id.ServicePackMajor());
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = static_cast<WORD>(id.suite_mask);
    ex->wProductType = static_cast<BYTE>(id.product_type);
    ex->wReserved = 0;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
