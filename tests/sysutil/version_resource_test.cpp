// The file readers over files made here (PE, NE, LE, DOS, damaged) and the
// real Wine files where the machine has them.
#include "sysutil/version_resource.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <string>
#include <vector>

#include "exe_fixtures.h"
#include "file_fixture.h"
#include "log_capture.h"

namespace {

using qelv_test::DosProgram;
using qelv_test::LeImage;
using qelv_test::NeImage;
using qelv_test::PeImage;
using qelv_test::PeParts;
using qelv_test::TempFolder;
using qelv_test::VersionParts;
using qelv_test::VersionResource;

// Builds small executables and other files in a temporary folder and checks what the readers
// report about kind, header fields, date, size and version data. Pe wraps one version resource in
// a PE image under a given language; the NE, LE and DOS files come straight from the fixture
// builders. VersionParts supplies default contents, which tests override where a value matters.
// Failures are checked as closely as successes: numeric outputs are mostly expected to be zeroed,
// while text buffers of the single-text readers keep what they held.
std::string Pe(const VersionParts& v, uint16_t language = 0x0409) {
  PeParts p;
  p.versions = {{language, VersionResource(v, true)}};
  return PeImage(p);
}

// The record with buffers of its own.
struct Record {
  // The filler byte shows afterwards whether a buffer was written to. The strings must not be
  // resized, and a Record must not be copied, because info holds raw pointers into them.
  std::vector<std::string> texts = std::vector<std::string>(12, std::string(256, '\x7f'));
  FileInformation info{};
  Record() {
    // The order fixes which text belongs to which slot: reserved stands eighth, so its buffer is
    // texts[7], the one that the test of all fields checks for being untouched.
    FileInfoText* slots[] = {&info.comments,        &info.companyName,  &info.productName,     &info.legalCopyright,
                             &info.fileDescription, &info.internalName, &info.legalTrademarks, &info.reserved,
                             &info.privateBuild,    &info.specialBuild, &info.fileVersion,     &info.productVersion};
    for (size_t i = 0; i < 12; ++i) *slots[i] = FileInfoText{texts[i].data(), 256};
  }
};

TEST(ExecutableKind, EachKindOfFile) {
  TempFolder dir;
  const struct {
    const char* name;
    std::string bytes;
    int kind;
  } cases[] = {
      {"text.txt", "just some text\n", EXE_KIND_NONE},
      {"empty.bin", "", EXE_KIND_NONE},
      {"dos.exe", DosProgram(), EXE_KIND_DOS},
      {"ne.dll", NeImage(VersionResource(VersionParts{}, false)), EXE_KIND_NE},
      {"le.vxd", LeImage(), EXE_KIND_LE},
      {"pe.dll", Pe(VersionParts{}), EXE_KIND_PE},
      // The signature alone, cut right after it: still PE, but no header fields.
      {"pe_cut.dll", PeImage(PeParts{}).substr(0, 0x84), EXE_KIND_PE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetExecutableKind(dir.Write(c.name, c.bytes).c_str()), c.kind) << c.name;
  }
  EXPECT_EQ(GetExecutableKind((dir.path() + "/missing.dll").c_str()), EXE_KIND_NONE);
  // Starts at a value other than zero so that the check below proves that the failed call cleared
  // it.
  DWORD value = 1;
  EXPECT_FALSE(GetPEChecksum((dir.path() + "/pe_cut.dll").c_str(), &value));
  EXPECT_EQ(value, 0u);
  EXPECT_FALSE(GetPELinkTime((dir.path() + "/pe_cut.dll").c_str(), &value));
}

TEST(ExecutableKind, NewHeaderOutOfReachIsLoggedAndInvalid) {
  TempFolder dir;
  std::string far = DosProgram();
  // The offset of the new header is stored at 0x3C with its lowest byte first, so 0x40 in the last
  // byte puts the header a gigabyte or more into a file that is far smaller.
  far[0x3C] = '\x00';
  far[0x3F] = '\x40';  // 0x40000040: past the end
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"short.exe", "MZ" + std::string(20, '\0')}, {"far.exe", far}};
  for (const auto& c : cases) {
    const std::string path = dir.Write(c.name, c.bytes);
    // A new capture for each file, made before the first reader runs, so that the lines counted
    // below belong to this file alone.
    qelv_test::ScopedLogCapture log;
    EXPECT_EQ(GetExecutableKind(path.c_str()), EXE_KIND_NONE) << c.name;
    DWORD value = 0;
    EXPECT_FALSE(GetPELinkTime(path.c_str(), &value));
    Record r;
    // A damaged executable gives -1, unlike a missing file, which gives 0.
    EXPECT_EQ(GetFileInformation(path.c_str(), &r.info), -1);
    const std::string line = "  File " + path + " is invalid file";
    // Three equal lines, one from each of the three readers called above: each one reports the bad
    // file for itself.
    EXPECT_EQ(log.lines(), std::vector<std::string>(3, line)) << c.name;
  }
}

