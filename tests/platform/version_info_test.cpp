// GetFileVersionInfoSizeA, GetFileVersionInfoA and VerQueryValueA over
// made files and, where installed, Wine's DLLs.
#include "platform/version_info.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "pe_fixture.h"
#include "platform/codepage.h"
#include "platform/pe_resources.h"
#include "platform/win_kernel.h"
#include "platform/win_version.h"
#include "temp_folder.h"

namespace qelv {
namespace {

using fixture::Put16;

// The block of a file, or empty with the error.
std::vector<char> Block(const std::string& name, DWORD* error = nullptr) {
  // Starts at 7 to prove that the call sets it to 0, which it must do for files that fail as well.
  DWORD handle = 7;
  SetLastError(0);
  DWORD size = GetFileVersionInfoSizeA(name.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  if (error != nullptr) *error = GetLastError();
  // Size 0 is the failure answer, so an empty block always means that no version information was
  // found, and error says why.
  if (size == 0) return {};
  std::vector<char> block(size);
  EXPECT_TRUE(GetFileVersionInfoA(name.c_str(), 0, size, block.data())) << name;
  return block;
}

// Copies the answer out by its length, so NULs and binary values survive. A failed query must
// reset both outputs, hence the 99 to start with, and leaves value as it was.
bool Query(const std::vector<char>& block, const char* sub_block, std::string* value) {
  void* p = nullptr;
  UINT len = 99;
  if (!VerQueryValueA(block.data(), sub_block, &p, &len)) {
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(len, 0u);
    return false;
  }
  value->assign(static_cast<const char*>(p), len);
  return true;
}

// The order counts: NeTextsAsTheyAre replaces entries 1 and 2 by index. The last text spells the
// same version that CheckTexts expects in the fixed part.
fixture::Version Texts() {
  fixture::Version v;
  v.strings = {{"CompanyName", "Halden"},
               {"FileDescription", "日本語の説明"},
               {"LegalCopyright", "© Ελληνικά عربي"},
               {"Comments", ""},
               {"FileVersion", "5.00.2195.1"}};
  return v;
}

// The queries and what both forms answer, texts in UTF-8 (null: not found).
struct Expected {
  const char* query;
  const char* utf8;
};
// Keys match without regard to case, and doubled backslashes count as one. A key must match whole,
// so CompanyNam finds nothing, and a path cannot go on below a string. An empty text is found,
// unlike a missing one.
const Expected kTextQueries[] = {
    {"\\StringFileInfo\\040904b0\\CompanyName", "Halden"},
    {"\\stringfileinfo\\040904B0\\COMPANYNAME", "Halden"},
    {"\\\\StringFileInfo\\\\040904b0\\CompanyName", "Halden"},
    {"\\StringFileInfo\\040904b0\\FileDescription", "日本語の説明"},
    {"\\StringFileInfo\\040904b0\\Comments", ""},
    {"\\StringFileInfo\\040904b0\\FileVersion", "5.00.2195.1"},
    {"\\StringFileInfo\\040904b0\\ProductName", nullptr},
    {"\\StringFileInfo\\04090000\\CompanyName", nullptr},
    {"\\StringFileInfo\\040904b0\\CompanyNam", nullptr},
    {"\\StringFileInfo\\040904b0\\CompanyName\\More", nullptr},
    {"\\StringFileInfo", nullptr},  // a node without a value
};

// The asserts leave only this function, so a caller carries on after a failure. The form names the
// kind of file in the messages.
void CheckTexts(const std::vector<char>& block, const char* form) {
  for (const Expected& e : kTextQueries) {
    std::string got;
    bool found = Query(block, e.query, &got);
    ASSERT_EQ(found, e.utf8 != nullptr) << form << " " << e.query;
    if (!found) continue;
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), '\0') << "the length counts the NUL";
    // Takes off the NUL just checked, as the expected text is converted without one.
    got.pop_back();
    EXPECT_EQ(got, Utf8ToCp932(e.utf8)) << form << " " << e.query;
  }
  std::string fixed;
  ASSERT_TRUE(Query(block, "\\", &fixed)) << form;
  ASSERT_EQ(fixed.size(), sizeof(VS_FIXEDFILEINFO));
  VS_FIXEDFILEINFO info;
  // Copied out because the bytes of a string need not be aligned for the structure.
  std::memcpy(&info, fixed.data(), sizeof info);
  EXPECT_EQ(info.dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(info.dwFileVersionMS, 0x00050000u);
  // The version 5.0.2195.1 in four 16-bit parts: 5 and 0 in the upper half, then 2195, which is
  // 0x0893, and 1.
  EXPECT_EQ(info.dwFileVersionLS, 0x08930001u);
  std::string translation;
  ASSERT_TRUE(Query(block, "\\VarFileInfo\\Translation", &translation)) << form;
  // Two little-endian words, language 0x0409 and code page 0x04B0. Written as hex digits they make
  // the table name 040904b0 of the queries.
  EXPECT_EQ(translation, std::string("\x09\x04\xB0\x04", 4));
}

TEST(VersionInfo, PeTextsInCp932) {
  fixture::TempFolder dir;
  std::string path = dir.Write("texts.dll", fixture::PeImage({{0x0409, fixture::VersionInfo(Texts(), true)}}).bytes);
  std::vector<char> block = Block(fixture::OnDriveZ(path));
  ASSERT_FALSE(block.empty());
  CheckTexts(block, "PE");
  // What CP932 lacks is '?', one for each character.
  std::string copyright;
  ASSERT_TRUE(Query(block, "\\StringFileInfo\\040904b0\\LegalCopyright", &copyright));
  EXPECT_EQ(copyright, Utf8ToCp932("? Ελληνικ") + "? ????" + std::string(1, '\0'));
}

TEST(VersionInfo, NeTextsAsTheyAre) {
  fixture::Version v = Texts();
  // Entry 1 is FileDescription and entry 2 LegalCopyright.
  v.strings[1].second = "\x93\xfa\x96\x7b";  // already CP932: 日本
  v.strings[2].second = "Caf\xE9";           // Windows-1252: kept as bytes
  fixture::TempFolder dir;
  std::string path = dir.Write("texts.drv", fixture::NeImage(fixture::VersionInfo(v, false)));
  std::vector<char> block = Block(path);
  ASSERT_FALSE(block.empty());
  std::string got;
  ASSERT_TRUE(Query(block, "\\StringFileInfo\\040904B0\\filedescription", &got));
  // Length 5 takes the literal's own NUL along with its four bytes.
  EXPECT_EQ(got, std::string("\x93\xfa\x96\x7b", 5));
  ASSERT_TRUE(Query(block, "\\StringFileInfo\\040904b0\\LegalCopyright", &got));
  // In CP932 the byte E9 opens a two-byte character, so a conversion could swallow the NUL behind
  // it. Coming back unchanged shows that none took place.
  EXPECT_EQ(got, std::string("Caf\xE9", 5));
  ASSERT_TRUE(Query(block, "\\StringFileInfo\\040904b0\\Comments", &got));
  EXPECT_EQ(got, std::string(1, '\0'));
  ASSERT_TRUE(Query(block, "\\", &got));
  ASSERT_TRUE(Query(block, "\\VarFileInfo\\Translation", &got));
  EXPECT_EQ(got, std::string("\x09\x04\xB0\x04", 4));
}

TEST(VersionInfo, BlockTooSmallOrMissing) {
  fixture::TempFolder dir;
  std::string path = dir.Write("a.dll", fixture::PeImage({{0x0409, fixture::VersionInfo(Texts(), true)}}).bytes);
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size, 'x');
  // One byte less than asked for is already too little; the block is refused as a whole rather
  // than cut short.
  EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, size - 1, block.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(block[0], 'x') << "nothing written";
  EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, size, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // A block that GetFileVersionInfoA did not fill is not read as one.
  std::string raw = fixture::VersionInfo(Texts(), true) + std::string(64, '\0');
  void* p = nullptr;
  UINT len = 0;
  // The tree in raw is sound and would parse, yet the query must refuse it, because it is the bare
  // resource and not a block made by GetFileVersionInfoA.
  EXPECT_FALSE(VerQueryValueA(raw.data(), "\\", &p, &len));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_FALSE(VerQueryValueA(nullptr, "\\", &p, &len));
  EXPECT_FALSE(VerQueryValueA(block.data(), nullptr, &p, &len));
}

// The offset of the first node whose UTF-16 key is key, less its header.
size_t NodeOf(const std::string& blob, const std::string& key) {
  // The NUL belongs to the search, so a longer key that starts with the same letters is not taken.
  // The key must occur in the blob.
  size_t at = blob.find(fixture::Utf16(key) + std::string(2, '\0'));
  EXPECT_NE(at, std::string::npos) << key;
  // Three 16-bit words stand before the key: length, value length and type. The result is
  // therefore the place of the node's length, which the damage cases overwrite.
  return at - 6;
}

TEST(VersionInfo, DamagedTreesAreNoVersionInformation) {
  const std::string sound = fixture::VersionInfo(Texts(), true);
  struct Case {
    const char* what;
    // Edits the blob in place and changes only one field or letter, so that each error has a
    // single cause. The root node lies at offset 0, with its length there and its key at offset 6.
    std::function<void(std::string*)> damage;
  } cases[] = {
      {"root key", [](std::string* b) { (*b)[6] = 'W'; }},
      {"root longer than the resource", [](std::string* b) { Put16(b, 0, static_cast<uint32_t>(b->size() + 4)); }},
      {"root shorter than its header", [](std::string* b) { Put16(b, 0, 5); }},
      {"child longer than its parent",
       [](std::string* b) { Put16(b, NodeOf(*b, "StringFileInfo"), static_cast<uint32_t>(b->size())); }},
      {"string shorter than its key", [](std::string* b) { Put16(b, NodeOf(*b, "CompanyName"), 12); }},
      {"key without its NUL",
       [](std::string* b) {
         size_t n = NodeOf(*b, "Translation");
         // Translation has 11 letters, so header and key take 6 + 22 = 28 bytes, and 30 would be
         // needed with the NUL.
         Put16(b, n, 6 + 2 * 11);  // the node ends before the key's NUL
       }},
  };
  fixture::TempFolder dir;
  for (const Case& c : cases) {
    // A new copy for each case, or the damage would add up.
    std::string blob = sound;
    c.damage(&blob);
    std::string path = dir.Write("damaged.dll", fixture::PeImage({{0x0409, blob}}).bytes);
    DWORD error = 0;
    EXPECT_TRUE(Block(path, &error).empty()) << c.what;
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_DATA)) << c.what;
  }
}

