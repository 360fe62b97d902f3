/*
 * Searches, centres, compares and escapes zero-terminated texts and raw byte areas. The functions
 * share no state and need no order of calls. Searches return positions or pointers into the
 * caller's memory, while the writers fill a caller's buffer whose size includes the terminator.
 */
#include "util/text.h"

#include <cstring>

#include "framework/cstring.h"
#include "platform/win_kernel.h"

int FindLastBackslash(const char* text) {
  if (text == nullptr) return -1;
  int last = -1;
  for (int i = 0; text[i] != '\0'; ++i) {
    // A lead byte right before the terminator counts as a single byte, otherwise the loop would
    // step over the end.
    if (IsDBCSLeadByte(static_cast<BYTE>(text[i])) && text[i + 1] != '\0') {
      ++i;  // 0x5C as a trail byte is part of the character
    } else if (text[i] == '\\') {
      last = i;
    }
  }
  return last;
}

const char* GetNthStringInBlock(const char* block, int index, int block_size) {
  if (block == nullptr || index < 0) return nullptr;
  int seen = 0;
  for (int i = 0; i < block_size; ++i) {
    // In "ab\0cd\0", index 1 is reached after the zero at 2, giving block + 3.
    if (seen == index) return block + i;
    if (block[i] == '\0') ++seen;
  }
  return nullptr;
}

const BYTE* FindBytes(const void* area, const void* pattern, int count, int pattern_length) {
  if (area == nullptr || pattern == nullptr || count <= 0 || pattern_length <= 0) return nullptr;
  const BYTE* bytes = static_cast<const BYTE*>(area);
  const size_t n = static_cast<size_t>(pattern_length);
  for (int i = 0; i < count; ++i) {
    // Reads bytes i to i + pattern_length - 1, inside the area described.
    if (std::memcmp(bytes + i, pattern, n) == 0) return bytes + i;
  }
  return nullptr;
}

int CenterText(const char* text, char* buffer, int /*unused*/, int capacity) {
  if (buffer == nullptr || capacity < 1) return 0;
  CString line(text);
  int blanks = (79 - line.GetLength()) / 2;
  // Ten characters get 34 blanks; from 78 characters on, nothing is put in front.
  if (blanks > 0) line = CString(' ', blanks) + line;
  lstrcpynA(buffer, line, capacity);
  return static_cast<int>(std::strlen(buffer));
}

int MatchWildcard(const char* name, const char* pattern) {
  if (name == nullptr || pattern == nullptr || *name == '\0' || *pattern == '\0') return 0;
  size_t a = std::strlen(name);
  size_t b = std::strlen(pattern);
  bool prefix = false;
  if (name[a - 1] == '*') {
    --a;
    prefix = true;
  }
  if (pattern[b - 1] == '*') {
    --b;
    prefix = true;
  }
  if (!prefix && a != b) return 0;
  // Only the shorter length is compared: "AB*" against "ABCD" checks two bytes, and a lone "*"
  // checks none and matches.
  size_t n = a < b ? a : b;
  for (size_t i = 0; i < n; ++i) {
    if (name[i] != pattern[i] && name[i] != '.' && pattern[i] != '.') return 0;
  }
  return 1;
}

int EscapeMarkup(const char* text, char* buffer, int buffer_size) {
  if (buffer == nullptr || buffer_size < 1) return 1;
  // The zeros left behind the output serve as its terminator; no later step writes one.
  std::memset(buffer, 0, static_cast<size_t>(buffer_size));
  if (text == nullptr) return 1;
  // Room for the longest entity and the terminator stays free.
  const int kReserve = 7;
  int out = 0;
  // The reserve applies to plain characters too: a buffer of 10 takes four of them, then 6 bytes
  // remain and the loop stops.
  for (const char* p = text; *p != '\0' && buffer_size - out >= kReserve; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    const char* entity = nullptr;
    // Pairs are copied before the switch, since a trail byte of 0x80 or above would otherwise
    // become a blank.
    if (IsDBCSLeadByte(c) && p[1] != '\0') {
      buffer[out++] = p[0];
      buffer[out++] = p[1];
      ++p;
      continue;
    }
    switch (c) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '\'':
        entity = "&apos;";
        break;
      case '"':
        entity = "&quot;";
        break;
      default:
        break;
    }
    if (entity != nullptr) {
      size_t n = std::strlen(entity);
      std::memcpy(buffer + out, entity, n);
      out += static_cast<int>(n);
    } else {
      buffer[out++] = (c < 0x20 || c >= 0x80) ? ' ' : static_cast<char>(c);
    }
  }
  return 1;
}