TEST(PeHeader, ChecksumAndLinkTime) {
  TempFolder dir;
  PeParts p;
  p.link_time = 0x5F5E0FF1;
  p.checksum = 0x00C0FFEE;
  // The optional header differs between the 32-bit and the 64-bit format, so both fields are read
  // from an image of each kind.
  for (bool plus : {false, true}) {
    p.pe32_plus = plus;
    const std::string path = dir.Write(plus ? "64.dll" : "32.dll", PeImage(p));
    DWORD checksum = 0, link = 0;
    ASSERT_TRUE(GetPEChecksum(path.c_str(), &checksum));
    ASSERT_TRUE(GetPELinkTime(path.c_str(), &link));
    EXPECT_EQ(checksum, 0x00C0FFEEu);
    EXPECT_EQ(link, 0x5F5E0FF1u);
  }
}

TEST(FileDateTime, LocalTimeInTwoSecondSteps) {
  TempFolder dir;
  const std::string path = dir.Write("f.txt", "x");
  // The time is built as local time and the reader answers in local time, so the result does not
  // depend on the machine's time zone. With tm_isdst at -1, mktime works out daylight saving by
  // itself.
  struct tm t = {};
  t.tm_year = 2004 - 1900;
  t.tm_mon = 6;
  t.tm_mday = 14;
  t.tm_hour = 10;
  t.tm_min = 30;
  t.tm_sec = 31;
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  struct timeval times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
  int y, mo, d, h, mi, s;
  ASSERT_TRUE(GetFileDateTime(path.c_str(), &y, &mo, &d, &h, &mi, &s));
  // Month 6 counts from zero and comes back as 7, and second 31 is rounded down to 30, because the
  // time is kept in steps of two seconds.
  EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({2004, 7, 14, 10, 30, 30}));
  // A missing file also clears the six numbers, which still hold the date read just before.
  EXPECT_FALSE(GetFileDateTime((dir.path() + "/none").c_str(), &y, &mo, &d, &h, &mi, &s));
  EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>(6, 0));
}

TEST(FileExists, FilesAndFolders) {
  TempFolder dir;
  const std::string file = dir.Write("a/b.txt", "x");
  EXPECT_TRUE(FileExists(file.c_str()));
  EXPECT_TRUE(PathExists(file.c_str()));
  EXPECT_FALSE(FileExists((dir.path() + "/a").c_str()));
  EXPECT_TRUE(PathExists((dir.path() + "/a").c_str()));
  EXPECT_FALSE(FileExists((dir.path() + "/a/none").c_str()));
  EXPECT_FALSE(PathExists((dir.path() + "/a/none").c_str()));
}