// A text that is not terminated inside its block ends with the block,
// whether its value length says more or not.
TEST(VersionInfo, UnterminatedTextEndsWithItsNode) {
  for (uint32_t value_length : {5u, 0x7FFFu}) {
    // The text has five characters and no NUL. The first length is exact, the second reaches far
    // beyond the node and must be cut to it.
    std::string string = fixture::Node(true, "FileVersion", fixture::Utf16("5.0.1"), value_length, 1, {});
    std::string table = fixture::Node(true, "040904b0", "", 0, 1, {string});
    std::string blob =
        fixture::Node(true, "VS_VERSION_INFO", "", 0, 0, {fixture::Node(true, "StringFileInfo", "", 0, 1, {table})});
    fixture::TempFolder dir;
    std::string path = dir.Write("cut.dll", fixture::PeImage({{0x0409, blob}}).bytes);
    std::vector<char> block = Block(path);
    ASSERT_FALSE(block.empty());
    std::string got;
    ASSERT_TRUE(Query(block, "\\StringFileInfo\\040904b0\\FileVersion", &got));
    // Six bytes with the literal's NUL: the answer is terminated although the resource is not.
    EXPECT_EQ(got, std::string("5.0.1", 6));
    EXPECT_FALSE(Query(block, "\\", &got)) << "no fixed part";
    EXPECT_FALSE(Query(block, "\\VarFileInfo\\Translation", &got));
  }
}

