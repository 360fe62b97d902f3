// Conversions between the module's ANSI code page (CP932) and UTF-8.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qelv {

// Bytes 0x81-0x9F and 0xE0-0xFC open a double-byte character.
inline bool IsCp932LeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// No byte of 0x80 or above: the same text in CP932 and UTF-8.
inline bool IsAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// ASCII upper case, stepping over double-byte characters: how names
// (registry keys and values, INI sections and keys) match without regard
// to case.
std::string UpperAsciiCp932(std::string_view name);

// Unconvertible characters become '?'; conversion never fails.
std::string Utf8ToCp932(const std::string& utf8);
std::string Cp932ToUtf8(const std::string& cp932);
// UTF-16LE (no BOM) to CP932 or UTF-8.
std::string Utf16leToUtf8(const std::string& bytes);
std::string Utf16leToCp932(const std::string& bytes);
// CP932 to UTF-16LE bytes (no BOM).
std::string Cp932ToUtf16le(const std::string& cp932);

enum class Conversion { kUtf8ToCp932, kCp932ToUtf8, kUtf16leToUtf8, kUtf16leToCp932, kCp932ToUtf16le };

// One conversion kept for many texts (a whole rendering), with the results
// of the functions above. ASCII is the same in all three encodings, so it is
// copied; the system's converter (iconv on Linux) is opened at the first
// text that needs it and kept until the converter goes. Between CP932 and UTF-8 only the runs outside ASCII
// go through it, and the runs seen before (the bullets, the labels) are
// remembered. Not for two threads at once.
class TextConverter {
 public:
  explicit TextConverter(Conversion conversion) : conversion_(conversion) {}
  ~TextConverter();
  TextConverter(const TextConverter&) = delete;
  TextConverter& operator=(const TextConverter&) = delete;

  std::string Convert(std::string_view in);

 private:
  bool Open();
  // The whole text through the system's converter, each unconvertible
  // unit as '?'.
  std::string ConvertWhole(std::string_view in);
  // One run outside ASCII; false when the system refuses part of it.
  bool ConvertRun(std::string_view run, std::string* out);
  // The run through the system's converter as it is, appended to *out;
  // false at the first unit it cannot convert.
  bool ConvertExact(std::string_view run, std::string* out);
  bool ConvertByRuns(std::string_view in, std::string* out);

  struct RunHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };

  Conversion conversion_;
  void* cd_ = nullptr;  // the converter's descriptor, once open (iconv)
  bool open_failed_ = false;
  std::unordered_map<std::string, std::string, RunHash, std::equal_to<>> runs_;
};

}  // namespace qelv