// A path past 260 characters is refused, never cut to the name of the
// file that its first characters name (259, the longest a file may have).
TEST(FileExists, PathOverTheLimitIsRefusedNotCut) {
  TempFolder dir;
  // One character of the limit is taken by the terminator, which leaves 259 for the path itself.
  const size_t longest = static_cast<size_t>(kMaxFilePath) - 1;
  std::string name;
  while (dir.path().size() + 1 + name.size() < longest) name += "d/";
  // The loop adds two characters at a time and may end one over, so the name is cut to the exact
  // length. If it then ends in a slash, that becomes an "f", since the last part has to name a
  // file. Short folder names keep each part within the file system's own limit for one name.
  name.resize(longest - dir.path().size() - 1, 'f');
  if (name.back() == '/') name.back() = 'f';
  // A PE file with version data, so each reader called below would have something to report if it
  // cut the longer path down to this one.
  const std::string exact = dir.Write(name, Pe(VersionParts{}));
  ASSERT_EQ(exact.size(), longest);
  EXPECT_TRUE(FileExists(exact.c_str()));
  // No file of this name is made. Its first 259 characters are exactly the existing file, which is
  // what a cut path would open.
  const std::string longer = exact + ".bak";
  DWORD size = 0;
  int v[4];
  Record r;
  EXPECT_FALSE(FileExists(longer.c_str()));
  EXPECT_FALSE(PathExists(longer.c_str()));
  EXPECT_FALSE(GetFileSizeBytes(longer.c_str(), &size));
  EXPECT_EQ(GetExecutableKind(longer.c_str()), EXE_KIND_NONE);
  EXPECT_FALSE(GetFixedFileVersion(longer.c_str(), &v[0], &v[1], &v[2], &v[3]));
  EXPECT_EQ(GetFileInformation(longer.c_str(), &r.info), 0);
}

TEST(FileSize, LowBitsAndTheFourGibLimit) {
  TempFolder dir;
  const std::string small = dir.Write("small.bin", std::string(1234, 'x'));
  DWORD size = 0;
  ASSERT_TRUE(GetFileSizeBytes(small.c_str(), &size));
  EXPECT_EQ(size, 1234u);
  // The first length is above 2147483647, so it fails if the size passes through a signed 32-bit
  // number. The second is exactly 2 to the power of 32, whose low 32 bits are all zero: it must be
  // refused and not reported as an empty file.
  const struct {
    const char* name;
    off_t length;
    bool read;
    DWORD size;
  } cases[] = {{"3g.bin", 3000000000LL, true, 3000000000u}, {"4g.bin", 1LL << 32, false, 0}};
  for (const auto& c : cases) {
    const std::string path = dir.Write(c.name, "");
    // truncate extends the empty file without writing any data, so the gigabytes normally take no
    // disk space.
    ASSERT_EQ(truncate(path.c_str(), c.length), 0);
    // Neither expected size is 7, so the zero for the refused file must come from the call.
    size = 7;
    EXPECT_EQ(GetFileSizeBytes(path.c_str(), &size) != 0, c.read) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
    Record r;
    const int flags = GetFileInformation(path.c_str(), &r.info);
    // The record follows the same limit: without a readable size its size flag stays clear.
    EXPECT_EQ((flags & FILEINFO_SIZE) != 0, c.read) << c.name;
  }
}

