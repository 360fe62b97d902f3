// GetPrivateProfileStringA and the INI reader under it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "support/scoped_env.h"
#include "platform/ini_file.h"
#include "platform/win_kernel.h"
#include "platform/win_profile.h"

namespace {

using qelv_test::ScopedEnv;

// A folder for the scope: files written into it, everything removed after.
class Folder {
 public:
  Folder() {
    // mkdtemp writes the final name over the X's, so the template must be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/qelv-profile-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~Folder() {
    const std::string cmd = "rm -rf '" + path_ + "'";
    EXPECT_EQ(0, std::system(cmd.c_str()));
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string file = path_ + "/" + name;
    // Binary mode and the string's own length keep line ends and NUL bytes as given. The temporary
    // stream closes at the end of the statement, so the file is complete before its path is
    // returned.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  std::string MakeDir(const std::string& name) const {
    const std::string dir = path_ + "/" + name;
    mkdir(dir.c_str(), 0755);
    return dir;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The entries cover blanks around names and values, quotes in pairs and alone, a key given twice
// and a section given twice. Japanese names are spelled as CP932 bytes, so the encoding of this
// source does not matter. The text must hold no NUL, as it is passed on as a C string.
const char kIni[] =
    "; a comment\r\n"
    "ignored=before any section\r\n"
    "[General]\r\n"
    "Name = Qelvane  \r\n"
    "path=\"C:\\Program Files\\Q\"\r\n"
    "Quoted=' single '\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    "  ; an indented comment\r\n"
    "no equals sign\r\n"
    "Dup=first\r\n"
    "Dup=second\r\n"
    "  [ Spaced ]  \r\n"
    "key =  value with ; no comment  \r\n"
    "[general]\r\n"
    "Name=the second section of a name is not read\r\n"
    "[\x93\xFA\x96\x7B]\n"  // 日本
    "\x83\x4C\x81\x5B=\x92\x6C\n"  // キー=値
    "[Last]\n"
    "Tail=no newline at the end";

struct Case {
  const char* section;
  const char* key;
  const char* fallback;
  DWORD size;
  DWORD want;
  std::string text;
  DWORD error;
};

// Runs one row and checks the returned count, the last error and the bytes in the buffer. In a
// row, want leaves out the final NUL while text includes it, so "Qelvane" has 7 and 8.
void Check(const Case& c, const std::string& file) {
  SCOPED_TRACE(std::string(c.section ? c.section : "(null)") + "/" + (c.key ? c.key : "(null)") + " size " +
               std::to_string(c.size));
  char buf[256];
  // The filler makes an unwritten NUL visible, since no expected text contains '#'.
  std::memset(buf, '#', sizeof buf);
  // No row expects this value, so a successful call must itself set ERROR_SUCCESS.
  SetLastError(12345);
  EXPECT_EQ(c.want, GetPrivateProfileStringA(c.section, c.key, c.fallback, buf, c.size, file.c_str()));
  EXPECT_EQ(c.error, GetLastError());
  EXPECT_EQ(c.text, std::string(buf, c.text.size()));
}

TEST(GetPrivateProfileString, ReadsEntriesByWin32Rules) {
  Folder folder;
  const std::string file = folder.Write("test.ini", kIni);
  // The lengths given to std::string keep the embedded NULs. A list counts the NUL after each name
  // but not the closing one: section names of 7, 6, 7, 4 and 4 bytes give 28 + 5 = 33. Cut to size
  // 10, the list keeps its first 8 bytes and ends in two NULs. Names repeated in the file are
  // listed twice, though a lookup finds the first.
  const Case cases[] = {
      {"General", "Name", "x", 64, 7, std::string("Qelvane\0", 8), ERROR_SUCCESS},
      {"GENERAL", "name", "x", 64, 7, std::string("Qelvane\0", 8), ERROR_SUCCESS},
      {"general", "PATH", "x", 64, 18, std::string("C:\\Program Files\\Q\0", 19), ERROR_SUCCESS},
      {"General", "Quoted", "x", 64, 8, std::string(" single \0", 9), ERROR_SUCCESS},
      {"General", "Half", "x", 64, 5, std::string("\"open\0", 6), ERROR_SUCCESS},
      {"General", "Empty", "x", 64, 0, std::string("\0", 1), ERROR_SUCCESS},
      {"General", "Dup", "x", 64, 5, std::string("first\0", 6), ERROR_SUCCESS},
      {"General", "ignored", "dflt", 64, 4, std::string("dflt\0", 5), ERROR_FILE_NOT_FOUND},
      {"General", "no equals sign", "dflt", 64, 4, std::string("dflt\0", 5), ERROR_FILE_NOT_FOUND},
      {"Spaced", "KEY", "x", 64, 23, std::string("value with ; no comment\0", 24), ERROR_SUCCESS},
      {"\x93\xFA\x96\x7B", "\x83\x4C\x81\x5B", "x", 64, 2, std::string("\x92\x6C\0", 3), ERROR_SUCCESS},
      {"Last", "Tail", "x", 64, 21, std::string("no newline at the end\0", 22), ERROR_SUCCESS},
      // The default: blanks at its end go; null is the empty text.
      {"General", "Missing", "dflt   ", 64, 4, std::string("dflt\0", 5), ERROR_FILE_NOT_FOUND},
      {"General", "Missing", " in  side ", 64, 9, std::string(" in  side\0", 10), ERROR_FILE_NOT_FOUND},
      {"General", "Missing", nullptr, 64, 0, std::string("\0", 1), ERROR_FILE_NOT_FOUND},
      {"Nowhere", "Name", "dflt", 64, 4, std::string("dflt\0", 5), ERROR_FILE_NOT_FOUND},
      // Too small: cut, with the NUL, size - 1.
      {"General", "Name", "x", 4, 3, std::string("Qel\0", 4), ERROR_MORE_DATA},
      {"General", "Name", "x", 1, 0, std::string("\0", 1), ERROR_MORE_DATA},
      {"General", "Missing", "longer default", 5, 4, std::string("long\0", 5), ERROR_MORE_DATA},
      // Lists: each name with its NUL and one more; cut, size - 2.
      {nullptr, nullptr, "x", 64, 33,
       std::string("General\0Spaced\0general\0\x93\xFA\x96\x7B\0Last\0\0", 34), ERROR_SUCCESS},
      {nullptr, "ignored", "x", 10, 8, std::string("General\0\0\0", 10), ERROR_MORE_DATA},
      {nullptr, nullptr, "x", 12, 10, std::string("General\0Sp\0\0", 12), ERROR_MORE_DATA},
      {"general", nullptr, "x", 64, 36, std::string("Name\0path\0Quoted\0Half\0Empty\0Dup\0Dup\0\0", 37),
       ERROR_SUCCESS},
      {"Nowhere", nullptr, "x", 64, 0, std::string("\0", 1), ERROR_SUCCESS},
      {"General", nullptr, "x", 1, 0, std::string("\0", 1), ERROR_MORE_DATA},
  };
  for (const Case& c : cases) Check(c, file);
}

// The same text in the encodings a file may come in.
TEST(GetPrivateProfileString, ReadsUtf16AndUtf8FilesWithTheirMarks) {
  Folder folder;
  const std::string text = "[S]\r\nk=\xE5\x80\xA4\r\n";  // 値 in UTF-8
  std::string utf16("\xFF\xFE", 2);
  // Each ASCII character becomes its byte and then a zero, which is UTF-16LE; the value below
  // likewise has its low byte 0x24 first.
  for (const char* p = "[S]\r\nk="; *p; ++p) utf16 += std::string(1, *p) + '\0';
  utf16 += std::string("\x24\x50\r\0\n\0", 6);  // U+5024 値
  const std::string files[] = {folder.Write("utf8.ini", "\xEF\xBB\xBF" + text), folder.Write("utf16.ini", utf16)};
  for (const std::string& f : files) {
    char buf[16];
    // Two bytes come back from both files, since the value is handed out in CP932 whatever the
    // file's encoding.
    EXPECT_EQ(2u, GetPrivateProfileStringA("s", "K", "", buf, sizeof buf, f.c_str())) << f;
    EXPECT_STREQ("\x92\x6C", buf) << f;
  }
}

// A name without a full path is found in the Windows directory.
TEST(GetPrivateProfileString, FileNamesWithoutAFullPathAreInTheWindowsDirectory) {
  Folder folder;
  folder.MakeDir("Windows");
  folder.MakeDir("Windows/Sub");
  folder.Write("Windows/qelv.ini", "[A]\nb=in windows\n");
  folder.Write("Windows/Sub/deeper.ini", "[A]\nb=in a folder of windows\n");
  folder.Write("qelv.ini", "[A]\nb=in the root\n");
  // Drive C: is mapped to the folder, so a full path can reach both the root and Windows, whatever
  // the case of its letters. The value read tells which of the two files named qelv.ini was
  // opened.
  ScopedEnv drive("QELV_DRIVE_C", folder.path().c_str());
  struct Named {
    const char* file;
    const char* want;
  };
  const Named cases[] = {
      {"qelv.ini", "in windows"},
      {"QELV.INI", "in windows"},
      {"Sub\\deeper.ini", "in a folder of windows"},
      {"C:\\qelv.ini", "in the root"},
      {"C:\\WINDOWS\\QELV.ini", "in windows"},
  };
  for (const Named& c : cases) {
    char buf[64];
    GetPrivateProfileStringA("A", "b", "missing", buf, sizeof buf, c.file);
    EXPECT_STREQ(c.want, buf) << c.file;
  }
  char buf[64];
  // With the drive pointing nowhere there is no Windows directory to search, and the 7 letters of
  // the default come back.
  ScopedEnv unmapped("QELV_DRIVE_C", "/nonexistent-qelv-drive");
  EXPECT_EQ(7u, GetPrivateProfileStringA("A", "b", "missing", buf, sizeof buf, "qelv.ini"));
}

// A file that cannot be read is a file without the entry.
TEST(GetPrivateProfileString, UnreadableFilesGiveTheDefault) {
  Folder folder;
  const std::string dir = folder.MakeDir("a-folder.ini");
  const std::string big = folder.path() + "/big.ini";
  // The file is stretched to one byte over the limit while its start still holds the entry, so
  // getting the default shows that the size was the reason.
  ASSERT_EQ(0, truncate(folder.Write("big.ini", "[A]\nb=c\n").c_str(), qelv::ini::kMaxIniFileBytes + 1));
  // A FIFO without a writer: answered at once, never waited on.
  const std::string fifo = folder.path() + "/fifo.ini";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  for (const std::string& f : {dir, big, fifo, folder.path() + "/missing.ini", std::string("/dev/null")}) {
    char buf[16];
    SetLastError(0);
    EXPECT_EQ(4u, GetPrivateProfileStringA("A", "b", "dflt", buf, sizeof buf, f.c_str())) << f;
    EXPECT_STREQ("dflt", buf) << f;
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError()) << f;
  }
  char buf[4] = "abc";
  // A buffer of size 0 has no room even for the NUL, so it must stay as it was. A null buffer also
  // gives 0, whatever size is claimed for it.
  EXPECT_EQ(0u, GetPrivateProfileStringA("A", "b", "dflt", buf, 0, big.c_str()));
  EXPECT_STREQ("abc", buf) << "size 0 writes nothing";
  EXPECT_EQ(0u, GetPrivateProfileStringA("A", "b", "dflt", nullptr, 16, big.c_str()));
}

TEST(IniFile, NamesCompareWithoutCaseExceptInsideDoubleByteCharacters) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // Only letters fold: '[' and '{' also differ by 0x20, as 'A' and 'a' do, but must stay
  // different. The byte after a lead byte belongs to its character and is compared exactly, while
  // an 'x' after that character folds again.
  const Case cases[] = {
      {"Name", "nAME", true},
      {"Name", "Names", false},
      {"", "", true},
      // 0x83 0x61 and 0x83 0x41 are two katakana, not a case pair.
      {"\x83\x61", "\x83\x41", false},
      {"\x83\x61x", "\x83\x61X", true},
      {"[", "{", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.equal, qelv::ini::NamesEqual(c.a, c.b)) << c.a << " " << c.b;
  // A lead byte at the very end has no trail byte to read.
  EXPECT_TRUE(qelv::ini::NamesEqual("a\x83", "A\x83"));
}

TEST(IniFile, SectionHeadersWithoutTheirBracketAndNulBytes) {
  // The length keeps both NULs and stops just before the last newline, so w=2 is also a final line
  // without an end.
  const std::string text = std::string("[Open\nk=1\n[Z]\nv=a\0b\n\0[Hidden]\nw=2\n", 33);
  const auto sections = qelv::ini::Parse(text);
  // The section without its bracket still counts, and its name runs to the end of the line.
  ASSERT_EQ(2u, sections.size());
  EXPECT_EQ("Open", sections[0].name);
  // A NUL ends what its line says: "[Hidden]" after one is no section.
  ASSERT_EQ(2u, sections[1].entries.size());
  EXPECT_EQ("a", sections[1].entries[0].value);
  EXPECT_EQ("w", sections[1].entries[1].key);
}

}  // namespace
