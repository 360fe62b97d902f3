/*
 * Supplies the ANSI string calls for copying, measuring, formatting and CP932-aware stepping and
 * upper-casing. CharNextA and CharUpperA both ask IsDBCSLeadByte where a two-byte character
 * begins, and wsprintfA passes its arguments on to wvsprintfA, which holds the length limit. Null
 * text is tolerated throughout.
 */
#include <cstdio>
#include <cstring>

#include "platform/codepage.h"
#include "platform/win_kernel.h"

LPSTR WINAPI lstrcpynA(LPSTR dest, LPCSTR src, int max_count) {
  if (dest == nullptr || max_count <= 0) return dest;
  if (src == nullptr) src = "";
  int i = 0;
  // Stopping one short of max_count leaves room for the terminator: with max_count 4, "abcdef" is
  // stored as "abc".
  for (; i < max_count - 1 && src[i] != '\0'; ++i) dest[i] = src[i];
  dest[i] = '\0';
  return dest;
}

int WINAPI lstrlenA(LPCSTR text) { return text == nullptr ? 0 : static_cast<int>(std::strlen(text)); }

// wsprintfA writes at most 1024 bytes, terminator included.
int wvsprintfA(LPSTR dest, LPCSTR format, va_list args) {
  if (dest == nullptr || format == nullptr) return 0;
  int n = std::vsnprintf(dest, 1024, format, args);
  if (n < 0) {
    dest[0] = '\0';
    return 0;
  }
  // vsnprintf returns the length the whole text would have had, so a 3000-byte result is reported
  // as the 1023 bytes stored.
  return n > 1023 ? 1023 : n;
}

int wsprintfA(LPSTR dest, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintfA(dest, format, args);
  va_end(args);
  return n;
}

BOOL WINAPI IsDBCSLeadByte(BYTE byte) { return qelv::IsCp932LeadByte(byte) ? TRUE : FALSE; }

LPSTR WINAPI CharNextA(LPCSTR text) {
  if (text == nullptr || *text == '\0') return const_cast<LPSTR>(text);
  // A lead byte right before the terminator counts as one byte; stepping by two would jump over
  // the NUL.
  if (IsDBCSLeadByte(static_cast<BYTE>(*text)) && text[1] != '\0') return const_cast<LPSTR>(text + 2);
  return const_cast<LPSTR>(text + 1);
}

// Upper-cases single-byte letters and the full-width Latin, Greek and
// Cyrillic letters of CP932; trail bytes are never touched.
LPSTR WINAPI CharUpperA(LPSTR text) {
  if (text == nullptr) return text;
  unsigned char* p = reinterpret_cast<unsigned char*>(text);
  while (*p != 0) {
    if (IsDBCSLeadByte(*p) && p[1] != 0) {
      unsigned int c = (static_cast<unsigned int>(p[0]) << 8) | p[1];
      if (c >= 0x8281 && c <= 0x829A) {
        c -= 0x21;  // ａ-ｚ to Ａ-Ｚ
      } else if (c >= 0x83BF && c <= 0x83D6) {
        c -= 0x20;  // Greek
      } else if (c >= 0x8470 && c <= 0x8491 && c != 0x847F) {
        // The gap shifts the later letters by one more: 0x847E becomes 0x844E, 0x8480 becomes
        // 0x844F.
        c = c < 0x847F ? c - 0x30 : c - 0x31;  // Cyrillic (0x847F is unused)
      }
      p[0] = static_cast<unsigned char>(c >> 8);
      p[1] = static_cast<unsigned char>(c);
      p += 2;
    } else {
      if (*p >= 'a' && *p <= 'z') *p = static_cast<unsigned char>(*p - 32);
      ++p;
    }
  }
  return text;
}