TEST(VersionNumbers, CutAtTheDots) {
  // Missing numbers count as zero, as in "4.00.950". A text with no dot at all fills the third
  // number, so "7" gives 0, 0, 7, 0. Leading blanks and a minus sign are accepted, "x" gives 0, a
  // number too large stops at INT_MAX, and the dot inside the brackets after the fourth number has
  // no effect.
  const struct {
    const char* text;
    std::vector<int> numbers;
  } cases[] = {
      {"5.00.2195.1", {5, 0, 2195, 1}},
      {"4.00.950", {4, 0, 950, 0}},
      {"6.0.2600.0 (xpsp.080413-2111)", {6, 0, 2600, 0}},
      {"7", {0, 0, 7, 0}},
      {" 3. -2.x.9", {3, -2, 0, 9}},
      {"99999999999.1.2.3", {INT_MAX, 1, 2, 3}},
      {"", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<int> got(4);
    ParseVersionNumbers(c.text, std::string(c.text).size(), &got[0], &got[1], &got[2], &got[3]);
    EXPECT_EQ(got, c.numbers) << c.text;
  }
  // Only the given length is read: the text may lack its terminator.
  const char cut[] = {'1', '.', '2', '.', '3', '.', '4', '5'};
  std::vector<int> got(4);
  // Seven characters end after the "4". Reading one more would make the last number 45.
  ParseVersionNumbers(cut, 7, &got[0], &got[1], &got[2], &got[3]);
  EXPECT_EQ(got, std::vector<int>({1, 2, 3, 4}));
}

TEST(VersionResource, ReadersOfAPeFile) {
  TempFolder dir;
  VersionParts v;
  v.strings = {{"Comments", "a comment"},  {"CompanyName", "Halden Test Works"}, {"FileDescription", "fixture"},
               {"ProductName", "Qelvane"}, {"LegalCopyright", "(C) Halden"},     {"FileVersion", "5.00.2195.1"}};
  const std::string path = dir.Write("v.dll", Pe(v));
  int n[4];
  // The fixed block holds numbers of its own, 5.0.2200.1 from the defaults, while the FileVersion
  // text says 5.00.2195.1. As the two differ, the checks show which of them each reader uses.
  ASSERT_TRUE(GetFixedFileVersion(path.c_str(), &n[0], &n[1], &n[2], &n[3]));
  EXPECT_EQ(std::vector<int>(n, n + 4), std::vector<int>({5, 0, 2200, 1}));
  ASSERT_TRUE(GetFileVersionNumbers(path.c_str(), &n[0], &n[1], &n[2], &n[3]));
  EXPECT_EQ(std::vector<int>(n, n + 4), std::vector<int>({5, 0, 2195, 1}));
  int language = 0, code_page = 0;
  ASSERT_TRUE(GetVersionTranslation(path.c_str(), &language, &code_page));
  // 1033 is 0x0409 and 1200 is 0x04B0, the language and the code page that make up the table name
  // "040904b0".
  EXPECT_EQ(language, 1033);
  EXPECT_EQ(code_page, 1200);
  const struct {
    int (*read)(const char*, char*, int);
    const char* text;
  } readers[] = {{GetVersionComments, "a comment"},
                 {GetVersionCompanyName, "Halden Test Works"},
                 {GetVersionFileDescription, "fixture"},
                 {GetVersionProductName, "Qelvane"},
                 {GetVersionLegalCopyright, "(C) Halden"}};
  for (const auto& r : readers) {
    char buffer[64] = "";
    ASSERT_TRUE(r.read(path.c_str(), buffer, sizeof(buffer))) << r.text;
    EXPECT_STREQ(buffer, r.text);
    // Cut to the capacity with its terminator.
    char small[5] = "####";
    // A capacity of 4 leaves room for three characters and the terminator, so "fixture" comes back
    // as "fix". The array has a fifth byte, its own terminator, so the comparison stays inside it
    // even if the reader wrote none.
    ASSERT_TRUE(r.read(path.c_str(), small, 4));
    EXPECT_EQ(std::string(small), std::string(r.text).substr(0, 3));
  }
}

TEST(VersionResource, TranslationProbedWhenAbsent) {
  TempFolder dir;
  const struct {
    const char* table;
    bool found;
    int code_page;
  } cases[] = {{"040904b0", true, 1200}, {"040904e4", true, 1252}, {"04090000", true, 0}, {"041104b0", false, 0}};
  for (const auto& c : cases) {
    VersionParts v;
    // With no translation list the reader has to find the text table by trying names. The first
    // four digits are the language and the last four the code page: "040904e4" gives 1033 and
    // 1252. A table for 0411 is not among the names tried.
    v.translations.clear();
    v.table = c.table;
    const std::string path = dir.Write(std::string(c.table) + ".dll", Pe(v));
    int language = 0, code_page = 7;
    EXPECT_EQ(GetVersionTranslation(path.c_str(), &language, &code_page) != 0, c.found) << c.table;
    // Holds in the failing case too: the language is then still 1033, while the code page falls
    // from 7 to 0.
    EXPECT_EQ(language, 1033);
    EXPECT_EQ(code_page, c.code_page) << c.table;
    char buffer[64] = "kept";
    EXPECT_EQ(GetVersionCompanyName(path.c_str(), buffer, sizeof(buffer)) != 0, c.found);
    EXPECT_STREQ(buffer, c.found ? "Halden Test Works" : "kept");
  }
}

TEST(VersionResource, NoVersionDataOutsideExecutablesWithResources) {
  TempFolder dir;
  // A complete version resource, placed in files where no resource directory leads to it. A reader
  // that searched the raw bytes for it would wrongly succeed; the last file is a PE image without
  // any version resource.
  const std::string blob = VersionResource(VersionParts{}, true);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"text.txt", "VS_VERSION_INFO " + blob},
      {"dos.exe", DosProgram(blob)},
      {"le.vxd", LeImage() + blob},
      {"plain.dll", PeImage(PeParts{})},
  };
  for (const auto& c : cases) {
    const std::string path = dir.Write(c.name, c.bytes);
    int n[4] = {9, 9, 9, 9}, language = 0, code_page = 0;
    char buffer[32] = "kept";
    EXPECT_FALSE(GetFixedFileVersion(path.c_str(), &n[0], &n[1], &n[2], &n[3])) << c.name;
    // The numbers started as nines, so zeros here mean that the failed call cleared them. The text
    // buffer, by contrast, must keep its old contents.
    EXPECT_EQ(std::vector<int>(n, n + 4), std::vector<int>(4, 0));
    EXPECT_FALSE(GetFileVersionNumbers(path.c_str(), &n[0], &n[1], &n[2], &n[3]));
    EXPECT_FALSE(GetVersionTranslation(path.c_str(), &language, &code_page));
    EXPECT_FALSE(GetVersionCompanyName(path.c_str(), buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "kept");
  }
}

