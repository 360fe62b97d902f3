/*
 * These tests pin down both what CString answers and how it lies in memory. The layout tests step
 * back from the text pointer to the header before it and read the reference count and lengths
 * there, while comparing text pointers shows whether two strings share storage. The others check
 * results at the edges: clamped indices, sources inside the string itself, and double-byte
 * characters.
 */
#include "framework/cstring.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The header ends exactly where the text begins, so one CStringData back from the text is its
// start.
const CStringData* Header(const CString& s) { return reinterpret_cast<const CStringData*>(s.c_str()) - 1; }

TEST(CString, HeaderStandsInFrontOfTheText) {
  CString s("abc");
  EXPECT_EQ(sizeof(CString), sizeof(void*));
  EXPECT_EQ(Header(s)->nRefs, 1);
  EXPECT_EQ(Header(s)->nDataLength, 3);
  EXPECT_GE(Header(s)->nAllocLength, 3);
  EXPECT_EQ(s.c_str()[3], '\0');
}

TEST(CString, EmptyStringsShareOneText) {
  CString a, b(""), c("x");
  c.Empty();
  EXPECT_EQ(a.c_str(), b.c_str());
  EXPECT_EQ(a.c_str(), c.c_str());
  EXPECT_EQ(Header(a)->nDataLength, 0);
}

TEST(CString, CopyOnWrite) {
  CString a("shared");
  CString b(a);
  EXPECT_EQ(a.c_str(), b.c_str());
  EXPECT_EQ(Header(a)->nRefs, 2);
  // Writing to a shared text must first give b its own copy, which drops the count on a's text
  // from 2 to 1.
  b.SetAt(0, 'S');
  EXPECT_NE(a.c_str(), b.c_str());
  EXPECT_STREQ(a, "shared");
  EXPECT_STREQ(b, "Shared");
  EXPECT_EQ(Header(a)->nRefs, 1);
  CString c(a);
  c += "!";
  EXPECT_STREQ(a, "shared");
  EXPECT_STREQ(c, "shared!");
}

TEST(CString, SelfAppendAndSelfAssign) {
  CString a("ab");
  a += a;
  EXPECT_STREQ(a, "abab");
  // The source points into a's own buffer, so the assignment must not destroy or overwrite those
  // characters before it has copied them.
  a = a.c_str() + 1;
  EXPECT_STREQ(a, "bab");
}

TEST(CString, ClampedSubstrings) {
  // A negative first becomes 0 without shortening count, so {-2, 2} gives "ab". A count past the
  // end is cut: {4, 10} leaves the two characters "ef".
  struct Case {
    int first, count;
    const char* mid;
  } cases[] = {{0, 3, "abc"}, {-2, 2, "ab"}, {4, 10, "ef"}, {6, 1, ""}, {9, 1, ""}, {2, -1, ""}, {1, 0, ""}};
  CString s("abcdef");
  for (const Case& c : cases) EXPECT_STREQ(s.Mid(c.first, c.count), c.mid) << c.first << "," << c.count;
  EXPECT_STREQ(s.Left(-1), "");
  EXPECT_STREQ(s.Left(99), "abcdef");
  EXPECT_STREQ(s.Right(2), "ef");
  EXPECT_STREQ(s.Right(-3), "");
  EXPECT_STREQ(s.Mid(-5), "abcdef");
}

TEST(CString, Searches) {
  CString s("a,b,,c");
  EXPECT_EQ(s.Find(','), 1);
  // The commas stand at 1, 3 and 4, so a search from index 2 finds 3, and a negative start counts
  // as 0.
  EXPECT_EQ(s.Find(',', 2), 3);
  EXPECT_EQ(s.Find(",,"), 3);
  EXPECT_EQ(s.Find("x"), -1);
  EXPECT_EQ(s.Find(',', 99), -1);
  EXPECT_EQ(s.Find(',', -4), 1);
  EXPECT_EQ(s.ReverseFind(','), 4);
  EXPECT_EQ(CString().Find(""), 0);
}

TEST(CString, TrimRemovesBlanksTabsAndLineEnds) {
  CString s(" \t\r\nx y\r\n \v");
  s.Trim();
  EXPECT_STREQ(s, "x y");
  CString blanks("   ");
  blanks.TrimRight();
  EXPECT_TRUE(blanks.IsEmpty());
}

TEST(CString, FormatGrowsAsNeeded) {
  CString s;
  s.Format("%s-%08X-%d", std::string(300, 'x').c_str(), 0xABCDu, -5);
  EXPECT_EQ(s.GetLength(), 300 + 1 + 8 + 1 + 2);
  // The last 11 characters are 8 hex digits, the separating dash and "-5", hence the two dashes in
  // a row.
  EXPECT_STREQ(s.Right(11), "0000ABCD--5");
}

TEST(CString, MultiByteComparison) {
  // 0x82 0xA0 is one double-byte character: it sorts after every single
  // byte, and a lead byte right before the end counts as the end.
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"A", "a", -1},
      {"abc", "abc", 0},
      {"ab", "abc", -1},
      {"\x82\xA0", "z", 1},
      {"x\x82", "x", 0},
      {"\x82\xA0"
       "a",
       "\x82\xA0"
       "b",
       -1},
      {"\xFF", "\x7F", 1},
  };
  for (const Case& c : cases) {
    int r = CompareMultiByte(c.a, c.b);
    // Only the sign of the result is compared, not its size.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(CString, UpperCasingLeavesTrailBytesAlone) {
  // Full-width a (0x82 0x81) becomes full-width A (0x82 0x60); the trail
  // byte 0x61 of 0x88 0x61 looks like 'a' and must stay.
  CString s("ab\x82\x81\x88\x61z");
  s.MakeUpper();
  EXPECT_STREQ(s, "AB\x82\x60\x88\x61Z");
}

TEST(CString, BufferAccess) {
  CString s;
  char* p = s.GetBuffer(10);
  std::strcpy(p, "hello");
  // Without a length, ReleaseBuffer measures the text up to its terminator; with 2, below, it cuts
  // "hello" to "he".
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 5);
  EXPECT_STREQ(s, "hello");
  s.GetBuffer(2);
  s.ReleaseBuffer(2);
  EXPECT_STREQ(s, "he");
}

TEST(CString, ReplaceDeleteInsert) {
  CString s("a-b-c");
  // Inserted text is not searched again, so the two dashes become four and the count stays 2.
  EXPECT_EQ(s.Replace("-", "--"), 2);
  EXPECT_STREQ(s, "a--b--c");
  s.Delete(1, 2);
  EXPECT_STREQ(s, "ab--c");
  s.Insert(0, ">");
  EXPECT_STREQ(s, ">ab--c");
}

}  // namespace
