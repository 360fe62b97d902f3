// Field splitting with and without quotes, and quoted texts.
#include "util/fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace {

std::string Ansi(const char* utf8) { return qelv::Utf8ToCp932(utf8); }

const char kUntouched[] = "<untouched>";

// What a call leaves in a buffer of the given capacity, with guard bytes
// behind it that must stay as they were.
struct Output {
  explicit Output(int capacity) : bytes(static_cast<size_t>(capacity) + 16, '\x7E'), capacity(capacity) {
    if (capacity >= static_cast<int>(sizeof(kUntouched))) std::memcpy(bytes.data(), kUntouched, sizeof(kUntouched));
  }
  char* data() { return bytes.data(); }
  std::string Text() const { return std::string(bytes.data()); }
  bool GuardIntact() const {
    for (size_t i = static_cast<size_t>(capacity); i < bytes.size(); ++i) {
      if (bytes[i] != '\x7E') return false;
    }
    return true;
  }
  std::vector<char> bytes;
  int capacity;
};

struct FieldCase {
  std::string text;
  const char* separator;
  int index;
  int result;
  std::string field;  // kUntouched when the buffer keeps what it had
};

TEST(GetDelimitedField, Cases) {
  const FieldCase cases[] = {
      {"a, b ,c", ",", 0, 3, "a"},
      {"a, b ,c", ",", 1, 3, "b"},
      {"a, b ,c", ",", 2, 3, "c"},
      {"a, b ,c", ",", 3, 3, kUntouched},
      {"a,b,", ",", 1, 2, "b"},  // an empty rest is no field
      {"a,b,", ",", 2, 2, kUntouched},
      {"a, ", ",", 1, 2, ""},  // a rest of blanks is an empty field
      {"a,,b", ",", 1, 3, ""},
      {",", ",", 0, 1, ""},
      {"  ", ",", 0, 1, ""},
      {"x", ";", 0, 1, "x"},
      {"x", ";", 1, 1, kUntouched},
      {"x,y", ",", -1, 2, kUntouched},  // a negative index only counts
      {"", ",", 0, -1, kUntouched},
      {"a::b::c", "::", 2, 3, "c"},
      {"a:b::c", "::", 0, 2, "a:b"},
      {"a,b", "", 0, 1, "a,b"},  // an empty separator occurs nowhere
      {"\tkey = value \r\n", "=", 1, 2, "value"},
      {Ansi("表,ソフト"), ",", 1, 2, Ansi("ソフト")},
  };
  for (const FieldCase& c : cases) {
    Output out(64);
    EXPECT_EQ(c.result, GetDelimitedField(c.text.c_str(), c.separator, c.index, out.data(), out.capacity))
        << c.text << " / " << c.separator << " / " << c.index;
    EXPECT_EQ(c.field, out.Text()) << c.text << " / " << c.index;
  }
  EXPECT_EQ(-1, GetDelimitedField(nullptr, ",", 0, nullptr, 0));
  EXPECT_EQ(1, GetDelimitedField("a,b", nullptr, -1, nullptr, 0));
}

TEST(GetQuotedDelimitedField, Cases) {
  const FieldCase cases[] = {
      {"a,\"b,c\",d", ",", 0, 3, "a"},
      {"a,\"b,c\",d", ",", 1, 3, "b,c"},
      {"a,\"b,c\",d", ",", 2, 3, "d"},
      {"  a , b  ", ",", 1, 2, "b"},
      {"a,b,", ",", 2, 3, ""},          // a plain separator at the end leaves an empty field
      {"a,\"b,c\"", ",", 1, 2, "b,c"},  // a quoted field that ends the text is the last
      {"a,\"b,c\"", ",", 2, 2, kUntouched},
      {"a,\"b\"", ",", 1, 2, "\"b\""},  // no separator left: the rest as it stands
      {"x\"y,z\"w,v", ",", 0, 2, "xy,zw"},
      {"x\"y,z\"w,v", ",", 1, 2, "v"},
      {"a,\"b,c", ",", 1, 2, "b,c"},  // no closing quote: the rest is the last field
      {"\"a,b\" c", ",", 0, 1, "a,b c"},
      {"   ", ",", 0, 1, ""},
      {"", ",", 0, -1, kUntouched},
      {"a,\"b,c\"", ",", -1, 2, kUntouched},
  };
  for (const FieldCase& c : cases) {
    Output out(64);
    EXPECT_EQ(c.result, GetQuotedDelimitedField(c.text.c_str(), c.separator, "\"", c.index, out.data(), out.capacity))
        << c.text << " / " << c.index;
    EXPECT_EQ(c.field, out.Text()) << c.text << " / " << c.index;
  }
}

struct QuoteCase {
  const char* text;
  const char* separator;
  const char* quote;
  int index;
  int result;
  const char* field;
};

