// Cutting texts into pieces and labelled lines of bounded width.
#include "util/line_wrap.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace {

std::string Ansi(const char* utf8) { return qelv::Utf8ToCp932(utf8); }

std::vector<std::string> Lines(const CStringArray& lines) {
  std::vector<std::string> out;
  for (INT_PTR i = 0; i < lines.GetSize(); ++i) out.emplace_back(lines[i].c_str());
  return out;
}

struct SplitCase {
  std::string text;
  int width;
  std::vector<std::string> pieces;
};

TEST(SplitIntoLines, Cases) {
  const std::string a = Ansi("あ"), i = Ansi("い"), u = Ansi("う");
  const SplitCase cases[] = {
      {"abcdefghij", 5, {"abcd", "efgh", "ij"}},
      {"abcd", 5, {"abcd"}},
      {"abcde", 5, {"abcd", "e"}},
      {"", 5, {}},
      {a + i + u, 5, {a + i, u}},
      {a + i + u, 4, {a, i, u}},  // a character that would straddle moves whole
      {"a" + a, 3, {"a", a}},
      {"ab\x95", 3, {"ab", "\x95"}},  // a lead byte that ends the text is one byte
      // Too narrow for any text: one character on each piece.
      {"abc", 1, {"a", "b", "c"}},
      {"abc", 0, {"a", "b", "c"}},
      {"abc", INT_MIN, {"a", "b", "c"}},
      {a + i, 2, {a, i}},
  };
  for (const SplitCase& c : cases) {
    CStringArray lines;
    lines.Add("left over");  // emptied first
    EXPECT_EQ(static_cast<int>(c.pieces.size()), SplitIntoLines(lines, c.text.c_str(), c.width)) << c.text;
    EXPECT_EQ(c.pieces, Lines(lines)) << c.text << " / " << c.width;
  }
}

struct WrapCase {
  std::string text;
  std::string label;
  int width;
  BOOL escapes;
  std::vector<std::string> lines;
};

TEST(WrapLabelledText, Cases) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwx";  // 50
  const std::string label70(70, 'L');
  const std::string label65(65, 'M');
  const std::string a = Ansi("あ");
  const WrapCase cases[] = {
      {"abc", "Name", 40, FALSE, {"Name: abc"}},
      {letters,
       "Name",
       20,
       FALSE,
       {"Name: " + letters.substr(0, 13), "    : " + letters.substr(13, 13), "    : " + letters.substr(26, 13),
        "    : " + letters.substr(39)}},
      {"abcdef", "", 5, FALSE, {"ab", "cd", "ef"}},  // no label: pieces of width - 3
      {"", "Name", 40, FALSE, {"Name"}},
      {"", "", 40, FALSE, {""}},
      {"abcd" + a + "e", "AB", 10, FALSE, {"AB: abcd", "  : " + a + "e"}},
      {"a\r\nb", "L", 40, FALSE, {"L: a\\nb"}},
      {"a\r\nb", "L", 40, TRUE, {"L: a ", " :  b"}},
      {"a\\nb", "L", 40, FALSE, {"L: a\\nb"}},
      {"\\nx", "", 40, TRUE, {" ", " x"}},
      {"a\\\\b", "L", 40, TRUE, {"L: a\\b"}},
      {"a\\\\nb", "L", 40, TRUE, {"L: a\\nb"}},  // the remaining backslash starts no escape
      {"a\\\\b", "L", 40, FALSE, {"L: a\\\\b"}},
      {"a\\" + Ansi("表"), "L", 40, TRUE, {"L: a\\" + Ansi("表")}},
      // A label as wide as the width is cut first; its rest is the label.
      {"abcdefghij",
       label70,
       40,
       FALSE,
       {label70.substr(0, 39), label70.substr(39) + ": abcdef", std::string(31, ' ') + ": ghij"}},
      // The indentation stops at 60 blanks.
      {letters.substr(0, 40),
       label65,
       100,
       FALSE,
       {label65 + ": " + letters.substr(0, 32), std::string(60, ' ') + ": " + letters.substr(32, 8)}},
      // Too narrow for the text: one character on each line.
      {"abc", "Name", 5, FALSE, {"Name: a", "    : b", "    : c"}},
      {"xy", "ab", 0, FALSE, {"a", "b: x", " : y"}},
      {"xy", "", INT_MIN, FALSE, {"x", "y"}},
  };
  for (const WrapCase& c : cases) {
    CStringArray lines;
    WrapLabelledText(lines, c.text.c_str(), c.label.c_str(), c.width, c.escapes);
    EXPECT_EQ(c.lines, Lines(lines)) << c.text << " / " << c.label << " / " << c.width;
  }
}

