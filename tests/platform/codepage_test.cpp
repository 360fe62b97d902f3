// Code-page conversions: ASCII copied as it is, runs outside ASCII through
// iconv, one converter kept for many texts giving what each text gives alone.
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelv {
namespace {

const std::string kNul("a\0b", 3);

TEST(Codepage, AsciiIsTheSameInEveryEncoding) {
  std::string all;
  for (int c = 0; c < 0x80; ++c) all.push_back(static_cast<char>(c));
  EXPECT_EQ(Cp932ToUtf8(all), all);
  EXPECT_EQ(Utf8ToCp932(all), all);
  std::string wide;
  for (char c : all) wide += std::string(1, c) + '\0';
  EXPECT_EQ(Cp932ToUtf16le(all), wide);
  EXPECT_EQ(Utf16leToUtf8(wide), all);
  EXPECT_EQ(Utf16leToCp932(wide), all);
  EXPECT_EQ(Cp932ToUtf8(kNul), kNul);
  EXPECT_EQ(Cp932ToUtf16le(kNul), std::string("a\0\0\0b\0", 6));
  EXPECT_EQ(Cp932ToUtf8(""), "");
}

TEST(Codepage, TextsOutsideAscii) {
  EXPECT_EQ(Cp932ToUtf8("A\x82\xA0" "B"), "A\xE3\x81\x82" "B");  // あ
  EXPECT_EQ(Utf8ToCp932("\xE2\x96\xA0 CPU"), "\x81\xA1 CPU");     // ■
  EXPECT_EQ(Cp932ToUtf8("\x81\x40\x81\x40 \x81\x40"), "\xE3\x80\x80\xE3\x80\x80 \xE3\x80\x80");
  EXPECT_EQ(Utf16leToUtf8(std::string("a\0\x42\x30", 4)), "a\xE3\x81\x82");
  EXPECT_EQ(Cp932ToUtf16le("\x82\xA0"), std::string("\x42\x30", 2));
}

// What iconv refuses is one '?' per byte skipped, wherever the text is cut
// into runs: a lead byte whose pair is refused gives its second byte a
// chance of its own.
TEST(Codepage, RefusedBytesAsOneTextGives) {
  EXPECT_EQ(Cp932ToUtf8("\x85\x81\x40"), "?\xE3\x80\x80");
  EXPECT_EQ(Cp932ToUtf8("A\x82\xA0" "B\x81"), "A\xE3\x81\x82" "B?");
  EXPECT_EQ(Utf8ToCp932("\xE3\x81" "A"), "??A");
  EXPECT_EQ(Utf8ToCp932("fran\xC3\xA7" "ais \xE2\x96\xA0"), "fran??ais \x81\xA1");
}

TEST(Codepage, OneConverterForManyTexts) {
  const std::vector<std::string> texts = {
      "CPU", "\x82\xA0", "", "\x85\x81\x40", kNul, "x\x81\xA1y\x81\xA1z", "\x81", "\x82\xA0\x82\xA0", "plain text",
  };
  TextConverter utf8(Conversion::kCp932ToUtf8);
  for (int round = 0; round < 3; ++round) {
    for (const std::string& t : texts) EXPECT_EQ(utf8.Convert(t), Cp932ToUtf8(t)) << round << " " << t;
  }
  TextConverter ansi(Conversion::kUtf8ToCp932);
  for (const char* t : {"\xE2\x96\xA1", "\xE3\x81" "A", "abc", "\xE2\x96\xA1\xE2\x96\xA1 x", "\xC3\xA7"}) {
    EXPECT_EQ(ansi.Convert(t), Utf8ToCp932(t)) << t;
    EXPECT_EQ(ansi.Convert(t), Utf8ToCp932(t)) << "again: " << t;
  }
}

// A long text with many runs, as a whole report is converted.
TEST(Codepage, LongTextWithManyRuns) {
  std::string cp932, utf8;
  for (int i = 0; i < 5000; ++i) {
    cp932 += "      \x81\xA0 Item " + std::to_string(i) + "\n";
    utf8 += "      \xE2\x96\xA1 Item " + std::to_string(i) + "\n";
  }
  EXPECT_EQ(Cp932ToUtf8(cp932), utf8);
  EXPECT_EQ(Utf8ToCp932(utf8), cp932);
}

}  // namespace
}  // namespace qelv
