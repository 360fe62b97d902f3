// Tree text rendering: bullets, indentation, display codes and wrapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "infotree/info_item.h"
#include "infotree/render.h"
#include "platform/codepage.h"

namespace {

// Literals here are UTF-8 while the items hold CP932 bytes, so names and expected lines are
// converted first; a bullet such as ■ then counts as two bytes.
std::string Ansi(const char* utf8) { return qelv::Utf8ToCp932(utf8); }
CString AnsiText(const char* utf8) { return CString(Ansi(utf8).c_str()); }

// Gives RenderText an empty array and copies the lines out, so that whole renderings compare with
// one EXPECT_EQ. Copying through c_str() ends a line at its first NUL.
std::vector<std::string> Render(const CInfoItem& item, int width, int depth = 0) {
  CStringArray lines;
  item.RenderText(lines, width, depth);
  std::vector<std::string> out;
  for (INT_PTR i = 0; i < lines.GetSize(); ++i) out.emplace_back(lines[i].c_str());
  return out;
}

std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// A leaf with a value takes ○ and a second line four blanks further in; a leaf without one takes ・
// and a single line. The children stand at depth 1, which gives a leaf 8 + 2 * 1 = 10 blanks.
TEST(RenderText, GroupWithTwoLeaves) {
  CInfoItem root;
  root.SetName(AnsiText("CPU情報"));
  root.SetValue("not shown");  // a group's value is not rendered
  root.AddChild(AnsiText("CPU数"), CString("2"));
  root.AddChild(CString("X"), CString());
  const std::vector<std::string> expected = {
      Blanks(6) + Ansi("■ CPU情報"),
      Blanks(10) + Ansi("○ CPU数"),
      Blanks(14) + ": 2",
      Blanks(10) + Ansi("・ X"),
  };
  EXPECT_EQ(expected, Render(root, 80));
}

// A group starts after 6 + 2 * depth blanks and a leaf after 8 + 2 * depth. The root at depth 0 is
// marked ■, groups further down □.
TEST(RenderText, NestedGroupsAndDepth) {
  CInfoItem root;
  root.SetName("R");
  CInfoItem* group = root.AddChild(CString("G"), CString());
  group->AddChild(CString("L"), CString("v"));
  const std::vector<std::string> expected = {
      Blanks(6) + Ansi("■ R"),
      Blanks(8) + Ansi("□ G"),
      Blanks(12) + Ansi("○ L"),
      Blanks(16) + ": v",
  };
  EXPECT_EQ(expected, Render(root, 80));

  // Depth 3: twelve blanks before a group, fourteen before a leaf.
  EXPECT_EQ(Blanks(12) + Ansi("□ G"), Render(*group, 80, 3)[0]);
  CInfoItem leaf;
  leaf.SetName("L");
  EXPECT_EQ(std::vector<std::string>{Blanks(14) + Ansi("・ L")}, Render(leaf, 80, 3));
  EXPECT_EQ(std::vector<std::string>{Blanks(8) + Ansi("・ L")}, Render(leaf, 80));
}

TEST(RenderText, AppendsToTheLinesGiven) {
  CInfoItem leaf;
  leaf.SetNameValue("A", "1");
  CStringArray lines;
  lines.Add("kept");
  leaf.RenderText(lines, 80, 0);
  // The leaf has a value and so adds two lines to the one already there: RenderText must not clear
  // the array.
  ASSERT_EQ(3, lines.GetSize());
  EXPECT_STREQ("kept", lines[0]);
}

// A full line is one byte shorter than the width: 14 blanks, ": " and 13 letters make 29 at width
// 30. The ": " label is repeated on the continuation line.
TEST(RenderText, WrapsNamesAndValuesToTheWidth) {
  CInfoItem leaf;
  leaf.SetNameValue("N", "abcdefghijklmnopqrst");
  // The value's label is fourteen blanks at depth 1; 30 - 14 - 3 leaves 13.
  const std::vector<std::string> expected = {
      Blanks(10) + Ansi("○ N"),
      Blanks(14) + ": abcdefghijklm",
      Blanks(14) + ": nopqrst",
  };
  EXPECT_EQ(expected, Render(leaf, 30, 1));

  CInfoItem group;
  group.SetName("0123456789");
  group.AddChild(CString("c"), CString());
  // "      ■ 0123456789" is 19 bytes; at width 10 it is cut into pieces of 9.
  std::vector<std::string> lines = Render(group, 10);
  const std::string line = Blanks(6) + Ansi("■ ") + "0123456789";
  // Asserted because three elements are indexed below; the child's own lines follow them, hence no
  // exact count.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(line.substr(0, 9), lines[0]);
  EXPECT_EQ(line.substr(9, 9), lines[1]);
  EXPECT_EQ(line.substr(18), lines[2]);
}

struct DisplayCase {
  std::string name;
  std::string value;
  std::string shown_name;
  std::string shown_value;
};

// A name that is wholly "&#NN&" is replaced by a label; 01 and 32 are replaced while 00 and 33
// stay as typed. Codes of the form "&NN#" are expanded in place within longer text, in names and
// values alike.
TEST(GetDisplayTexts, CodesAndPhrases) {
  const DisplayCase cases[] = {
      {"&#15&", "", "Load Address", ""},
      {"&#01&", "", Ansi("関連づけられた File Type"), ""},
      {"&#26&", "", Ansi("アクション：print"), ""},
      {"&#32&", "x", "WIN32_OWN_PROCESS", "x"},
      {"&#15&x", "", "&#15&x", ""},  // more than the code: not a code
      {"&#00&", "", "&#00&", ""},
      {"&#33&", "", "&#33&", ""},
      {"&#1&", "", "&#1&", ""},
      {"&03# Tool", "&10# 2001 &00#", "Microsoft Tool", "Copyright (C) 2001 Microsoft Corporation"},
      {"&#15&", "&#15&", "Load Address", "&#15&"},  // values are never display codes
  };
  for (const DisplayCase& c : cases) {
    CInfoItem item;
    item.SetNameValue(c.name.c_str(), c.value.c_str());
    CString name, value;
    item.GetDisplayTexts(name, value);
    EXPECT_EQ(c.shown_name, name.c_str()) << c.name;
    EXPECT_EQ(c.shown_value, value.c_str()) << c.value;
    // Expanded for display only.
    EXPECT_EQ(c.name, item.m_strName.c_str());
    EXPECT_EQ(c.value, item.m_strValue.c_str());
  }
  // The full-width colon of the code-page set.
  EXPECT_EQ(std::string("\x81\x46"), Ansi("：")) << "test data";
}

// RenderText shows the expanded texts, not the stored ones. The value puts the leaf under ○, with
// its text at 8 + 4 = 12 blanks.
TEST(RenderText, ShowsDecodedTexts) {
  CInfoItem leaf;
  leaf.SetNameValue("&#23&", "&0E# 5.1");
  const std::vector<std::string> expected = {
      Blanks(8) + Ansi("○ ファイルバージョン"),
      Blanks(12) + ": Windows 5.1",
  };
  EXPECT_EQ(expected, Render(leaf, 80));
}

// The one-buffer rendering writes exactly the lines RenderText makes, as
// they print, for every kind of name, value and width.
TEST(AppendRenderedText, AsRenderTextPrints) {
  const std::string dbcs = Ansi("日本語のテキストを折り返す");
  CInfoItem root;
  root.SetName(AnsiText("CPU情報"));
  root.SetValue("not shown");
  CInfoItem* group = root.AddChild(CString("&#15&"), CString("v"));
  group->AddChild(AnsiText("CPU数"), CString("15"));
  group->AddChild(CString("&03# Tool"), CString("&10# 2001 &00#"));
  // The name is longer than most widths tried. The value is 81 bytes of two-byte characters, with
  // "abc" shifting the later ones by an odd count, so cuts meet characters at both alignments.
  group->AddChild(CString(std::string(90, 'n').c_str()), CString((dbcs + "abc" + dbcs + dbcs).c_str()));
  group->AddChild(CString("crlf"), CString("a\r\nb\r\n"));
  // The explicit lengths keep the NUL inside the strings; without them the texts would end at
  // "zero" and "ab".
  group->AddChild(CString("zero\0name", 9), CString("ab\0cd", 5));
  group->AddChild(CString("empty"), CString());
  CInfoItem* deep = group->AddChild(CString("g\0roup", 6), CString());
  // 0x95 is a CP932 lead byte with nothing after it, so the wrapping must cope with half a
  // character at the end of a text.
  deep->AddChild(CString("lead\x95"), CString("\x95"));
  deep->AddChild(CString("&#23&"), CString("&0E# 5.1"));
  // Zero and negative widths and a negative depth are included: both renderings must agree there
  // too, whatever they make of them.
  for (int width : {-1, 0, 1, 2, 9, 10, 17, 18, 19, 20, 30, 57, 80, 300}) {
    for (int depth : {-1, 0, 2}) {
      CStringArray lines;
      root.RenderText(lines, width, depth);
      std::string want;
      // A printed line ends at its first NUL, so the expected text drops what follows one and then
      // adds the newline.
      for (INT_PTR i = 0; i < lines.GetSize(); ++i) want.append(lines[i].c_str()).append("\n");
      std::string got = "kept\n";
      AppendRenderedText(root, got, width, depth);
      ASSERT_EQ("kept\n" + want, got) << width << " / " << depth;
    }
  }
}

}  // namespace
