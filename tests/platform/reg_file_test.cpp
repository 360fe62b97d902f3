/*
 * Tests the reading and writing of registry files. For reading, file images are built as bytes,
 * parsed into a list of changes and flattened into lines of text that can be compared whole;
 * malformed images must give one exact message with its line number. For writing, the output is
 * compared byte for byte with an image made by hand. The round trip joins the two: formatted keys
 * are parsed, applied to a RegistryTree and dumped again. Parsed text is CP932 while version 5
 * files hold Unicode, so several cases turn on the conversion.
 */
#include "platform/reg_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace qelv {
namespace {

// UTF-8 to UTF-16LE, written out here so that the tests do not lean on
// the converter under test.
std::string Utf16(const std::string& utf8) {
  std::string out;
  auto put = [&](unsigned u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  };
  for (size_t i = 0; i < utf8.size();) {
    // A plain char may be signed, and bytes from 0x80 up would then compare as negative.
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    unsigned cp;
    size_t n;
    // The lead byte gives the length of the sequence and the top bits of the code. The input must
    // be well-formed UTF-8.
    if (c < 0x80) {
      cp = c, n = 1;
    } else if (c < 0xE0) {
      cp = c & 0x1F, n = 2;
    } else if (c < 0xF0) {
      cp = c & 0x0F, n = 3;
    } else {
      cp = c & 0x07, n = 4;
    }
    // Each further byte adds six bits: E6 97 A5 becomes 0x6000 + 0x5C0 + 0x25 = 0x65E5, written as
    // E5 65, the same bytes that open the Japanese hex(7) case below.
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += n;
    // Codes past 16 bits are split into a surrogate pair of ten bits each: U+10000 becomes D800
    // DC00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

// A version 5 file as regedit writes it: BOM, UTF-16LE, CR LF.
std::string V5File(const std::string& body_utf8) {
  std::string text = "Windows Registry Editor Version 5.00\r\n" + body_utf8;
  return std::string("\xFF\xFE", 2) + Utf16(text);
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  // Taken as unsigned char, a byte prints as two digits; a negative char would be widened to a
  // longer number.
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

// One line per change: "key ROOT\PATH", "delete ROOT\PATH",
// "set ROOT\PATH|NAME|TYPE|HEX", "unset ROOT\PATH|NAME".
std::vector<std::string> Describe(const std::vector<RegOp>& ops) {
  // Data is shown in hex so that NULs and CP932 bytes can be read in a failure, while names keep
  // their bytes. The line of a change is left out here and has a test of its own.
  std::vector<std::string> out;
  for (const RegOp& op : ops) {
    std::string key = RegRootName(op.root);
    for (const std::string& p : op.path) key += "\\" + p;
    switch (op.kind) {
      case RegOp::kCreateKey:
        out.push_back("key " + key);
        break;
      case RegOp::kDeleteKey:
        out.push_back("delete " + key);
        break;
      case RegOp::kSetValue:
        out.push_back("set " + key + "|" + op.name + "|" + std::to_string(op.type) + "|" + Hex(op.data));
        break;
      case RegOp::kDeleteValue:
        out.push_back("unset " + key + "|" + op.name);
        break;
    }
  }
  return out;
}

struct GoodCase {
  const char* title;
  std::string file;
  std::vector<std::string> want;
};

// "日本語" in CP932.
const char kNihongoCp932[] = "\x93\xfa\x96\x7b\x8c\xea";

// In these version 5 files the bytes of hex(1), hex(2) and hex(7) are UTF-16 and come out as
// CP932: 25,00,41,00,25,00,00,00 shrinks to 25412500. The binary and qword values keep their
// bytes, and so does the REGEDIT4 data. A dword is stored low byte first, 0000001f as 1f000000. A
// quoted string gains a NUL, so "" is one zero byte, and @ is the value with the empty name.
std::vector<GoodCase> GoodCases() {
  return {
      {"string, default value and escapes",
       V5File("\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden]\r\n"
              "\"Path\"=\"C:\\\\Program Files\\\\Halden\"\r\n"
              "@=\"say \\\"hi\\\"\"\r\n"),
       {"key HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden",
        "set HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden|Path|1|" + Hex("C:\\Program Files\\Halden") + "00",
        "set HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden||1|" + Hex("say \"hi\"") + "00"}},
      {"every value type",
       V5File("[HKEY_CURRENT_USER\\T]\r\n"
              "\"d\"=dword:0000001f\r\n"
              "\"short\"=dword:1\r\n"
              "\"b\"=hex:01,ff,7a\r\n"
              "\"e\"=hex(2):25,00,41,00,25,00,00,00\r\n"
              "\"m\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
              "\"q\"=hex(b):01,02,03,04,05,06,07,08\r\n"
              "\"none\"=hex(0):\r\n"
              "\"big\"=hex(ffff0010):aa\r\n"
              "\"sz\"=hex(1):41,00,00,00\r\n"
              "\"empty\"=\"\"\r\n"),
       {"key HKEY_CURRENT_USER\\T", "set HKEY_CURRENT_USER\\T|d|4|1f000000",
        "set HKEY_CURRENT_USER\\T|short|4|01000000", "set HKEY_CURRENT_USER\\T|b|3|01ff7a",
        "set HKEY_CURRENT_USER\\T|e|2|25412500", "set HKEY_CURRENT_USER\\T|m|7|6100620000",
        "set HKEY_CURRENT_USER\\T|q|11|0102030405060708", "set HKEY_CURRENT_USER\\T|none|0|",
        "set HKEY_CURRENT_USER\\T|big|4294901776|aa", "set HKEY_CURRENT_USER\\T|sz|1|4100",
        "set HKEY_CURRENT_USER\\T|empty|1|00"}},
      {"deletions",
       V5File("[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\r\n[HKEY_USERS\\X]\r\n\"gone\"=-\r\n"),
       {"delete HKEY_LOCAL_MACHINE\\SOFTWARE\\Old", "key HKEY_USERS\\X", "unset HKEY_USERS\\X|gone"}},
      {"continuation, comments and blanks",
       V5File("; exported\r\n\r\n  [HKEY_CURRENT_CONFIG\\A\\]  \r\n"
              "\"b\" = hex:01,02,\\\r\n"
              "  03,04,\\\r\n"
              "; inside\r\n"
              "  05\r\n"
              "\"c\"=dword:00000002 ; two\r\n"),
       {"key HKEY_CURRENT_CONFIG\\A", "set HKEY_CURRENT_CONFIG\\A|b|3|0102030405",
        "set HKEY_CURRENT_CONFIG\\A|c|4|02000000"}},
      {"root names in any case",
       V5File("[hkey_classes_root\\.txt]\r\n@=\"txtfile\"\r\n"),
       {"key HKEY_CLASSES_ROOT\\.txt", "set HKEY_CLASSES_ROOT\\.txt||1|" + Hex("txtfile") + "00"}},
      {"Japanese text in UTF-16 becomes CP932",
       V5File("[HKEY_LOCAL_MACHINE\\日本語]\r\n\"名\"=\"日本語\"\r\n\"m\"=hex(7):e5,65,2c,67,9e,8a,00,00,00,00\r\n"),
       {std::string("key HKEY_LOCAL_MACHINE\\") + kNihongoCp932,
        std::string("set HKEY_LOCAL_MACHINE\\") + kNihongoCp932 + "|\x96\xbc|1|" + Hex(kNihongoCp932) + "00",
        std::string("set HKEY_LOCAL_MACHINE\\") + kNihongoCp932 + "|m|7|" + Hex(kNihongoCp932) + "0000"}},
      {"version 5 as UTF-8 without BOM",
       "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"日本語\"\n",
       {"key HKEY_LOCAL_MACHINE\\K", "set HKEY_LOCAL_MACHINE\\K|v|1|" + Hex(kNihongoCp932) + "00"}},
      {"version 5 as UTF-8 with BOM",
       "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"v\"=hex(2):41,00,00,00\r\n",
       {"key HKEY_LOCAL_MACHINE\\K", "set HKEY_LOCAL_MACHINE\\K|v|2|4100"}},
      // 0x83 0x5C is a katakana whose trail byte is a backslash: it must
      // neither split the key nor start an escape.
      {"REGEDIT4 keeps CP932 bytes",
       "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\\x83\x5C\\B]\r\n\"\x83\x5C\"=\"\x83\x5C\"\r\n"
       "\"e\"=hex(2):41,42,00\r\n\"m\"=hex(7):61,00,00\r\n",
       {"key HKEY_LOCAL_MACHINE\\\x83\x5C\\B", "set HKEY_LOCAL_MACHINE\\\x83\x5C\\B|\x83\x5C|1|835c00",
        "set HKEY_LOCAL_MACHINE\\\x83\x5C\\B|e|2|414200", "set HKEY_LOCAL_MACHINE\\\x83\x5C\\B|m|7|610000"}},
      // CP932 has no yen sign of its own; the converter gives a backslash,
      // which a key name cannot hold.
      {"a yen sign in a key name",
       V5File("[HKEY_USERS\\a¥b]\r\n\"¥\"=\"¥\"\r\n"),
       {"key HKEY_USERS\\a?b", "set HKEY_USERS\\a?b|\\|1|5c00"}},
      {"root section only",
       V5File("[HKEY_CURRENT_USER]\r\n\"x\"=dword:00000001\r\n"),
       {"key HKEY_CURRENT_USER", "set HKEY_CURRENT_USER|x|4|01000000"}},
  };
}

TEST(RegFileTest, ReadsWhatRegeditWrites) {
  for (const GoodCase& c : GoodCases()) {
    std::vector<RegOp> ops;
    std::string error;
    ASSERT_TRUE(ParseRegFile(c.file, "t.reg", &ops, &error)) << c.title << ": " << error;
    EXPECT_EQ(c.want, Describe(ops)) << c.title;
  }
}

TEST(RegFileTest, LinesOfChangesAreWhereTheyBegin) {
  std::vector<RegOp> ops;
  std::string error;
  ASSERT_TRUE(ParseRegFile(V5File("\r\n[HKEY_USERS\\A]\r\n\"b\"=hex:01,\\\r\n 02\r\n\"c\"=-\r\n"), "x", &ops, &error));
  ASSERT_EQ(3u, ops.size());
  EXPECT_EQ(3, ops[0].line);
  EXPECT_EQ(4, ops[1].line);
  EXPECT_EQ(6, ops[2].line);
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct BadCase {
  std::string file;
  const char* want;
};

TEST(RegFileTest, MalformedInputNamesLineAndWhatWasExpected) {
  const std::string h = "Windows Registry Editor Version 5.00\n";
  const BadCase cases[] = {
      {"", "bad.reg:1: expected \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\""},
      {"REGEDIT5\n", "bad.reg:1: expected \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\""},
      {std::string("\xFE\xFF\0W", 4), "bad.reg:1: expected UTF-16LE text (this file is UTF-16BE)"},
      {std::string("\xFF\xFE", 2) + Utf16(h + "[HKEY_USERS\\A]\n") + "x",
       "bad.reg:3: expected UTF-16LE text of an even number of bytes"},
      {h + "\"a\"=\"b\"\n", "bad.reg:2: expected a key section before the first value"},
      {h + "[-HKEY_USERS\\A]\n\"a\"=\"b\"\n",
       "bad.reg:3: expected a key section before this value (the key above is deleted)"},
      {h + "\n[HKEY_USERS\\A\n", "bad.reg:3: expected ']' at the end of the key name"},
      {h + "[HKEY_USERS\\A] x\n", "bad.reg:2: expected the end of the line after ']'"},
      {h + "[HKLM\\SOFTWARE]\n", "bad.reg:2: expected a root key name such as HKEY_LOCAL_MACHINE"},
      {h + "[HKEY_USERS\\A\\\\B]\n", "bad.reg:2: expected a key name between backslashes"},
      {h + "[HKEY_USERS\\" + std::string(256, 'k') + "]\n", "bad.reg:2: expected a key name of at most 255 characters"},
      {h + "[-HKEY_USERS]\n", "bad.reg:2: expected a key below the root to delete"},
      {h + "[HKEY_USERS" + Repeat("\\k", 513) + "]\n", "bad.reg:2: expected a key at most 512 levels deep"},
      {h + "[HKEY_USERS\\A]\nfoo\n", "bad.reg:3: expected a key in brackets, a value or a comment"},
      {h + "[HKEY_USERS\\A]\n\"a=\"b\"\n", "bad.reg:3: expected '=' after the value name"},
      {h + "[HKEY_USERS\\A]\n\"a\n", "bad.reg:3: expected '\"' at the end of the value name"},
      {h + "[HKEY_USERS\\A]\n\"a\"=\"b\n", "bad.reg:3: expected '\"' at the end of the string"},
      {h + "[HKEY_USERS\\A]\n\"a\"=\"C:\\Windows\"\n", "bad.reg:3: expected \\\\ or \\\" after a backslash"},
      {h + "[HKEY_USERS\\A]\n\"a\"=\n", "bad.reg:3: expected a value after '='"},
      {h + "[HKEY_USERS\\A]\n\"a\"=\"b\" c\n", "bad.reg:3: expected the end of the line after the string"},
      {h + "[HKEY_USERS\\A]\n\"a\"=- x\n", "bad.reg:3: expected the end of the line after '-'"},
      {h + "[HKEY_USERS\\A]\n\"a\"=word:1\n", "bad.reg:3: expected a string in quotes, dword:, hex:, hex(N): or -"},
      {h + "[HKEY_USERS\\A]\n\"a\"=dword:\n", "bad.reg:3: expected hex digits after dword:"},
      {h + "[HKEY_USERS\\A]\n\"a\"=dword:123456789\n", "bad.reg:3: expected at most 8 hex digits after dword:"},
      {h + "[HKEY_USERS\\A]\n\"a\"=dword:1x\n", "bad.reg:3: expected the end of the line after the dword"},
      {h + "[HKEY_USERS\\A]\n\"a\"=hex01\n", "bad.reg:3: expected ':' after hex"},
      {h + "[HKEY_USERS\\A]\n\"a\"=hex():01\n", "bad.reg:3: expected a value type in hex digits after hex("},
      {h + "[HKEY_USERS\\A]\n\"a\"=hex(2:01\n", "bad.reg:3: expected ')' after the value type"},
      {h + "[HKEY_USERS\\A]\n\"a\"=hex(123456789):01\n",
       "bad.reg:3: expected a value type of at most 8 hex digits in hex(...)"},
      {h + "[HKEY_USERS\\A]\n\"a\"=hex:0g\n", "bad.reg:3: expected ',' between hex bytes"},
      {h + "[HKEY_USERS\\A]\n\"a\"=hex:01 02\n", "bad.reg:3: expected ',' between hex bytes"},
      {h + "[HKEY_USERS\\A]\n\"a\"=hex:01,,02\n", "bad.reg:3: expected a hex byte"},
      {h + "[HKEY_USERS\\A]\n\"a\"=hex:012\n", "bad.reg:3: expected ',' between hex bytes"},
      {h + "[HKEY_USERS\\A]\n\"a\"=hex:01,\\ 02\n", "bad.reg:3: expected the end of the line after '\\'"},
      {h + "[HKEY_USERS\\A]\n\"a\"=hex:01,\\\n  02,\\\n  zz\n", "bad.reg:5: expected a hex byte"},
      {h + "[HKEY_USERS\\A]\n\"a\"=hex:01,\\", "bad.reg:4: expected hex bytes after the line continuation"},
      {h + "[HKEY_USERS\\A]\n\"a\"=hex(2):41,00,42\n", "bad.reg:3: expected an even number of bytes of UTF-16 text"},
      {h + std::string("[HKEY_USERS\\A]\n\"a\"=\"b\0c\"\n", 25), "bad.reg:3: expected text without NUL characters"},
  };
  for (const BadCase& c : cases) {
    // The list starts with one entry, so finding it empty proves that a failed parse clears it and
    // leaves no half-read changes.
    std::vector<RegOp> ops(1);
    std::string error;
    EXPECT_FALSE(ParseRegFile(c.file, "bad.reg", &ops, &error)) << c.want;
    EXPECT_EQ(c.want, error);
    EXPECT_TRUE(ops.empty()) << c.want;
  }
}

TEST(RegFileTest, Utf16LineNumbersCountDecodedLines) {
  std::vector<RegOp> ops;
  std::string error;
  EXPECT_FALSE(ParseRegFile(V5File("\r\n[HKEY_USERS\\A]\r\n\"a\"=hex:zz\r\n"), "u.reg", &ops, &error));
  EXPECT_EQ("u.reg:4: expected a hex byte", error);
}

TEST(RegFileTest, WritesWhatRegeditWrites) {
  std::vector<RegFileKey> keys(1);
  keys[0].root = RegRoot::kCurrentUser;
  keys[0].path = {"Software", "Test"};
  // Each value is a name, a type and the data as the registry holds it. A string's data includes
  // its NUL, which is not written inside the quotes. The dword, low byte first, is printed as one
  // number. The type 2 text, three characters and a NUL, goes out as eight bytes of UTF-16.
  keys[0].values = {{"", 1, std::string("x\0", 2)},
                    {"a\"q", 1, std::string("b\\c\0", 4)},
                    {"d", 4, std::string("\x1f\0\0\0", 4)},
                    {"e", 2, std::string("%A%\0", 4)},
                    {"bin", 3, "\x01\xfe"}};
  std::string want_text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Test]\r\n"
      "@=\"x\"\r\n"
      "\"a\\\"q\"=\"b\\\\c\"\r\n"
      "\"d\"=dword:0000001f\r\n"
      "\"e\"=hex(2):25,00,41,00,25,00,00,00\r\n"
      "\"bin\"=hex:01,fe\r\n"
      "\r\n";
  EXPECT_EQ(std::string("\xFF\xFE", 2) + Utf16(want_text), FormatRegFile(keys));
}

TEST(RegFileTest, LongBinaryWrapsAtEightyColumns) {
  std::vector<RegFileKey> keys(1);
  keys[0].path = {"K"};
  keys[0].values = {{"blob", 3, std::string(200, '\xab')}};
  std::string out = FormatRegFile(keys);
  std::string ascii;
  // Takes the low byte of each UTF-16 unit and starts past the two-byte mark. This is enough
  // because the text written here is plain ASCII.
  for (size_t i = 2; i + 1 < out.size(); i += 2) ascii.push_back(out[i]);
  size_t start = 0, lines = 0;
  while (start < ascii.size()) {
    // Every line must end in CR LF, the last too, since the next start is computed from the end
    // found here.
    size_t end = ascii.find("\r\n", start);
    EXPECT_LE(end - start, 80u) << ascii.substr(start, end - start);
    start = end + 2;
    ++lines;
  }
  // Unwrapped, the file would be five lines: header, blank, key, value and blank. At three
  // characters a byte, 200 bytes need about 600 columns, so a count above 8 shows that the value
  // was broken up.
  EXPECT_GT(lines, 8u);
}

// Writing and reading again gives the same keys, for every kind of data
// the registry can hold, including data that cannot be written as a
// quoted string.
TEST(RegFileTest, WrittenFilesReadBackTheSame) {
  std::vector<RegFileKey> keys(3);
  keys[0].root = RegRoot::kCurrentUser;
  keys[1].root = RegRoot::kLocalMachine;
  // The brackets inside the second name mean that the first ']' on the key line is not the end of
  // the key.
  keys[1].path = {kNihongoCp932, "]odd[name"};
  // Some strings here cannot stand in quotes: one with a line break, one without a final NUL, one
  // with a NUL inside and one with no bytes at all. The two-byte dword does not fit the dword:
  // form either, which stands for four bytes. In 0x83 0x5C followed by a true backslash, only the
  // second 0x5C is a character to escape.
  keys[1].values = {
      {kNihongoCp932, 1, std::string(kNihongoCp932) + std::string(1, '\0')},
      {"back\\slash", 1, std::string("\x83\x5C\\\0", 4)},
      {"newline", 1, std::string("a\r\nb\0", 5)},
      {"no terminator", 1, "abc"},
      {"inner zero", 1, std::string("a\0b\0", 4)},
      {"empty", 1, ""},
      {"multi", 7, std::string("one\0two\0\0", 9)},
      {"short dword", 4, "\x01\x02"},
      {"qword", 11, "\x01\x02\x03\x04\x05\x06\x07\x08"},
      {"binary", 3, std::string(100, '\x5c')},
      {"none", 0, ""},
      {"link", 6, "\x41\x00"},
      {"", 0xffff0010u, "\x01"},
  };
  keys[2].root = RegRoot::kUsers;
  keys[2].path = {"S-1-5-18"};
  // The dword 0x80000000, low byte first, with only its top bit set. keys[0] has no path, so the
  // value belongs to the root itself.
  keys[0].values = {{"rootvalue", 4, std::string("\0\0\0\x80", 4)}};

  std::vector<RegOp> ops;
  std::string error;
  ASSERT_TRUE(ParseRegFile(FormatRegFile(keys), "round", &ops, &error)) << error;
  RegistryTree tree;
  tree.Apply(ops);
  std::vector<RegFileKey> back = tree.Dump(false);
  // The dump also lists the key that only exists as a parent.
  ASSERT_EQ(4u, back.size());
  // The dump has an order of its own, with local machine ahead of current user although it was
  // written second, so the indexes differ from those of keys.
  EXPECT_EQ(RegRoot::kLocalMachine, back[0].root);
  EXPECT_EQ(std::vector<std::string>{kNihongoCp932}, back[0].path);
  EXPECT_EQ(keys[1].path, back[1].path);
  ASSERT_EQ(keys[1].values.size(), back[1].values.size());
  // Values are compared by position, so the dump must keep the order in which they were set.
  for (size_t i = 0; i < keys[1].values.size(); ++i) {
    EXPECT_EQ(keys[1].values[i].name, back[1].values[i].name);
    EXPECT_EQ(keys[1].values[i].type, back[1].values[i].type) << keys[1].values[i].name;
    EXPECT_EQ(Hex(keys[1].values[i].data), Hex(back[1].values[i].data)) << keys[1].values[i].name;
  }
  EXPECT_EQ(RegRoot::kCurrentUser, back[2].root);
  EXPECT_TRUE(back[2].path.empty());
  EXPECT_EQ(Hex(keys[0].values[0].data), Hex(back[2].values[0].data));
  EXPECT_EQ(keys[2].path, back[3].path);
}

TEST(RegFileTest, SplitKeyPathStepsOverDoubleByteCharacters) {
  // The 0x5C in 0x83 0x5C is a trail byte and splits nothing, while two backslashes in a row leave
  // an empty name between them. An empty path is one empty name, not an empty list.
  EXPECT_EQ((std::vector<std::string>{"a", "\x83\x5C", "", "b"}), SplitKeyPath("a\\\x83\x5C\\\\b"));
  EXPECT_EQ((std::vector<std::string>{""}), SplitKeyPath(""));
  // A lead byte at the very end stands alone.
  EXPECT_EQ((std::vector<std::string>{"a", "\x83"}), SplitKeyPath("a\\\x83"));
}

}  // namespace
}  // namespace qelv