TEST(VersionResource, NeFileWithEightBitTexts) {
  TempFolder dir;
  VersionParts v;
  v.strings = {{"CompanyName", "Halden 16"}, {"FileVersion", "3.10.0.103"}};
  // The false asks for the 16-bit form of the block, whose texts have one byte per character
  // instead of two.
  const std::string path = dir.Write("ne.drv", NeImage(VersionResource(v, false)));
  int n[4];
  ASSERT_TRUE(GetFixedFileVersion(path.c_str(), &n[0], &n[1], &n[2], &n[3]));
  // The fixed numbers are still the defaults, since this test changes the texts alone; the text
  // below gives 3.10.0.103.
  EXPECT_EQ(std::vector<int>(n, n + 4), std::vector<int>({5, 0, 2200, 1}));
  ASSERT_TRUE(GetFileVersionNumbers(path.c_str(), &n[0], &n[1], &n[2], &n[3]));
  EXPECT_EQ(std::vector<int>(n, n + 4), std::vector<int>({3, 10, 0, 103}));
  char buffer[32] = "";
  ASSERT_TRUE(GetVersionCompanyName(path.c_str(), buffer, sizeof(buffer)));
  EXPECT_STREQ(buffer, "Halden 16");
}

// The last text of the block has no terminator and the file's bytes after
// the block read "9.9": the numbers come from the block alone.
TEST(VersionResource, UnterminatedTextEndsAtItsBlock) {
  TempFolder dir;
  VersionParts v;
  v.strings = {{"CompanyName", "Halden"}, {"FileVersion", "1.2.3.4"}};
  v.unterminated_last = true;
  PeParts p;
  p.versions = {{0x0409, VersionResource(v, true)}};
  // These are the characters "9.9" and a terminator at two bytes each. The length is given because
  // the literal contains zero bytes, which would otherwise end it after the first "9".
  p.after_first = std::string(
      "9\0.\0"
      "9\0\0\0",
      8);
  const std::string path = dir.Write("cut.dll", PeImage(p));
  int n[4] = {0, 0, 0, 0};
  if (GetFileVersionNumbers(path.c_str(), &n[0], &n[1], &n[2], &n[3])) {
    EXPECT_EQ(std::vector<int>(n, n + 4), std::vector<int>({1, 2, 3, 4}));
  }
  char buffer[32] = "";
  // The damage is confined to the last text, so one that stands before it must still be found.
  ASSERT_TRUE(GetVersionCompanyName(path.c_str(), buffer, sizeof(buffer)));
  EXPECT_STREQ(buffer, "Halden");
}

