// Registry export files as regedit writes them: "Windows Registry Editor
// Version 5.00" (UTF-16LE with a byte-order mark; UTF-8 text is accepted
// too) and "REGEDIT4" (ANSI bytes, read as CP932).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelv {

// The predefined roots a file may name.
enum class RegRoot : int { kClassesRoot, kCurrentUser, kLocalMachine, kUsers, kCurrentConfig };
constexpr int kRegRootCount = 5;

// "HKEY_LOCAL_MACHINE" and so on.
const char* RegRootName(RegRoot root);
// Full names only, without regard to case.
bool ParseRegRootName(const std::string& name, RegRoot* root);

// One change a file asks for. Texts are CP932: key names, value names and
// the data of the string types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ),
// which carry their terminating zero(s) as written.
struct RegOp {
  enum Kind { kCreateKey, kDeleteKey, kSetValue, kDeleteValue };
  Kind kind = kCreateKey;
  RegRoot root = RegRoot::kLocalMachine;
  std::vector<std::string> path;  // key names below the root
  std::string name;               // value name; empty: the default value
  uint32_t type = 0;
  std::string data;
  int line = 0;  // where the section or value begins
};

// Reads a whole file. On failure nothing is returned in ops and error
// holds one line "NAME:LINE: expected ...".
bool ParseRegFile(const std::string& bytes, const std::string& name, std::vector<RegOp>* ops, std::string* error);

// A named value of a key, as the registry holds it and a file writes it:
// the name (empty: the default value), the type and the raw data (CP932
// texts with their zeros for the string types).
struct RegValue {
  std::string name;
  uint32_t type = 0;
  std::string data;
};

// One key for writing: its values in order.
struct RegFileKey {
  RegRoot root = RegRoot::kLocalMachine;
  std::vector<std::string> path;
  std::vector<RegValue> values;
};

// A version 5 file (UTF-16LE with its byte-order mark) holding the keys in
// the order given, as regedit exports them.
std::string FormatRegFile(const std::vector<RegFileKey>& keys);

// Windows' limit on the depth of a key below its root.
constexpr size_t kMaxRegKeyDepth = 512;

// The length of a name as Windows limits it (255 for a key, 16383 for a
// value): in UTF-16 units.
size_t RegNameLength(const std::string& cp932);

// Splits a CP932 key path at its backslashes, stepping over double-byte
// characters (a trail byte may be 0x5C). Empty names are kept.
std::vector<std::string> SplitKeyPath(const std::string& path);

}  // namespace qelv
