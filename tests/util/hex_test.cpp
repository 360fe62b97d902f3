// Hexadecimal texts to numbers and bytes, and the hex dump.
#include "util/hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

template <typename T>
struct ParseCase {
  const char* text;
  T value;
};

TEST(HexParsers, PairsWordsAndWords) {
  const ParseCase<int> pairs[] = {
      {"7f", 127}, {"7G", 112}, {"7", 0}, {"FF", 255}, {"00", 0}, {"", 0}, {"123", 0}, {"g1", 1}, {"aB", 171},
  };
  for (const auto& c : pairs) EXPECT_EQ(c.value, HexPairToByte(c.text)) << c.text;

  const ParseCase<int> words[] = {
      {"ABC", 2748}, {"12345", 0}, {"", 0}, {"ffff", 65535}, {"1", 1}, {"0100", 256},
  };
  for (const auto& c : words) EXPECT_EQ(c.value, HexToWord(c.text)) << c.text;

  const ParseCase<DWORD> dwords[] = {
      {"1", 1u},
      {"12345678", 305419896u},
      {"123456789", 0u},
      {"FFFFFFFF", 0xFFFFFFFFu},
      {"deadBEEF", 0xDEADBEEFu},
      {"", 0u},
      {"1x", 0x10u},
  };
  for (const auto& c : dwords) EXPECT_EQ(c.value, HexToDword(c.text)) << c.text;
}

TEST(HexParsers, ParseNumber) {
  const ParseCase<DWORD> cases[] = {
      {"0x1F", 31u},
      {"0X10", 16u},
      {"0xFFFFFFFF", 0xFFFFFFFFu},
      {"0x123456789", 0u},  // more than eight digits
      {"0x", 0u},
      {"42abc", 42u},
      {"  -17", static_cast<DWORD>(-17)},
      {"+5", 5u},
      {"abc", 0u},
      {"", 0u},
      {" 0x1F", 0u},  // white space first: read as a decimal number
      {"2147483647", 2147483647u},
      {"99999999999", 2147483647u},  // clamped as a 32-bit atol does
      {"-99999999999", 0x80000000u},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, ParseNumber(c.text)) << c.text;
}

struct BytesCase {
  const char* text;
  int size;
  int result;
  std::vector<BYTE> written;  // what the buffer's first bytes hold afterwards
};

TEST(HexParsers, HexToBytes) {
  const BytesCase cases[] = {
      {"ABC", 8, 2, {0x0A, 0xBC, 0xEE}},
      {"ABC", 2, 2, {0x0A, 0xBC, 0xEE}},  // exactly the number of pairs
      {"ABC", 1, -1, {0xEE, 0xEE}},       // too small: nothing written
      {"00ff10", 3, 3, {0x00, 0xFF, 0x10, 0xEE}},
      {"", 4, 0, {0xEE}},
      {"1", 0, -1, {0xEE}},
  };
  for (const BytesCase& c : cases) {
    std::vector<BYTE> out(16, 0xEE);
    EXPECT_EQ(c.result, HexToBytes(c.text, out.data(), c.size)) << c.text;
    EXPECT_EQ(c.written, std::vector<BYTE>(out.begin(), out.begin() + static_cast<long>(c.written.size()))) << c.text;
  }
  EXPECT_EQ(-1, HexToBytes("12", nullptr, 4));
}

