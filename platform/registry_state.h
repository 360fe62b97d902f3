// The emulated registry's state: the predefined roots in memory, filled at
// first use from the built-in keys (registry_builtin.h) and then from the
// .reg files listed in QELV_REGISTRY (separated by ':'). Changes go to the
// file named by QELV_REGISTRY_SAVE when that is set, rewritten atomically.
//
// Names of keys and values compare without regard to ASCII case; texts are
// CP932. One mutex guards the whole state. The registry_api.cpp functions
// (RegOpenKeyExA, ...) are the module's way in; this header is for tests,
// the host and that unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/reg_file.h"

namespace qelv {
namespace registry {

// --- tests and the host

// Forgets every change and the files read; the next use fills the
// registry again from the built-in keys and the files that QELV_REGISTRY
// names now, and reads QELV_REGISTRY_SAVE again.
void ResetForTest();

// A QELV_REGISTRY file or one given to ApplyRegFile larger than this
// cannot be read.
constexpr size_t kMaxRegFileBytes = 64u << 20;

// Fills the registry when it is not yet filled and returns the problems of
// the QELV_REGISTRY files ("FILE:LINE: expected ..." or "FILE: cannot be
// read"); a file with a problem is left out whole.
std::vector<std::string> EnvironmentErrors();

// The files of a QELV_REGISTRY list: separated by ':', empty ones skipped.
std::vector<std::string> RegistryFileList(const std::string& list);

// Applies a .reg file on top of what is there. Nothing is applied when the
// text is malformed; *error then holds "NAME:LINE: expected ...".
bool ApplyRegText(const std::string& bytes, const std::string& name, std::string* error);
bool ApplyRegFile(const std::string& file, std::string* error);

// Convenience forms of the services below, by path text ("A\B\C").
bool GetValue(RegRoot root, const std::string& path, const std::string& name, uint32_t* type, std::string* data);
bool KeyExists(RegRoot root, const std::string& path);

// The registry as a version 5 .reg file (UTF-16LE with byte-order mark);
// with_hardware false gives what the save file holds.
std::string ExportRegText(bool with_hardware);
// Writes ExportRegText(false) to a temporary file beside the target and
// renames it over the target.
bool SaveTo(const std::string& file, std::string* error);
// The problem of the last automatic save to QELV_REGISTRY_SAVE; empty when
// it succeeded or none was made.
std::string LastSaveError();

// --- the advapi32 stand-in (registry_api.cpp)
//
// A key is named by a base path (a handle's key, which may have gone) and
// a path below it. Results are Win32 error codes: ERROR_KEY_DELETED when
// the base has gone, ERROR_FILE_NOT_FOUND for a missing key or value.
// A change that QELV_REGISTRY_SAVE asks to save and that cannot be saved
// is ERROR_REGISTRY_IO_FAILED; it stays in memory all the same, as Windows
// keeps a change in its hive when writing the hive fails.

// Splits a subkey text. A leading backslash or an empty name between two
// backslashes is ERROR_BAD_PATHNAME; trailing backslashes are ignored.
long SplitSubKey(const char* sub_key, std::vector<std::string>* parts);

long OpenKey(RegRoot root, const std::vector<std::string>& base, const std::vector<std::string>& sub,
             std::vector<std::string>* canonical);
// A key deeper than kMaxRegKeyDepth is ERROR_INVALID_PARAMETER.
long CreateKey(RegRoot root, const std::vector<std::string>& base, const std::vector<std::string>& sub, bool* created,
               std::vector<std::string>* canonical);
// Only a key without subkeys can go (ERROR_ACCESS_DENIED otherwise, and
// for a root).
long DeleteKey(RegRoot root, const std::vector<std::string>& base, const std::vector<std::string>& sub);
long QueryValue(RegRoot root, const std::vector<std::string>& key, const std::string& name, uint32_t* type,
                std::string* data);
long SetValue(RegRoot root, const std::vector<std::string>& key, const std::string& name, uint32_t type,
              const std::string& data);
long DeleteValue(RegRoot root, const std::vector<std::string>& key, const std::string& name);
// Subkeys in sorted order, values in order of creation; ERROR_NO_MORE_ITEMS
// past the end.
struct KeyInfo {
  uint32_t subkeys = 0, max_subkey_name = 0;  // names in bytes, without the NUL
  uint32_t values = 0, max_value_name = 0, max_value_data = 0;
  uint64_t written = 0;
};
long QueryKeyInfo(RegRoot root, const std::vector<std::string>& key, KeyInfo* info);
long EnumKey(RegRoot root, const std::vector<std::string>& key, uint32_t index, std::string* name, uint64_t* written);
long EnumValue(RegRoot root, const std::vector<std::string>& key, uint32_t index, std::string* name, uint32_t* type,
               std::string* data);

}  // namespace registry
}  // namespace qelv
