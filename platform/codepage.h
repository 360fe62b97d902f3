// Conversions between the module's ANSI code page (CP932) and UTF-8.
#pragma once

#include <string>

namespace qelv {

// Bytes 0x81-0x9F and 0xE0-0xFC open a double-byte character.
inline bool IsCp932LeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Unconvertible characters become '?'; conversion never fails.
std::string Utf8ToCp932(const std::string& utf8);
std::string Cp932ToUtf8(const std::string& cp932);
// UTF-16LE (no BOM) to CP932 or UTF-8.
std::string Utf16leToUtf8(const std::string& bytes);
std::string Utf16leToCp932(const std::string& bytes);
// CP932 to UTF-16LE bytes (no BOM).
std::string Cp932ToUtf16le(const std::string& cp932);

}  // namespace qelv