TEST(HexParsers, HexToBytesReversed) {
  const struct {
    const char* text;
    std::vector<BYTE> written;
  } cases[] = {
      {"12345678", {0x78, 0x56, 0x34, 0x12, 0xEE}},
      {"1234567", {0xEE, 0xEE, 0xEE, 0xEE}},
      {"123456789", {0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const auto& c : cases) {
    std::vector<BYTE> out(8, 0xEE);
    HexToBytesReversed(c.text, out.data());
    EXPECT_EQ(c.written, std::vector<BYTE>(out.begin(), out.begin() + static_cast<long>(c.written.size()))) << c.text;
  }
}

const std::string kHeader = "ADDR : 00 01 02 03 04 05 06 07 : 08 09 0A 0B 0C 0D 0E 0F : 0123456789ABCDEF";
const std::string kRule(75, '-');
const int kLine = 76;  // one line with "\n" and no prefix

std::vector<BYTE> TwentyBytes() {
  std::vector<BYTE> data;
  for (char c : std::string("ABCDEFGHIJKLMNOP")) data.push_back(static_cast<BYTE>(c));
  for (BYTE b : {0x80, 0xFF, 0x78, 0x1F}) data.push_back(b);
  return data;
}

const std::string kFirstRow = "0000 : 41 42 43 44 45 46 47 48 : 49 4A 4B 4C 4D 4E 4F 50 : ABCDEFGHIJKLMNOP";
const std::string kLastRow =
    "0010 : 80 FF 78 1F " + std::string(4 * 3, ' ') + ": " + std::string(8 * 3, ' ') + ": ..x.";

// A buffer of the capacity with guard bytes behind it.
struct DumpBuffer {
  explicit DumpBuffer(int capacity) : bytes(static_cast<size_t>(capacity > 0 ? capacity : 0) + 32, '\x7E') {
    if (capacity > 0) bytes[0] = '\0';
    this->capacity = capacity;
  }
  char* data() { return bytes.data(); }
  bool GuardIntact() const {
    for (size_t i = static_cast<size_t>(capacity > 0 ? capacity : 0); i < bytes.size(); ++i) {
      if (bytes[i] != '\x7E') return false;
    }
    return true;
  }
  std::vector<char> bytes;
  int capacity;
};

TEST(HexDump, BlockOfTwentyBytes) {
  std::vector<BYTE> data = TwentyBytes();
  DumpBuffer out(4096);
  EXPECT_EQ(0, HexDumpBlock(out.data(), out.capacity, data.data(), 20, FALSE, ""));
  EXPECT_EQ(kHeader + "\n" + kRule + "\n" + kFirstRow + "\n" + kLastRow + "\n", std::string(out.data()));

  EXPECT_EQ(0, HexDumpBlock(out.data(), out.capacity, data.data(), 20, TRUE, "> "));
  EXPECT_EQ("> " + kHeader + "\r\n> " + kRule + "\r\n> " + kFirstRow + "\r\n> " + kLastRow + "\r\n",
            std::string(out.data()));
}

TEST(HexDump, AddressesCountFromZeroAtTheStartIndex) {
  std::vector<BYTE> data = TwentyBytes();
  DumpBuffer out(4096);
  EXPECT_EQ(0, HexDump(out.data(), out.capacity, data.data(), 16, 4, FALSE, "", TRUE));
  std::string text(out.data());
  EXPECT_EQ("0000 : 80 FF 78 1F " + std::string(12, ' ') + ": " + std::string(24, ' ') + ": ..x.\n",
            text.substr(2 * kLine));
}

struct CapacityCase {
  int count;
  int capacity;
  int result;
  int rows;  // data rows written; -1: buffer untouched
};

// With the header, only whole rows that leave room for the terminator are
// written; the result says what was left out.
TEST(HexDump, Capacities) {
  // 20 bytes: estimate 2 * 76 + 4 = 156, plus 152 once the header is in.
  // 32 bytes: estimate 3 * 76 + 4 = 232, plus 152.
  const CapacityCase cases[] = {
      {20, 0, 156, -1},
      {20, 1, 156, -1},
      {20, 2 * kLine, 156, -1},
      {20, 2 * kLine + 1, 156, -1},
      {20, 3 * kLine - 1, 156, -1},  // room for the header, none for a row
      {20, 3 * kLine, 308, 0},       // one row would leave no room for the terminator
      {20, 3 * kLine + 1, 292, 1},   // just large enough for the first row
      {20, 4 * kLine - 1, 292, 1},   // just too small for the last row
      {20, 4 * kLine, 0, 2},         // just large enough: the short last row fits
      {32, 4 * kLine, 368, 1},       // a full last row needs one byte more
      {32, 4 * kLine + 1, 0, 2},
      {0, 3 * kLine, 0, 0},
  };
  std::vector<BYTE> data(32, 0x41);
  for (const CapacityCase& c : cases) {
    DumpBuffer out(c.capacity);
    if (c.capacity > 0) out.bytes[0] = 'U';
    EXPECT_EQ(c.result, HexDumpBlock(out.data(), c.capacity, data.data(), c.count, FALSE, ""))
        << c.count << " / " << c.capacity;
    EXPECT_TRUE(out.GuardIntact()) << c.count << " / " << c.capacity;
    if (c.rows < 0) {
      if (c.capacity > 0) {
        EXPECT_EQ('U', out.bytes[0]) << c.capacity;
      }
      continue;
    }
    std::string text(out.data());
    ASSERT_LT(text.size(), static_cast<size_t>(c.capacity));
    EXPECT_EQ(2 + c.rows, std::count(text.begin(), text.end(), '\n')) << c.count << " / " << c.capacity;
    EXPECT_EQ('\n', text.back());
  }
}

TEST(HexDump, WithoutHeaderAllRowsAsFarAsTheyFit) {
  std::vector<BYTE> data = TwentyBytes();
  DumpBuffer out(4096);
  EXPECT_EQ(0, HexDump(out.data(), out.capacity, data.data(), 0, 20, FALSE, "", FALSE));
  EXPECT_EQ(kFirstRow + "\n" + kLastRow + "\n", std::string(out.data()));

  DumpBuffer small(kLine + 1);
  EXPECT_EQ(156, HexDump(small.data(), small.capacity, data.data(), 0, 20, FALSE, "", FALSE));
  EXPECT_EQ(kFirstRow + "\n", std::string(small.data()));
  EXPECT_TRUE(small.GuardIntact());

  DumpBuffer tiny(kLine);
  EXPECT_EQ(156, HexDump(tiny.data(), tiny.capacity, data.data(), 0, 20, FALSE, "", FALSE));
  EXPECT_EQ("", std::string(tiny.data()));
  EXPECT_TRUE(tiny.GuardIntact());
}

TEST(HexDump, HostileCountsStartsAndPrefixes) {
  std::vector<BYTE> data(64, 0x30);
  DumpBuffer out(400);
  // A count near the limit: the size estimate saturates instead of
  // wrapping, and only the rows that fit are read.
  EXPECT_EQ(INT_MAX, HexDump(out.data(), out.capacity, data.data(), 0, INT_MAX, FALSE, "", TRUE));
  EXPECT_TRUE(out.GuardIntact());
  // Negative counts and starts count as 0.
  EXPECT_EQ(0, HexDump(out.data(), out.capacity, data.data(), 0, -5, FALSE, "", TRUE));
  EXPECT_EQ(0, HexDump(out.data(), out.capacity, data.data(), -100, 16, FALSE, "", TRUE));
  EXPECT_EQ(kHeader + "\n" + kRule + "\n0000 : 30", std::string(out.data()).substr(0, 2 * kLine + 9));
  EXPECT_EQ(156, HexDump(out.data(), INT_MIN, data.data(), 0, 20, FALSE, "", TRUE));
  // No data: nothing to dump.
  EXPECT_EQ(0, HexDump(out.data(), out.capacity, nullptr, 0, 20, FALSE, "", TRUE));
  // A prefix longer than the buffer.
  std::string prefix(1000, 'p');
  EXPECT_EQ(2 * 1076 + 4, HexDump(out.data(), out.capacity, data.data(), 0, 20, FALSE, prefix.c_str(), TRUE));
  EXPECT_TRUE(out.GuardIntact());
  EXPECT_EQ(156, HexDump(nullptr, 100000, data.data(), 0, 20, FALSE, "", TRUE));
}

TEST(HexDump, AddressesPastFourDigitsWiden) {
  std::vector<BYTE> data(0x10004, 0x41);
  const int capacity = 8 * 1024 * 1024;
  std::vector<char> out(static_cast<size_t>(capacity));
  EXPECT_EQ(0, HexDumpBlock(out.data(), capacity, data.data(), static_cast<int>(data.size()), FALSE, ""));
  std::string text(out.data());
  std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
  EXPECT_EQ("10000 : 41 41 41 41 ", last.substr(0, 20));
  EXPECT_EQ(": AAAA\n", last.substr(last.size() - 7));
}

}  // namespace
