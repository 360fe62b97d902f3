/*
 * Converts hexadecimal text to numbers and bytes, and bytes to a readable dump. The parsers all
 * rest on HexPairToByte: the longer ones pad with leading zeros where needed and then work through
 * the text two digits at a time. The dump builds its lines in a CString, adds only lines that fit
 * whole, and copies the result to the caller's buffer at the end. Its return value is 0 when every
 * byte was dumped and otherwise a size estimate in characters.
 */
#include "util/hex.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/win_kernel.h"

namespace {

const char kDigits[] = "0123456789ABCDEF";
const char kColumns[] = "ADDR : 00 01 02 03 04 05 06 07 : 08 09 0A 0B 0C 0D 0E 0F : 0123456789ABCDEF";
const int kColumnsLength = sizeof(kColumns) - 1;
const int kRuleLength = 75;
const int kBytesPerLine = 16;

// Knows capital letters only, so callers convert to upper case first. Any other character counts
// as 0.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// A text already at or over the width comes back unchanged, so callers still have to check the
// length.
CString PadLeft(const CString& text, int width) {
  int len = text.GetLength();
  return len >= width ? text : CString('0', width - len) + text;
}

int Saturate(int64_t value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One line of the dump: n (1-16) bytes whose first has the given index.
CString DataLine(const CString& prefix, const BYTE* bytes, unsigned first, int n, const char* line_end) {
  // The longest line has 8 address digits, 3 characters after them, 50 for the hex columns, 2 for
  // the divider and 16 for the text: 79 and the terminator.
  char line[96];
  int k = 0;
  // Four digits, more once the index needs them.
  int digits = 4;
  while (digits < 8 && (first >> (4 * digits)) != 0) ++digits;
  // Highest digit first: index 0x20 is written as 0020, index 0x12345 as 12345.
  for (int d = digits - 1; d >= 0; --d) line[k++] = kDigits[(first >> (4 * d)) & 0xF];
  line[k++] = ' ';
  line[k++] = ':';
  line[k++] = ' ';
  for (int i = 0; i < kBytesPerLine; ++i) {
    if (i == kBytesPerLine / 2) {
      line[k++] = ':';
      line[k++] = ' ';
    }
    if (i < n) {
      line[k++] = kDigits[bytes[i] >> 4];
      line[k++] = kDigits[bytes[i] & 0xF];
    } else {
      // Blanks stand in for missing bytes, so the text column of a short last line starts where it
      // does in the others.
      line[k++] = ' ';
      line[k++] = ' ';
    }
    line[k++] = ' ';
  }
  line[k++] = ':';
  line[k++] = ' ';
  for (int i = 0; i < n; ++i) line[k++] = (bytes[i] >= 0x20 && bytes[i] <= 0x7E) ? static_cast<char>(bytes[i]) : '.';
  line[k] = '\0';
  return prefix + line + line_end;
}

// Appends whole data lines while they and the terminator fit in limit + 1
// bytes and at most max_lines of them; returns the bytes dumped.
int64_t AppendDataLines(CString& text, int64_t limit, int64_t max_lines, const CString& prefix, const BYTE* data,
                        int count, const char* line_end) {
  int64_t dumped = 0;
  for (int64_t lines = 0; dumped < count && lines < max_lines; ++lines) {
    int n = count - dumped < kBytesPerLine ? static_cast<int>(count - dumped) : kBytesPerLine;
    CString line = DataLine(prefix, data + dumped, static_cast<unsigned>(dumped), n, line_end);
    // Tested before appending, so a line is either complete or left out and the final copy never
    // cuts one.
    if (static_cast<int64_t>(text.GetLength()) + line.GetLength() > limit) break;
    text += line;
    dumped += n;
  }
  return dumped;
}

}  // namespace

// Exactly two characters are required, otherwise the result is 0. A character that is no digit
// counts as 0, so "G7" gives 7.
BYTE HexPairToByte(CString text) {
  text.MakeUpper();
  if (text.GetLength() != 2) return 0;
  return static_cast<BYTE>(DigitValue(text[0]) * 16 + DigitValue(text[1]));
}

// "1F" is padded to "001F" and gives 31; more than four characters give 0.
WORD HexToWord(CString text) {
  text = PadLeft(text, 4);
  if (text.GetLength() != 4) return 0;
  return static_cast<WORD>(HexPairToByte(text.Left(2)) * 256 + HexPairToByte(text.Mid(2, 2)));
}

DWORD HexToDword(CString text) {
  text = PadLeft(text, 8);
  if (text.GetLength() != 8) return 0;
  DWORD value = 0;
  for (int i = 0; i < 8; i += 2) value = (value << 8) | HexPairToByte(text.Mid(i, 2));
  return value;
}

// An odd count gets a leading zero: "ABC" becomes 0A BC and returns 2. The size is checked before
// the first write, so a result of -1 leaves the buffer untouched.
int HexToBytes(CString text, BYTE* buffer, int buffer_size) {
  if (text.GetLength() % 2 != 0) text = "0" + text;
  int pairs = text.GetLength() / 2;
  if (buffer_size < pairs || (pairs > 0 && buffer == nullptr)) return -1;
  for (int i = 0; i < pairs; ++i) buffer[i] = HexPairToByte(text.Mid(2 * i, 2));
  return pairs;
}

// Stores the last pair first, so "12345678" becomes 78 56 34 12, the little-endian order of that
// number. Any length other than 8 does nothing.
void HexToBytesReversed(CString text, BYTE* buffer) {
  if (buffer == nullptr || text.GetLength() != 8) return;
  for (int i = 0; i < 4; ++i) buffer[i] = HexPairToByte(text.Mid(6 - 2 * i, 2));
}

// A leading 0x selects hexadecimal, everything else is read as signed decimal up to the first
// non-digit. "0x1F" gives 31, and "-1" gives 0xFFFFFFFF.
DWORD ParseNumber(CString text) {
  text.MakeUpper();
  if (text.GetLength() >= 3 && text.Left(2) == "0X") return HexToDword(text.Mid(2));
  const char* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Clamped like a 32-bit atol, so a long digit run cannot overflow.
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // The limit is one above INT32_MAX so that -2147483648 survives the sign change; a positive
    // value is brought down to INT32_MAX afterwards.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<DWORD>(static_cast<int32_t>(value));
}

// Addresses in the dump count from the first dumped byte, not from data: with start 32 the first
// line still begins at 0000.
int HexDump(char* buffer, int capacity, const BYTE* data, int start, int count, BOOL crlf, const char* prefix,
            BOOL header) {
  const char* line_end = crlf ? "\r\n" : "\n";
  const CString pre(prefix);
  if (data == nullptr || count < 0) count = 0;
  if (start < 0) start = 0;
  // data holds start + count bytes; without bytes to dump it is not touched.
  const BYTE* from = count > 0 ? data + start : data;

  // All sizes in 64 bits: a long prefix or a large count must not wrap.
  const int64_t line_length = static_cast<int64_t>(pre.GetLength()) + kColumnsLength + (crlf ? 2 : 1);
  // One line more than the full lines covers a partial last one. Without a prefix and with \n a
  // line is 76 characters, so 20 bytes give 2 * 76 + 4 = 156.
  int64_t estimate = (static_cast<int64_t>(count) / kBytesPerLine + 1) * line_length + 4;
  if (buffer == nullptr || capacity < 1) return Saturate(estimate);

  CString text;
  int64_t dumped = 0;
  if (header) {
    if (capacity <= 2 * line_length) return Saturate(estimate);
    // Two lines go to the heading and the rule. At 76 characters a line, a capacity of 228 leaves
    // room for one data line, while 200 leaves none and returns with the buffer untouched.
    int64_t lines_fit = capacity / line_length - 2;
    if (lines_fit <= 0) return Saturate(estimate);
    estimate += 2 * line_length;
    text = pre + kColumns + line_end + pre + CString('-', kRuleLength) + line_end;
    dumped = AppendDataLines(text, capacity - 1, lines_fit, pre, from, count, line_end);
    lstrcpynA(buffer, text, capacity);
    return dumped == count ? 0 : Saturate(estimate - dumped);
  }
  // Without a heading only the capacity limits the lines. If not even one fits, the buffer
  // receives an empty text.
  dumped = AppendDataLines(text, capacity - 1, INT64_MAX, pre, from, count, line_end);
  lstrcpynA(buffer, text, capacity);
  return dumped == count ? 0 : Saturate(estimate);
}

int HexDumpBlock(char* buffer, int capacity, const BYTE* data, int count, BOOL crlf, const char* prefix) {
  return HexDump(buffer, capacity, data, 0, count, crlf, prefix, TRUE);
}
