// INI files as GetPrivateProfileStringA reads them (profile.cpp): a pure
// parser over the file's bytes, so tests and the fuzzer reach it without
// a file.
//
//   [Section]        names trimmed of blanks; the first of a name counts
//   key = value      key and value trimmed; one pair of quotes around the
//                    value goes; the first of a key in its section counts
//   ; comment        a line whose first non-blank is ';'
//
// Texts are CP932: a file with a UTF-16LE or UTF-8 byte-order mark is
// converted; anything else is taken as CP932 bytes. Names compare without
// regard to ASCII case, stepping over double-byte characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qelv::ini {

struct Entry {
  std::string key, value;
};

struct Section {
  std::string name;
  std::vector<Entry> entries;
};

// INI files past this size are not read (they are no INI file).
constexpr size_t kMaxIniFileBytes = 16u << 20;

std::vector<Section> Parse(std::string_view bytes);

// The first section of that name, or null.
const Section* FindSection(const std::vector<Section>& sections, std::string_view name);
// The value of the first entry of that key, or null.
const std::string* FindValue(const Section& section, std::string_view key);

// Equal without regard to ASCII case (a double-byte character compares
// as it is).
bool NamesEqual(std::string_view a, std::string_view b);

}  // namespace qelv::ini
