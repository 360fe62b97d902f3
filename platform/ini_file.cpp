/*
 * Parses INI text into sections of key and value entries and looks them up by name. Parse first
 * brings the bytes to CP932, then walks them line by line, adding each entry to the section opened
 * last. Sections and entries keep file order, duplicates included, and both lookups return the
 * first match.
 */
#include "platform/ini_file.h"

#include "platform/codepage.h"

namespace qelv::ini {
namespace {

// Counting '\r' as blank lets Trim remove the end of a CRLF line.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The file's text in CP932.
std::string Decode(std::string_view bytes) {
  // A byte order mark selects UTF-16LE or UTF-8; without one the bytes are taken as CP932 already.
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    return Utf16leToCp932(std::string(bytes.substr(2)));
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return Utf8ToCp932(std::string(bytes.substr(3)));
  return std::string(bytes);
}

}  // namespace

bool NamesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && UpperAsciiCp932(a) == UpperAsciiCp932(b);
}

std::vector<Section> Parse(std::string_view raw) {
  const std::string text = Decode(raw);
  std::vector<Section> out;
  Section* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line = Trim(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    // A NUL ends what a line says, as it ends a C string.
    line = line.substr(0, line.find('\0'));
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // Without a closing bracket the name runs to the end of the line; text after the bracket is
      // ignored.
      out.push_back(Section{std::string(Trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1))),
                            {}});
      // push_back may move the sections, so the pointer is taken anew after each one.
      current = &out.back();
      continue;
    }
    const size_t eq = line.find('=');
    if (current == nullptr || eq == std::string_view::npos) continue;
    std::string_view key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    // Trimming came first, so blanks inside the quotes are kept; only one matching outer pair is
    // removed.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
      value = value.substr(1, value.size() - 2);
    }
    current->entries.push_back(Entry{std::string(key), std::string(value)});
  }
  return out;
}

const Section* FindSection(const std::vector<Section>& sections, std::string_view name) {
  for (const Section& s : sections) {
    if (NamesEqual(s.name, name)) return &s;
  }
  return nullptr;
}

const std::string* FindValue(const Section& section, std::string_view key) {
  for (const Entry& e : section.entries) {
    if (NamesEqual(e.key, key)) return &e.value;
  }
  return nullptr;
}

}  // namespace qelv::ini
