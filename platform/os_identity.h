// The emulated Windows identity that GetVersionExA and the built-in
// registry answer: read once from QELV_OS_VERSION, a preset name followed
// by key=value overrides ("win98 build=2223"); Windows 10 workstation when
// it is unset or empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelv {

struct OsIdentity {
  std::string preset;  // the preset it started from
  uint32_t platform = 2;
  uint32_t major = 10, minor = 0;
  uint32_t build = 19045;  // the build itself (the low word of dwBuildNumber)
  std::string csd;         // service-pack text, at most 127 bytes
  uint32_t product_type = 1;
  uint32_t suite_mask = 0x0100;
  bool operator==(const OsIdentity& o) const {
    return platform == o.platform && major == o.major && minor == o.minor && build == o.build && csd == o.csd &&
           product_type == o.product_type && suite_mask == o.suite_mask;
  }
  bool operator!=(const OsIdentity& o) const { return !(*this == o); }

  // The service-pack number of a csd text "Service Pack N[letter]"; 0 otherwise.
  uint32_t ServicePackMajor() const;
  // Whether the system knew the extended record: not Win32s, not the
  // Windows 95 family, not NT before 4.0 Service Pack 6.
  bool KnowsExtendedRecord() const;
};

// The preset names in the order of their table.
std::vector<std::string> OsPresetNames();

// Reads a QELV_OS_VERSION text: an optional preset name first, then
// key=value words (platform, major, minor, build, csd, product, suite;
// numbers decimal or 0x hexadecimal; csd="Service Pack 3" may be quoted).
// False with one line in *error that names the bad word.
bool ParseOsVersionSetting(const std::string& text, OsIdentity* out, std::string* error);

// The identity of this process: QELV_OS_VERSION as it was at first use
// (the default when it does not parse; qelvcheck refuses such a value).
OsIdentity CurrentOsIdentity();

namespace os_identity {
// Forgets the identity read; the next use reads QELV_OS_VERSION again.
void ResetForTest();
}  // namespace os_identity

}  // namespace qelv