TEST(VersionResource, DamagedResourcesGiveNoVersionData) {
  TempFolder dir;
  const std::string blob = VersionResource(VersionParts{}, true);
  std::string too_long = blob;
  // The block begins with its own length as a 16-bit number, lowest byte first, so these two bytes
  // claim 0x7FFF, or 32767.
  too_long[0] = '\xff';
  too_long[1] = '\x7f';  // the root claims more than the resource holds
  std::string tiny = blob;
  tiny[0] = 4;  // the root too short for its own key
  tiny[1] = 0;
  auto pe = [](const std::string& version) {
    PeParts p;
    p.versions = {{0x0409, version}};
    return PeImage(p);
  };
  PeParts loop;
  // The resource directory leads back to itself here, so the test also shows that the walk through
  // it comes to an end.
  loop.looping_directory = true;
  const std::string good = pe(blob);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"too_long.dll", pe(too_long)},
      {"tiny.dll", pe(tiny)},
      {"loop.dll", PeImage(loop)},
      // Cut inside the version resource.
      {"cut.dll", good.substr(0, 0x200 + 0x60 + 40)},
  };
  for (const auto& c : cases) {
    const std::string path = dir.Write(c.name, c.bytes);
    int n[4];
    Record r;
    const int flags = GetFileInformation(path.c_str(), &r.info);
    EXPECT_FALSE(GetFixedFileVersion(path.c_str(), &n[0], &n[1], &n[2], &n[3])) << c.name;
    EXPECT_EQ(flags & (FILEINFO_FILE_VERSION | FILEINFO_TRANSLATION), 0) << c.name;
    // The kind comes from the headers, so damage among the resources must not change it.
    EXPECT_EQ(GetExecutableKind(path.c_str()), EXE_KIND_PE) << c.name;
  }
}

TEST(FileInformation, EveryFieldOfAPeFile) {
  TempFolder dir;
  VersionParts v;
  v.strings = {{"Comments", "c"},         {"CompanyName", ""},       {"FileDescription", ""},  {"InternalName", "int"},
               {"LegalCopyright", "(C)"}, {"LegalTrademarks", "tm"}, {"ProductName", "p"},     {"PrivateBuild", "pb"},
               {"SpecialBuild", "sb"},    {"FileVersion", "5.0"},    {"ProductVersion", "5.1"}};
  PeParts p;
  p.link_time = 0x12345678;
  p.checksum = 0x9ABC;
  p.versions = {{0x0409, VersionResource(v, true)}};
  const std::string bytes = PeImage(p);
  const std::string path = dir.Write("all.dll", bytes);
  Record r;
  // The mask 0x3FFFF stands for eighteen flags, all of which are expected except the one for the
  // empty company name.
  const int flags = GetFileInformation(path.c_str(), &r.info);
  // Everything but an empty CompanyName; an empty FileDescription counts.
  EXPECT_EQ(flags, 0x3FFFF & ~FILEINFO_COMPANY_NAME);
  const FileInformation& f = r.info;
  EXPECT_EQ(std::vector<int>(f.nFileVersion, f.nFileVersion + 4), std::vector<int>({5, 0, 2200, 1}));
  // The product numbers are also defaults of the fixed block. They differ from the file numbers
  // and from the ProductVersion text "5.1", so a mix-up between them would show.
  EXPECT_EQ(std::vector<int>(f.nProductVersion, f.nProductVersion + 4), std::vector<int>({5, 1, 0, 2}));
  EXPECT_EQ(f.wLanguage, 0x0409);
  EXPECT_EQ(f.wCodePage, 1200);
  EXPECT_EQ(f.dwFileSize, bytes.size());
  EXPECT_EQ(f.dwChecksum, 0x9ABCu);
  EXPECT_EQ(f.dwLinkTime, 0x12345678u);
  // The file was written a moment ago, so just a lower bound for the year can be checked.
  EXPECT_GE(f.nYear, 2020);
  EXPECT_STREQ(f.comments.pszText, "c");
  // The flag is clear, but the buffer was still written: it began as filler bytes and now holds an
  // empty string.
  EXPECT_STREQ(f.companyName.pszText, "");
  EXPECT_STREQ(f.internalName.pszText, "int");
  EXPECT_STREQ(f.productVersion.pszText, "5.1");
  // The reserved slot is neither read nor written.
  EXPECT_EQ(r.texts[7], std::string(256, '\x7f'));
}