TEST(GetQuotedDelimitedField, SeparatorsAndQuotesOfAnyLength) {
  const QuoteCase cases[] = {
      {"a<>[[b<>c[[<>d", "<>", "[[", 1, 3, "b<>c"},
      {"a<>[[b<>c[[<>d", "<>", "[[", 2, 3, "d"},
      {"a,\"b,c\"", ",", "", 1, 3, "\"b"},  // an empty quote occurs nowhere
      {"a,b", "", "\"", 0, 1, "a,b"},
      {"a,b", ",", ",", 1, 2, "b"},  // where both match, the separator wins
  };
  for (const QuoteCase& c : cases) {
    Output out(64);
    EXPECT_EQ(c.result, GetQuotedDelimitedField(c.text, c.separator, c.quote, c.index, out.data(), out.capacity))
        << c.text;
    EXPECT_EQ(c.field, out.Text()) << c.text;
  }
}

struct QuotedTextCase {
  std::string text;
  int index;
  int result;
  std::string quoted;
};

TEST(GetQuotedText, Cases) {
  const QuotedTextCase cases[] = {
      {"a \"b\" \"\" \"c", 0, 2, "b"},
      {"a \"b\" \"\" \"c", 1, 2, ""},
      {"a \"b\" \"\" \"c", 2, -1, kUntouched},  // the unpaired quote adds nothing
      {"a \"b\" \"\" \"c", -1, 2, kUntouched},
      {"no quotes", 0, -1, kUntouched},
      {"no quotes", -1, 0, kUntouched},
      {"", 0, -1, kUntouched},
      {"\"" + Ansi("表") + "\"", 0, 1, Ansi("表")},  // trail byte 0x5C
      {"\"" + Ansi("ー") + "x\"", 0, 1, Ansi("ー") + "x"},
      {"\"ab\"\x95", 0, 1, "ab"},  // a lead byte that ends the text
      {"\"ab\x95", 0, -1, kUntouched},
  };
  for (const QuotedTextCase& c : cases) {
    Output out(64);
    EXPECT_EQ(c.result, GetQuotedText(c.text.c_str(), c.index, out.data(), out.capacity)) << c.text;
    EXPECT_EQ(c.quoted, out.Text()) << c.text << " / " << c.index;
  }
}

struct CapacityCase {
  int capacity;
  std::string field;
};

// Every copying function cuts at capacity - 1 bytes and never writes past
// the capacity; at capacity 0 the buffer stays as it was.
TEST(FieldCopies, CutToTheCapacity) {
  const CapacityCase cases[] = {
      {0, kUntouched}, {1, ""}, {2, "a"}, {6, "abcde"}, {7, "abcdef"}, {40, "abcdef"},
  };
  for (const CapacityCase& c : cases) {
    Output a(c.capacity), b(c.capacity), q(c.capacity), r(c.capacity);
    EXPECT_EQ(2, GetDelimitedField("x; abcdef ", ";", 1, a.data(), c.capacity));
    EXPECT_EQ(3, GetQuotedDelimitedField("x; \"abc\"def ;", ";", "\"", 1, b.data(), c.capacity));
    EXPECT_EQ(1, GetQuotedText("x \"abcdef\" ", 0, q.data(), c.capacity));
    EXPECT_EQ(1, ReplaceAllToBuffer("abXef", "X", "cd", r.data(), c.capacity));
    for (Output* o : {&a, &b, &q, &r}) {
      EXPECT_TRUE(o->GuardIntact()) << c.capacity;
      if (c.capacity > 0) {
        EXPECT_EQ(c.field, o->Text()) << c.capacity;
      }
    }
  }
}

TEST(FieldCopies, MissingBufferIsACopyFailure) {
  EXPECT_EQ(-2, GetDelimitedField("a,b", ",", 1, nullptr, 10));
  EXPECT_EQ(-2, GetQuotedDelimitedField("a,b", ",", "\"", 0, nullptr, 10));
  EXPECT_EQ(-2, GetQuotedText("\"a\"", 0, nullptr, 10));
  // Only counting needs no buffer.
  EXPECT_EQ(2, GetDelimitedField("a,b", ",", -1, nullptr, 0));
  EXPECT_EQ(2, GetDelimitedField("a,b", ",", 5, nullptr, 0));
}

TEST(ReplaceAllToBuffer, Cases) {
  char out[32];
  EXPECT_EQ(1, ReplaceAllToBuffer("C:\\a\\b", "\\", "/", out, sizeof(out)));
  EXPECT_STREQ("C:/a/b", out);
  EXPECT_EQ(1, ReplaceAllToBuffer("abc", "", "x", out, sizeof(out)));
  EXPECT_STREQ("abc", out);
  EXPECT_EQ(1, ReplaceAllToBuffer("aaa", "a", "aa", out, sizeof(out)));
  EXPECT_STREQ("aaaaaa", out);
  EXPECT_EQ(1, ReplaceAllToBuffer(nullptr, "a", "b", out, sizeof(out)));
  EXPECT_STREQ("", out);
}

}  // namespace