TEST(WrapLabelledText, AppendsAndKeepsEveryLineBelowTheWidth) {
  CStringArray lines;
  lines.Add("first");
  const std::string text = Ansi("日本語のテキストを折り返す") + "abc" + Ansi("です");
  for (int width = 10; width < 40; ++width) {
    INT_PTR before = lines.GetSize();
    WrapLabelledText(lines, text.c_str(), "Label", width, FALSE);
    ASSERT_GT(lines.GetSize(), before);
    std::string joined;
    for (INT_PTR i = before; i < lines.GetSize(); ++i) {
      std::string line = lines[i].c_str();
      EXPECT_LE(line.size(), static_cast<size_t>(width - 1)) << width << ": " << line;
      joined += line.substr(std::string("Label: ").size());
    }
    EXPECT_EQ(text, joined) << width;  // no character lost or split
  }
  EXPECT_STREQ("first", lines[0]);
}

// Every byte of each line, zero bytes too.
std::vector<std::string> Bytes(const CStringArray& lines) {
  std::vector<std::string> out;
  for (INT_PTR i = 0; i < lines.GetSize(); ++i) out.emplace_back(lines[i].c_str(), lines[i].GetLength());
  return out;
}

// A label of blanks given as a count lays out as the same label written out.
TEST(WrapIndentedText, AsABlankLabel) {
  const std::string dbcs = Ansi("日本語のテキストを折り返す");
  const std::vector<std::string> texts = {
      "",  "short", std::string(200, 'x'), dbcs + "abc" + dbcs, "a\r\nb\r\n", std::string("ab\0cd", 5), "x\\ny",
      "ab\x95",
  };
  for (int indent : {-2, 0, 1, 5, 12, 59, 60, 61, 70, 200, 255, 256, 300}) {
    for (int width : {INT_MIN, -1, 0, 1, 2, 5, 10, 20, 40, 80, 300}) {
      for (const std::string& t : texts) {
        const CString text(t.data(), static_cast<int>(t.size()));
        CStringArray want, got;
        WrapLabelledText(want, text, CString(' ', indent), width, FALSE);
        WrapIndentedText(got, text, indent, width);
        ASSERT_EQ(Bytes(want), Bytes(got)) << indent << " / " << width << " / " << t;
      }
    }
  }
}

// The buffer forms write the lines of the array forms, each as it prints.
std::string Printed(const CStringArray& lines) {
  std::string out;
  for (INT_PTR i = 0; i < lines.GetSize(); ++i) out.append(lines[i].c_str()).append("\n");
  return out;
}

TEST(AppendLines, AsTheArrayFormsPrint) {
  const std::string dbcs = Ansi("日本語のテキストを折り返す");
  const std::vector<std::string> texts = {
      "",  "short", std::string(200, 'x'), dbcs + "abc" + dbcs, "a\r\nb\r\n", std::string("ab\0cd", 5), "x\\ny",
      "ab\x95", std::string("\0lead", 5), "a\rb",
  };
  for (int width : {INT_MIN, -1, 0, 1, 2, 5, 10, 20, 40, 80, 300}) {
    for (const std::string& t : texts) {
      const CString text(t.data(), static_cast<int>(t.size()));
      CStringArray want;
      WrapLabelledText(want, CString(), text, width, FALSE);
      std::string got;
      AppendLabelLine(got, t.data(), static_cast<int>(t.size()), width);
      ASSERT_EQ(Printed(want), got) << "label / " << width << " / " << t;
      for (int indent : {-2, 0, 1, 5, 12, 59, 60, 61, 70, 200, 255, 256, 300}) {
        want.RemoveAll();
        WrapIndentedText(want, text, indent, width);
        got = "kept\n";
        AppendIndentedText(got, t.data(), static_cast<int>(t.size()), indent, width);
        ASSERT_EQ("kept\n" + Printed(want), got) << indent << " / " << width << " / " << t;
      }
    }
  }
}

// Zero bytes: the first line's label and each piece as "%s" writes them,
// a label alone whole.
TEST(WrapLabelledText, ZeroBytesAsPrintfWritesThem) {
  CStringArray lines;
  WrapLabelledText(lines, CString("ab\0cd", 5), CString("la\0bel", 6), 80, FALSE);
  EXPECT_EQ(Bytes(lines), (std::vector<std::string>{"la: ab"}));
  lines.RemoveAll();
  WrapLabelledText(lines, CString(), CString("la\0bel", 6), 80, FALSE);
  EXPECT_EQ(Bytes(lines), (std::vector<std::string>{std::string("la\0bel", 6)}));
}

TEST(JoinTexts, PartsUpToTheirFirstZeroByte) {
  EXPECT_STREQ(JoinTexts({"ab", "", "c"}), "abc");
  EXPECT_EQ(JoinTexts({"ab", "", "c"}).GetLength(), 3);
  const std::string nul("x\0y", 3);
  EXPECT_STREQ(JoinTexts({nul.c_str(), ": ", "z"}), "x: z");
  EXPECT_TRUE(JoinTexts({"", ""}).IsEmpty());
}

}  // namespace
