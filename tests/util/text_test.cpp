// Backslash search, string blocks, byte search, centring, wildcards and
// markup escaping.
#include "util/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace {

std::string Ansi(const char* utf8) { return qelv::Utf8ToCp932(utf8); }

struct BackslashCase {
  std::string text;
  int position;
};

TEST(FindLastBackslash, Cases) {
  const BackslashCase cases[] = {
      {"C:\\dir\\file", 6},
      {"\\\\", 1},
      {"abc", -1},
      {"", -1},
      {"C:\\" + Ansi("表"), 2},  // 0x95 0x5C: the trail byte is no backslash
      {Ansi("表"), -1},
      {"a\\" + Ansi("ソ"), 1},
      {Ansi("ソフト\\表示"), 6},
      {"a\\\x95", 1},  // a lead byte that ends the text stands alone
  };
  for (const BackslashCase& c : cases) EXPECT_EQ(c.position, FindLastBackslash(c.text.c_str())) << c.text;
  EXPECT_EQ(-1, FindLastBackslash(nullptr));
}

struct BlockCase {
  int index;
  int size;
  int offset;  // -1: null
};

TEST(GetNthStringInBlock, Cases) {
  // Exactly the bytes given, so a read past the size shows.
  const char bytes[] = {'a', 'b', '\0', 'c', 'd', '\0', '\0'};
  std::vector<char> block(bytes, bytes + sizeof(bytes));
  const BlockCase cases[] = {
      {0, 7, 0},  {1, 7, 3}, {2, 7, 6}, {3, 7, -1},  // nothing starts past the block
      {1, 3, -1}, {1, 4, 3}, {0, 1, 0}, {0, 0, -1}, {-1, 7, -1}, {0, -5, -1},
  };
  for (const BlockCase& c : cases) {
    const char* p = GetNthStringInBlock(block.data(), c.index, c.size);
    if (c.offset < 0) {
      EXPECT_EQ(nullptr, p) << c.index << " / " << c.size;
    } else {
      EXPECT_EQ(block.data() + c.offset, p) << c.index << " / " << c.size;
    }
  }
  EXPECT_EQ(nullptr, GetNthStringInBlock(nullptr, 0, 10));
}

struct BytesCase {
  const char* area;
  const char* pattern;
  int count;
  int offset;  // -1: null
};

TEST(FindBytes, Cases) {
  const BytesCase cases[] = {
      {"abcabd", "abd", 4, 3}, {"abcabd", "abd", 3, -1},  // position 3 is not among the starts
      {"abcabd", "abc", 4, 0}, {"aaab", "ab", 3, 2},     {"abc", "c", 3, 2},   {"abc", "x", 3, -1},
      {"abc", "", 3, -1},      {"abc", "a", 0, -1},      {"abc", "a", -1, -1},
  };
  for (const BytesCase& c : cases) {
    int length = static_cast<int>(std::strlen(c.pattern));
    // The area is exactly count - 1 + length bytes on the heap.
    int size = c.count > 0 ? c.count - 1 + length : 0;
    std::vector<unsigned char> area(c.area, c.area + size);
    const BYTE* p = FindBytes(area.data(), c.pattern, c.count, length);
    if (c.offset < 0) {
      EXPECT_EQ(nullptr, p) << c.area << " / " << c.pattern << " / " << c.count;
    } else {
      EXPECT_EQ(area.data() + c.offset, p) << c.area << " / " << c.pattern << " / " << c.count;
    }
  }
  const unsigned char nul_pattern[] = {0, 1};
  const unsigned char with_nuls[] = {5, 0, 0, 1, 7};
  EXPECT_EQ(with_nuls + 2, FindBytes(with_nuls, nul_pattern, 4, 2));
}

struct CenterCase {
  std::string text;
  int capacity;
  int result;
  std::string written;
};