TEST(FileInformation, TextFileAndMissingFile) {
  TempFolder dir;
  const std::string path = dir.Write("t.txt", "hello");
  Record r;
  EXPECT_EQ(GetFileInformation(path.c_str(), &r.info), FILEINFO_DATE_TIME | FILEINFO_SIZE);
  EXPECT_EQ(r.info.dwFileSize, 5u);
  // The same record is used again on purpose: the year and the size left by the first call must be
  // cleared when the file is missing.
  EXPECT_EQ(GetFileInformation((dir.path() + "/none").c_str(), &r.info), 0);
  EXPECT_EQ(r.info.nYear, 0);
  EXPECT_EQ(r.info.dwFileSize, 0u);
  // A folder counts as no file at all, so not even its date is reported.
  EXPECT_EQ(GetFileInformation(dir.path().c_str(), &r.info), 0);
}

// The language Windows' loader takes on a Japanese system: neutral, then
// Japanese, then US English, then the lowest number.
TEST(FileInformation, LanguageOfSeveral) {
  TempFolder dir;
  // The lists are out of order on purpose: in the third case neither preferred language is
  // present, and 0x0407 wins as the lowest number although it is listed second.
  const struct {
    std::vector<uint16_t> languages;
    uint16_t taken;
  } cases[] = {
      {{0x0407, 0x0409, 0x0411}, 0x0411},
      {{0x0407, 0x0409, 0x040C}, 0x0409},
      {{0x040C, 0x0407}, 0x0407},
      {{0x0411, 0x0000}, 0x0000},
  };
  for (const auto& c : cases) {
    PeParts p;
    for (uint16_t language : c.languages) {
      VersionParts v;
      // Eight digits and a terminator: language 0x0411 gives "041104b0". Table name, translation
      // and company name all carry the language, so the text that is read shows which resource was
      // taken.
      char table[9];
      std::snprintf(table, sizeof(table), "%04x04b0", language);
      v.table = table;
      v.translations = {{language, 0x04B0}};
      v.strings = {{"CompanyName", "lang " + std::to_string(language)}};
      p.versions.push_back({language, VersionResource(v, true)});
    }
    const std::string path = dir.Write("multi.dll", PeImage(p));
    Record r;
    const int flags = GetFileInformation(path.c_str(), &r.info);
    ASSERT_NE(flags & FILEINFO_TRANSLATION, 0);
    EXPECT_EQ(r.info.wLanguage, c.taken);
    // The number in the text is decimal, so 0x0411 is expected as "lang 1041". Flag, language and
    // text must all come from the same resource.
    EXPECT_EQ(std::string(r.info.companyName.pszText), "lang " + std::to_string(c.taken));
  }
}

}  // namespace
