// Little-endian bytes of made executables and version trees, shared by the
// tests that build them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelv_test::bytes {

inline void Put16(std::string* s, size_t at, uint32_t v) {
  (*s)[at] = static_cast<char>(v & 0xFF);
  (*s)[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string* s, size_t at, uint32_t v) {
  Put16(s, at, v & 0xFFFF);
  Put16(s, at + 2, v >> 16);
}
inline void Add16(std::string* s, uint32_t v) {
  s->append(2, '\0');
  Put16(s, s->size() - 2, v);
}
inline void Add32(std::string* s, uint32_t v) {
  s->append(4, '\0');
  Put32(s, s->size() - 4, v);
}
inline void Pad4(std::string* s) { s->append((4 - s->size() % 4) % 4, '\0'); }

// UTF-8 to UTF-16LE, with surrogate pairs past the first plane.
inline std::string Utf16(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
    i += n;
    if (c >= 0x10000) {
      Add16(&out, 0xD800 + ((c - 0x10000) >> 10));
      Add16(&out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      Add16(&out, c);
    }
  }
  return out;
}

// One node of a version tree; wide: the PE form (type word, UTF-16 key).
inline std::string Node(bool wide, const std::string& key, const std::string& value, uint32_t value_length, int type,
                        const std::vector<std::string>& children) {
  std::string n;
  Add16(&n, 0);
  Add16(&n, value_length);
  if (wide) Add16(&n, static_cast<uint32_t>(type));
  n += wide ? Utf16(key) + std::string(2, '\0') : key + std::string(1, '\0');
  Pad4(&n);
  n += value;
  for (const std::string& c : children) {
    Pad4(&n);
    n += c;
  }
  Put16(&n, 0, static_cast<uint32_t>(n.size()));
  return n;
}

}  // namespace qelv_test::bytes
