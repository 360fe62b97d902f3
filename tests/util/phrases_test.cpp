// Phrase codes and the replace operation beneath them.
#include "util/phrases.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace {

std::string Ansi(const char* utf8) { return qelv::Utf8ToCp932(utf8); }

struct ReplaceCase {
  const char* text;
  const char* search;
  const char* replacement;
  const char* expected;
};

TEST(ReplaceAll, Cases) {
  const ReplaceCase cases[] = {
      {"a-b-c", "-", "+", "a+b+c"},
      {"aaa", "a", "aa", "aaaaaa"},  // inserted text is not searched again
      {"aaaa", "aa", "b", "bb"},     // no overlap
      {"aaa", "aa", "b", "ba"},
      {"abc", "", "x", "abc"},  // empty search: unchanged, and it ends
      {"abc", "abc", "", ""},
      {"xyx", "x", "", "y"},
      {"", "a", "b", ""},
      {"ABC", "b", "x", "ABC"},  // case-sensitive
      {"one two", "two", "three", "one three"},
  };
  for (const ReplaceCase& c : cases) {
    EXPECT_STREQ(c.expected, ReplaceAll(c.text, c.search, c.replacement).c_str())
        << c.text << " / " << c.search << " / " << c.replacement;
  }
}

struct PhraseCase {
  std::string plain;
  std::string encoded;
};

TEST(Phrases, EncodeAndDecode) {
  const PhraseCase cases[] = {
      {"plain text", "plain text"},
      {"Microsoft Windows NT(R)", "&03# &0A#"},
      {"Microsoft Corporation", "&00#"},  // whole, not its two parts
      {"Copyright (C) 2001 Microsoft Corp.", "&10# 2001 &01#"},
      {"Windows(R) Operating System", "&06#"},
      {"Windows 2000 Operating System", "&0E# 2000 &0F#"},
      {"Microsoft(R) Windows(TM)", "&02# &0C#"},
      {"Copyright(C) Corporation", "&11# &04#"},
      {Ansi("著作権 ") + "Microsoft", Ansi("著作権 ") + "&03#"},
      {"", ""},
  };
  for (const PhraseCase& c : cases) {
    EXPECT_EQ(c.encoded, EncodePhrases(c.plain.c_str()).c_str()) << c.plain;
    EXPECT_EQ(c.plain, DecodePhrases(c.encoded.c_str()).c_str()) << c.encoded;
  }
}

TEST(Phrases, EncodingIsCaseSensitive) {
  EXPECT_STREQ("MICROSOFT WINDOWS", EncodePhrases("MICROSOFT WINDOWS").c_str());
}

TEST(Phrases, DecodeTouchesOnlyKnownCodes) {
  const PhraseCase cases[] = {
      {"Windows NT(R)", "&0A#"},  // a code the text carried from the start
      {"Copyright", "&12#"},
      {"&13#", "&13#"},  // past the table
      {"&0a#", "&0a#"},  // lower-case digits
      {"&00", "&00"},
      {"&Microsoft Corporation#", "&&00##"},
      {"no ampersand", "no ampersand"},
  };
  for (const PhraseCase& c : cases) EXPECT_EQ(c.plain, DecodePhrases(c.encoded.c_str()).c_str()) << c.encoded;
}

// Each phrase encodes to its own code alone: a phrase that contains
// another comes first in the table.
TEST(Phrases, EveryPhraseHasItsOwnCode) {
  for (int i = 0; i < PHRASE_COUNT; ++i) {
    CString code;
    code.Format("&%02X#", i);
    EXPECT_STREQ(code, EncodePhrases(g_astrPhrases[i])) << g_astrPhrases[i].c_str();
    EXPECT_STREQ(g_astrPhrases[i], DecodePhrases(code)) << i;
  }
}

}  // namespace