TEST(CenterText, Cases) {
  const std::string t9 = "123456789";
  const CenterCase cases[] = {
      {t9, 100, 44, std::string(35, ' ') + t9},
      {"", 100, 39, std::string(39, ' ')},
      {std::string(77, 'x'), 100, 78, " " + std::string(77, 'x')},
      {std::string(78, 'x'), 100, 78, std::string(78, 'x')},
      {std::string(79, 'x'), 100, 79, std::string(79, 'x')},
      {std::string(90, 'x'), 100, 90, std::string(90, 'x')},
      {t9, 44, 43, std::string(35, ' ') + "12345678"},  // capacity = length: one byte short
      {t9, 45, 44, std::string(35, ' ') + t9},
      {t9, 10, 9, std::string(9, ' ')},
      {t9, 1, 0, ""},
  };
  for (const CenterCase& c : cases) {
    std::vector<char> out(static_cast<size_t>(c.capacity) + 8, '\x7E');
    EXPECT_EQ(c.result, CenterText(c.text.c_str(), out.data(), 12345, c.capacity)) << c.text << " / " << c.capacity;
    EXPECT_EQ(c.written, std::string(out.data()));
    EXPECT_EQ('\x7E', out[static_cast<size_t>(c.capacity)]);
  }
  char untouched[4] = "abc";
  EXPECT_EQ(0, CenterText(t9.c_str(), untouched, 0, 0));
  EXPECT_STREQ("abc", untouched);
}

struct WildcardCase {
  const char* name;
  const char* pattern;
  int match;
};

TEST(MatchWildcard, Cases) {
  const WildcardCase cases[] = {
      {"ABC", "A*", 1},  {"ABC", "A.C", 1}, {"ABC", "AB", 0},   {"AB*", "ABCD", 1}, {"ABC", "ABC", 1},
      {"ABC", "abc", 0}, {"ABC", "ABD", 0}, {"ABC", "ABCD", 0}, {"ABC*", "AB", 1},  {"A.C", "AXC", 1},
      {"AB", "A*C", 0},  {"*", "XYZ", 1},   {"ABC", "*", 1},    {"", "", 0},        {"A", "", 0},
      {"", "*", 0},      {"ABC", "...", 1}, {"ABC", "..", 0},   {"AXC", "AY*", 0},
  };
  for (const WildcardCase& c : cases)
    EXPECT_EQ(c.match, MatchWildcard(c.name, c.pattern)) << c.name << " / " << c.pattern;
  EXPECT_EQ(0, MatchWildcard(nullptr, "A"));
  EXPECT_EQ(0, MatchWildcard("A", nullptr));
}

struct EscapeCase {
  std::string text;
  int size;
  std::string escaped;
};

TEST(EscapeMarkup, Cases) {
  const EscapeCase cases[] = {
      // The double quote as "&quot;", so it reads back as a double quote.
      {"a<b>\"c'", 64, "a&lt;b&gt;&quot;c&apos;"},
      {"Tom & Jerry", 64, "Tom &amp; Jerry"},
      {"a\tb\r\n\x01", 64, "a b   "},
      {"\x80\xA0\xB1\xFD\xFF", 64, "     "},            // stray high bytes and half-width kana
      {Ansi("日本語"), 64, Ansi("日本語")},             // trail bytes at and above 0x80 stay
      {Ansi("表示") + "<", 64, Ansi("表示") + "&lt;"},  // trail byte 0x5C
      {"x\x95", 64, "x "},                              // a lead byte that ends the text is a stray byte
      {"abcdefgh", 7, "a"},                             // seven bytes must stay free to copy one more
      {"abcdefgh", 10, "abcd"},
      {"abcdefgh", 6, ""},
      {"&&&", 12, "&amp;&amp;"},
      {"'''", 13, "&apos;&apos;"},
      {Ansi("日本"), 8, Ansi("日")},
      {Ansi("日本"), 9, Ansi("日本")},
  };
  for (const EscapeCase& c : cases) {
    std::vector<char> out(static_cast<size_t>(c.size) + 8, '\x7E');
    EXPECT_EQ(1, EscapeMarkup(c.text.c_str(), out.data(), c.size)) << c.text;
    EXPECT_EQ(c.escaped, std::string(out.data())) << c.text << " / " << c.size;
    // The rest of the buffer is cleared; nothing behind it is written.
    for (int i = static_cast<int>(c.escaped.size()); i < c.size; ++i) EXPECT_EQ('\0', out[i]) << i;
    for (size_t i = static_cast<size_t>(c.size); i < out.size(); ++i) EXPECT_EQ('\x7E', out[i]) << i;
  }
  char untouched[4] = "abc";
  EXPECT_EQ(1, EscapeMarkup("x", untouched, 0));
  EXPECT_STREQ("abc", untouched);
  EXPECT_EQ(1, EscapeMarkup("x", nullptr, 10));
}

}  // namespace
