/*
 * Checks reading a file into a string: exact bytes, the wording of failures, the size limit and
 * the refusal of anything but regular files. Most cases write a scratch file, read it back and
 * remove it. Failed reads of a missing file and of a FIFO must leave the caller's string as it
 * was, which the tests see by filling it beforehand.
 */
#include "platform/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace qelv {
namespace {

std::string TempFile(const char* name, const std::string& bytes) {
  // The process id keeps test runs going on at the same time from sharing a file.
  std::string path = testing::TempDir() + name + std::to_string(getpid());
  // The stream is a temporary that closes at the end of this statement, so the bytes are in the
  // file before the path is returned.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return path;
}

TEST(FileRead, ReadsEveryByte) {
  // The length is given because the text holds a NUL, at which a plain literal would end after one
  // character.
  std::string want("a\0b\r\n\xff", 6);
  std::string path = TempFile("qelv_read_", want);
  std::string bytes, error;
  ASSERT_TRUE(ReadWholeFile(path, &bytes, &error)) << error;
  EXPECT_EQ(bytes, want);
  std::remove(path.c_str());
}

TEST(FileRead, ErrorsNameThePathAndTheReason) {
  std::string path = testing::TempDir() + "qelv_no_such_file.bin";
  std::string bytes = "kept", error, reason;
  EXPECT_FALSE(ReadWholeFile(path, &bytes, &error));
  EXPECT_EQ(error, path + ": cannot read (" + std::strerror(ENOENT) + ")");
  EXPECT_EQ(bytes, "kept");
  // This call gives the bare reason; ReadWholeFile puts the path and "cannot read" around it.
  EXPECT_FALSE(ReadFileBytes(path, &bytes, &reason));
  EXPECT_EQ(reason, std::strerror(ENOENT));

  std::string dir = testing::TempDir();
  EXPECT_FALSE(ReadWholeFile(dir, &bytes, &error));
  EXPECT_EQ(error, dir + ": cannot read (" + std::strerror(EISDIR) + ")");
}

TEST(FileRead, LimitIsInclusive) {
  // One byte over 1 MiB: refused with a limit of 1 MiB, accepted when the limit equals its size.
  std::string path = TempFile("qelv_limit_", std::string((1u << 20) + 1, 'x'));
  std::string bytes, reason;
  EXPECT_FALSE(ReadFileBytes(path, &bytes, &reason, 1u << 20));
  EXPECT_EQ(reason, "larger than 1 MiB");
  EXPECT_TRUE(ReadFileBytes(path, &bytes, &reason, (1u << 20) + 1));
  EXPECT_EQ(bytes.size(), (1u << 20) + 1);
  std::remove(path.c_str());
}

// A FIFO with no writer would block an ordinary read for ever; a file that
// must be regular refuses it at once, and still reads a regular one.
TEST(FileRead, RegularOnlyRefusesAFifoWithoutWaiting) {
  std::string fifo = testing::TempDir() + "qelv_fifo_" + std::to_string(getpid());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string bytes = "kept", reason;
  EXPECT_FALSE(ReadRegularFileBytes(fifo, &bytes, &reason));
  EXPECT_EQ(reason, "not a regular file");
  EXPECT_EQ(bytes, "kept");
  // A character device is refused as well, not only a FIFO.
  EXPECT_FALSE(ReadRegularFileBytes("/dev/null", &bytes, &reason));
  std::remove(fifo.c_str());
  std::string path = TempFile("qelv_regular_", "[a]\nb=c\n");
  EXPECT_TRUE(ReadRegularFileBytes(path, &bytes, &reason)) << reason;
  EXPECT_EQ(bytes, "[a]\nb=c\n");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace qelv
