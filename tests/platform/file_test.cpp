// The file calls over mapped paths: dispositions, share flags and the
// Win32 errors, attributes, times, positions past 4 GiB, FIFOs that must
// not wait, and how Windows names reach Linux files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/codepage.h"
#include "platform/win_file.h"
#include "platform/win_kernel.h"
#include "support/scoped_env.h"
#include "temp_folder.h"

namespace qelv {
namespace {

// Reads the bytes as they are, without newline translation. A file that cannot be opened also
// gives "", so an expected "" does not by itself prove that the file exists.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using qelv_test::ScopedEnv;

// Opens, answers the error (0 on success) and closes.
DWORD Open(const std::string& name, DWORD access, DWORD disposition, DWORD share = FILE_SHARE_READ) {
  // The marker is non-zero so that a successful CreateFileA has to clear the last error itself; a
  // case expecting 0 would see 12345 if the call left it alone.
  SetLastError(12345);
  HANDLE h = CreateFileA(name.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Taken straight after the call, before CloseHandle or a failing expectation can change the last
  // error.
  DWORD error = GetLastError();
  if (h == INVALID_HANDLE_VALUE) {
    EXPECT_NE(error, 0u) << name;
    return error;
  }
  EXPECT_TRUE(CloseHandle(h));
  return error;
}

// A name of length characters in dir.
std::string Named(const fixture::TempFolder& dir, size_t length) {
  // The slash counts towards length: with a folder path of 20 characters, length 259 appends 238
  // letters. The path and its slash must not be longer than length, or the unsigned subtraction
  // wraps round.
  std::string name = dir.path() + "/";
  return name + std::string(length - name.size(), 'a');
}

// The rows run in order and share two files. The file existing holds "kept" until the
// CREATE_ALWAYS row empties it, and fresh is made by the OPEN_ALWAYS row, which is why CREATE_NEW
// on it then fails. The dir.Write calls inside the table all run before the first open.
TEST(Files, DispositionsAndTheirErrors) {
  fixture::TempFolder dir;
  std::string existing = dir.Write("existing.txt", "kept");
  std::string fresh = dir.path() + "/fresh.txt";
  const DWORD rw = GENERIC_READ | GENERIC_WRITE;
  struct Case {
    std::string name;
    DWORD access, disposition, share, error;
    const char* contents;  // afterwards, when the file is to exist
  } cases[] = {
      {existing, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ, 0, "kept"},
      {existing, rw, OPEN_ALWAYS, FILE_SHARE_READ | FILE_SHARE_WRITE, ERROR_ALREADY_EXISTS, "kept"},
      {existing, GENERIC_WRITE, CREATE_NEW, 0, ERROR_FILE_EXISTS, "kept"},
      {existing, GENERIC_WRITE, CREATE_ALWAYS, FILE_SHARE_DELETE, ERROR_ALREADY_EXISTS, ""},
      {fresh, GENERIC_WRITE, OPEN_ALWAYS, 0, 0, ""},
      {fresh, GENERIC_WRITE, CREATE_NEW, 0, ERROR_FILE_EXISTS, ""},
      {dir.Write("t.txt", "abc"), GENERIC_WRITE, TRUNCATE_EXISTING, 0, 0, ""},
      {dir.Write("r.txt", "abc"), GENERIC_READ, TRUNCATE_EXISTING, 0, ERROR_INVALID_PARAMETER, "abc"},
      {existing, GENERIC_READ, 0, 0, ERROR_INVALID_PARAMETER, nullptr},
      {existing, GENERIC_READ, 6, 0, ERROR_INVALID_PARAMETER, nullptr},
      {existing, GENERIC_READ, OPEN_EXISTING, 0x8, ERROR_INVALID_PARAMETER, nullptr},
      {dir.path() + "/missing.txt", GENERIC_READ, OPEN_EXISTING, 0, ERROR_FILE_NOT_FOUND, nullptr},
      {dir.path() + "/missing.txt", GENERIC_WRITE, TRUNCATE_EXISTING, 0, ERROR_FILE_NOT_FOUND, nullptr},
      {dir.path() + "/no/missing.txt", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND, nullptr},
      {dir.path() + "/no/new.txt", GENERIC_WRITE, CREATE_ALWAYS, 0, ERROR_PATH_NOT_FOUND, nullptr},
      {existing + "/x", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND, nullptr},
      {dir.path(), GENERIC_READ, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED, nullptr},
      {dir.path(), GENERIC_WRITE, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED, nullptr},
      {fixture::OnDriveZ(existing) + "\\", GENERIC_READ, OPEN_EXISTING, 0, ERROR_INVALID_NAME, nullptr},
      {existing + "/", GENERIC_READ, OPEN_EXISTING, 0, ERROR_INVALID_NAME, nullptr},
      {"", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND, nullptr},
      {"Q:\\a.txt", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND, nullptr},
      {"\\\\server\\share\\a.txt", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND, nullptr},
      // MAX_PATH counts the NUL: 259 characters are the most a name has.
      {Named(dir, 259), GENERIC_READ, OPEN_EXISTING, 0, ERROR_FILE_NOT_FOUND, nullptr},
      {Named(dir, 260), GENERIC_READ, OPEN_EXISTING, 0, ERROR_FILENAME_EXCED_RANGE, nullptr},
  };
  for (const Case& c : cases) {
    // ERROR_ALREADY_EXISTS here comes with a valid handle: OPEN_ALWAYS and CREATE_ALWAYS succeed
    // on an existing file and report through the last error that it was there. Open returns that
    // code just as it returns a failure.
    EXPECT_EQ(Open(c.name, c.access, c.disposition, c.share), c.error) << c.name << " " << c.disposition;
    // Null skips the check, for rows whose name is no readable file or whose file another row
    // already covers.
    if (c.contents != nullptr) {
      EXPECT_EQ(Contents(c.name), c.contents) << c.name;
    }
  }
  // A null name needs a call of its own, because Open takes a std::string, whose c_str() is never
  // null.
  SetLastError(0);
  EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A FIFO is opened without waiting for a writer, and a read takes what is
// there without waiting for more.
TEST(Files, FifoNeverWaits) {
  fixture::TempFolder dir;
  std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A plain POSIX open of a FIFO for reading blocks until a writer comes. There is none yet, so a
  // blocking open would hang the test here.
  HANDLE h = CreateFileA(fifo.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buf[16];
  // Preset to a value the call cannot leave by chance: the count has to be written as 0 even
  // though nothing was read.
  DWORD got = 99;
  // With no writer the FIFO is at its end, which counts as a successful read of 0 bytes and not as
  // an error.
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(got, 0u);
  // Opening for writing with O_NONBLOCK fails at once when the FIFO has no reader, so h must still
  // be open at this point.
  int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "abc", 3), 3);
  // Sixteen bytes are asked for and three are there. The writer is still open, so there is no end
  // of file to finish a read that insists on filling the buffer.
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr)) << "a writer that stays, with no more to say";
  EXPECT_EQ(std::string(buf, got), "abc");
  DWORD high = 9;
  EXPECT_EQ(GetFileSize(h, &high), 0u);
  // A FIFO has no position, so even the usual query, a move by 0 from the current place, is
  // refused.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  close(writer);
  EXPECT_TRUE(CloseHandle(h));
}

TEST(Files, PositionsPast4GiB) {
  fixture::TempFolder dir;
  std::string path = dir.Write("sparse.bin", "head");
  // Grows the four-byte file to 0x100000200 bytes without writing data; the added range reads as
  // zeros and need take no disk space where the file system keeps holes.
  ASSERT_EQ(truncate(path.c_str(), 0x100000000LL + 0x200), 0);
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD high = 0;
  // The size comes back in two halves: 0x100000200 is 1 in the high part and 0x200 in the low
  // part, which is returned.
  EXPECT_EQ(GetFileSize(h, &high), 0x200u);
  EXPECT_EQ(high, 1u);
  // The starting point for the failing moves below; each of them must leave the pointer at 2.
  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
  // Without the high part the answer must fit in 32 bits; the pointer stays.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // 2 - 3 is -1, in front of the first byte, which has an error code of its own.
  EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  // The move methods run from FILE_BEGIN, 0, to FILE_END, 2, so 3 is the first value out of range.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, 3), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  char buf[2];
  DWORD got = 0;
  // Two bytes from offset 2 of "head" are "ad"; anything else means that one of the refused moves
  // shifted the pointer.
  EXPECT_TRUE(ReadFile(h, buf, 2, &got, nullptr));
  EXPECT_EQ(std::string(buf, got), "ad") << "read from where the pointer stayed";
  LONG hi = -1;  // -0x100 as a 64-bit distance
  // 0x100000200 - 0x100 is 0x100000100: the low part 0x100 is returned, and hi is overwritten from
  // -1 to 1.
  EXPECT_EQ(SetFilePointer(h, -0x100, &hi, FILE_END), 0x100u);
  EXPECT_EQ(hi, 1);
  // With a high part of 0 the distance is 0x00000000FFFFFFFF, a position just below 4 GiB. Without
  // a high part the same LONG would mean -1.
  hi = 0;
  // A position whose low part is all ones is told from a failure by the error.
  SetLastError(77);
  EXPECT_EQ(SetFilePointer(h, static_cast<LONG>(0xFFFFFFFFu), &hi, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  // The marker 77 has to be replaced by 0, since the return value equals INVALID_SET_FILE_POINTER
  // and a caller has nothing else to go by.
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(CloseHandle(h));
}

TEST(Files, Attributes) {
  fixture::TempFolder dir;
  std::string file = dir.Write("plain.txt", "x");
  std::string read_only = dir.Write("ro.txt", "x");
  // Mode 0444 has no write bit for anyone, which is what the read-only attribute is expected to
  // reflect.
  ASSERT_EQ(chmod(read_only.c_str(), 0444), 0);
  std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string dangling = dir.path() + "/dangling";
  // The link exists but its target does not, so the expected ERROR_FILE_NOT_FOUND shows that the
  // query follows links.
  ASSERT_EQ(symlink("nowhere", dangling.c_str()), 0);
  // A trailing backslash after a plain file is judged by the form of the name. On drive Z it is a
  // separator behind something that is no folder, hence ERROR_INVALID_NAME; in a POSIX path it
  // belongs to the last component, and no file has that name. A folder on drive Z may end in one.
  struct Case {
    std::string name;
    DWORD attributes, error;
  } cases[] = {
      {file, FILE_ATTRIBUTE_ARCHIVE, 0},
      {fixture::OnDriveZ(file), FILE_ATTRIBUTE_ARCHIVE, 0},
      {read_only, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 0},
      {dir.Write(".hidden", ""), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, 0},
      {dir.path(), FILE_ATTRIBUTE_DIRECTORY, 0},
      {fixture::OnDriveZ(dir.path()) + "\\", FILE_ATTRIBUTE_DIRECTORY, 0},
      {fifo, FILE_ATTRIBUTE_ARCHIVE, 0},
      {fixture::OnDriveZ(file) + "\\", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
      {file + "\\", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},  // a POSIX name may hold a backslash
      {dangling, INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {dir.path() + "/missing", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {dir.path() + "/no/missing", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {"Z:\\" + std::string(300, 'a'), INVALID_FILE_ATTRIBUTES, ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Case& c : cases) {
    // Success must set the last error to 0, as the rows with error 0 demand; the marker shows up
    // if it is left untouched.
    SetLastError(12345);
    EXPECT_EQ(GetFileAttributesA(c.name.c_str()), c.attributes) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  EXPECT_EQ(GetFileAttributesA(nullptr), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Files, LastWriteTime) {
  fixture::TempFolder dir;
  std::string path = dir.Write("dated.txt", "x");
  // 2001-09-17 10:30:31.25 UTC.
  struct timespec times[2] = {{1000722631, 0}, {1000722631, 250000000}};
  // utimensat takes the access time first and the write time second. Here they differ by a quarter
  // of a second, so swapped results would be noticed.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME write = {}, access = {};
  // The creation time is not asked for; a null pointer for it must be accepted.
  ASSERT_TRUE(GetFileTime(h, nullptr, &access, &write));
  // Seconds since 1970 are moved to the 1601 epoch by adding 11644473600, then scaled to units of
  // 100 ns. The quarter second adds 2500000 units, which the access time lacks.
  const uint64_t want = (1000722631ULL + 11644473600ULL) * 10000000ULL + 2500000ULL;
  EXPECT_EQ((uint64_t{write.dwHighDateTime} << 32) | write.dwLowDateTime, want);
  EXPECT_EQ((uint64_t{access.dwHighDateTime} << 32) | access.dwLowDateTime, want - 2500000ULL);
  EXPECT_TRUE(CloseHandle(h));
  // The number in h is no longer in the table after the close, and must be refused instead of
  // reaching a file.
  EXPECT_FALSE(GetFileTime(h, nullptr, nullptr, &write));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Drive C from QELV_DRIVE_C, every component in any case, CP932 names to
// the UTF-8 names of Linux (a trail byte 0x5C is no separator), and no
// way above the drive's root.
TEST(Files, WindowsNamesReachLinuxFiles) {
  fixture::TempFolder dir;
  // The folders are made in mixed case, so the all-capital and all-small names in the table match
  // only if each component is compared without regard to case.
  std::filesystem::create_directories(dir.path() + "/drive_c/Windows/System32/drivers");
  std::filesystem::create_directories(dir.path() + "/drive_c/ソフト");
  dir.Write("drive_c/Windows/System32/drivers/atapi.sys", "atapi");
  dir.Write("drive_c/ソフト/表.txt", "table");
  // Lies beside drive_c and not in it, so the row that climbs with ".." would reach this file if
  // the climb did not stop at the drive's root.
  dir.Write("outside.txt", "outside");
  ScopedEnv drive("QELV_DRIVE_C", (dir.path() + "/drive_c").c_str());
  // An empty expected means that the name maps to nothing. The mapped file need not exist:
  // "C:\..\..\outside.txt" gives drive_c/outside.txt, which this test never makes. In CP932 表 is
  // 0x95 0x5C, so splitting at each 0x5C byte would cut the character in half.
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"C:\\Windows\\System32\\drivers\\atapi.sys", dir.path() + "/drive_c/Windows/System32/drivers/atapi.sys"},
      {"c:\\WINDOWS\\system32\\DRIVERS\\ATAPI.SYS", dir.path() + "/drive_c/Windows/System32/drivers/atapi.sys"},
      {"C:/windows//system32/./drivers/atapi.sys", dir.path() + "/drive_c/Windows/System32/drivers/atapi.sys"},
      {Utf8ToCp932("C:\\ソフト\\表.txt"), dir.path() + "/drive_c/ソフト/表.txt"},
      {"C:\\..\\..\\outside.txt", dir.path() + "/drive_c/outside.txt"},
      {"C:\\Windows\\..\\..\\Windows", dir.path() + "/drive_c/Windows"},
      {fixture::OnDriveZ(dir.path() + "/outside.txt"), dir.path() + "/outside.txt"},
      {dir.path() + "/outside.txt", dir.path() + "/outside.txt"},
      {"D:\\outside.txt", ""},
      {"\\\\server\\share", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MapWindowsPath(c.name), c.expected) << c.name;
  // Opens through the same mapping: the drive letter and the extension differ in case from the
  // file on disk, and the Japanese components arrive as CP932.
  EXPECT_EQ(Open(Utf8ToCp932("c:\\ソフト\\表.TXT"), GENERIC_READ, OPEN_EXISTING), 0u);
  {
    ScopedEnv none("QELV_DRIVE_C", nullptr);
    // WINEPREFIX names a folder that is never made and HOME a folder without a prefix, so that no
    // Wine prefix of the machine running the test can supply drive C.
    ScopedEnv no_prefix("WINEPREFIX", (dir.path() + "/no-prefix").c_str());
    ScopedEnv no_home("HOME", dir.path().c_str());
    EXPECT_EQ(MapWindowsPath("C:\\Windows"), "") << "drive C unmapped";
    // An unmapped drive is reported as a missing path, not a missing file, just as drive Q is in
    // the disposition table.
    EXPECT_EQ(Open("C:\\Windows\\System32\\drivers\\atapi.sys", GENERIC_READ, OPEN_EXISTING),
              static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  }
}

}  // namespace
}  // namespace qelv