TEST(VersionInfo, FilesWithoutVersionInformation) {
  fixture::TempFolder dir;
  std::string fifo = dir.path() + "/fifo";
  // Opening a FIFO for reading normally waits for a writer, so a lookup that did not guard against
  // that would hang here instead of failing.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string sparse = dir.Write("sparse.bin", "");
  // Just over 4 GiB, made as a hole without writing the data. Cut to 32 bits the size would read
  // as 512.
  ASSERT_EQ(truncate(sparse.c_str(), 0x100000000LL + 512), 0);
  fixture::Pe looping = fixture::PeImage({{0x0409, fixture::VersionInfo(Texts(), true)}});
  // The second half of a directory entry is an offset whose top bit marks a subdirectory. With
  // offset 0 it leads back to the root directory, so a reader that follows it without a limit
  // never ends.
  fixture::Put32(&looping.bytes, looping.languages_entry + 4, 0x80000000u);
  fixture::Pe empty = fixture::PeImage({});
  // The error tells the reason apart: no file in an existing folder, no folder, no such drive, or
  // a name beyond the Windows path limit. A file that is no image differs from an image with a
  // broken resource tree and from one without a version resource.
  struct Case {
    std::string path;
    DWORD error;
  } cases[] = {
      {dir.path(), ERROR_ACCESS_DENIED},
      {fifo, ERROR_BAD_EXE_FORMAT},
      {sparse, ERROR_BAD_EXE_FORMAT},
      {dir.Write("text.txt", "MZ is not enough\n"), ERROR_BAD_EXE_FORMAT},
      {dir.Write("looping.dll", looping.bytes), ERROR_BAD_FORMAT},
      {dir.Write("empty.dll", empty.bytes), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {dir.path() + "/missing.dll", ERROR_FILE_NOT_FOUND},
      {dir.path() + "/missing/a.dll", ERROR_PATH_NOT_FOUND},
      {"Q:\\a.dll", ERROR_PATH_NOT_FOUND},
      {"Z:" + std::string(300, 'a'), ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Case& c : cases) {
    DWORD error = 0;
    EXPECT_TRUE(Block(c.path, &error).empty()) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
}

// A 4 GiB file that is a PE image at its start is read like any other.
TEST(VersionInfo, LargeSparseImage) {
  fixture::TempFolder dir;
  std::string path = dir.Write("big.dll", fixture::PeImage({{0x0409, fixture::VersionInfo(Texts(), true)}}).bytes);
  // Only lengthens the file; the image at its start stays as written. The low 32 bits of the new
  // size are just 4096.
  ASSERT_EQ(truncate(path.c_str(), 0x100000000LL + 4096), 0);
  std::vector<char> block = Block(path);
  ASSERT_FALSE(block.empty());
  std::string got;
  EXPECT_TRUE(Query(block, "\\StringFileInfo\\040904b0\\CompanyName", &got));
}

// Every version resource Wine installs reads, with its fixed part, a
// translation and that translation's FileVersion; kernel32.dll holds it
// in many languages and US English is taken.
TEST(VersionInfo, WineDlls) {
  std::vector<std::string> files;
  for (const char* root : {"/usr/lib/x86_64-linux-gnu/wine", "/usr/lib/i386-linux-gnu/wine"}) {
    std::error_code ec;
    // The calls that take ec do not throw. A folder that is missing or cannot be read ends the
    // walk of that root, and the files found so far are kept.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file()) files.push_back(it->path().string());
    }
  }
  if (files.empty()) GTEST_SKIP() << "Wine's DLLs are not installed (Debian packages libwine, libwine:i386)";
  size_t with_version = 0;
  for (const std::string& f : files) {
    int fd = open(f.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << f;
    struct stat st;
    fstat(fd, &st);
    // Reads through the descriptor, which therefore stays open until the search has returned.
    pe::FileSource source(fd, static_cast<uint64_t>(st.st_size));
    pe::VersionResources found;
    DWORD e = pe::FindVersionResources(source, &found);
    close(fd);
    std::vector<char> block = Block(f);
    // The direct search and the Windows calls must agree on each file: a block comes back exactly
    // where a version resource was found.
    ASSERT_EQ(block.empty(), e != ERROR_SUCCESS) << f;
    if (block.empty()) continue;
    ++with_version;
    std::string fixed, translation, text;
    ASSERT_TRUE(Query(block, "\\", &fixed)) << f;
    ASSERT_TRUE(Query(block, "\\VarFileInfo\\Translation", &translation)) << f;
    ASSERT_GE(translation.size(), 4u) << f;
    char key[64];
    // The words are little-endian, so each pair of bytes is swapped: 09 04 B0 04 becomes 040904b0.
    // The mask keeps a byte such as B0 from being sign-extended and printed as ffffffb0.
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%02x%02x%02x%02x\\FileVersion", translation[1] & 0xFF,
                  translation[0] & 0xFF, translation[3] & 0xFF, translation[2] & 0xFF);
    EXPECT_TRUE(Query(block, key, &text)) << f << " " << key;
    if (std::filesystem::path(f).filename() == "kernel32.dll") {
      EXPECT_GT(found.entries.size(), 30u);
      // Japanese of no region, as Windows itself takes it on a Japanese
      // system, ahead of US English.
      EXPECT_EQ(found.entries[pe::PreferredEntry(found.entries)].language, 0x0011);
    }
  }
  // Keeps the test from passing when nearly all files are skipped as having no version
  // information.
  EXPECT_GT(with_version, 100u);
  std::printf("%zu files, %zu with a version resource\n", files.size(), with_version);
}

}  // namespace
}  // namespace qelv
