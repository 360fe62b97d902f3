// Hexadecimal parsers and the hex dump with arbitrary texts, capacities,
// start indices and counts: nothing is read outside the data described or
// written past the capacity, and a dump holds whole lines only.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "util/hex.h"

namespace {

const char kGuard = '\x5A';

bool AllHex(const std::string& text) {
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

void CheckParsers(const std::string& text) {
  HexPairToByte(text.c_str());
  WORD word = HexToWord(text.c_str());
  DWORD dword = HexToDword(text.c_str());
  ParseNumber(text.c_str());
  if (AllHex(text) && text.size() <= 8) {
    unsigned long model = text.empty() ? 0 : std::strtoul(text.c_str(), nullptr, 16);
    if (dword != model) std::abort();
    if (text.size() <= 4 && word != model) std::abort();
  }
  if (text.size() > 8 && dword != 0) std::abort();

  for (int size : {0, 1, 3, static_cast<int>(text.size() / 2), static_cast<int>((text.size() + 1) / 2), 64}) {
    std::vector<BYTE> out(static_cast<size_t>(size) + 8, 0xA5);
    int n = HexToBytes(text.c_str(), out.data(), size);
    int pairs = static_cast<int>((text.size() + 1) / 2);
    if (n != (size < pairs ? -1 : pairs)) std::abort();
    for (size_t i = static_cast<size_t>(n < 0 ? 0 : n); i < out.size(); ++i) {
      if (out[i] != 0xA5) std::abort();
    }
  }
  BYTE four[12];
  std::memset(four, 0xA5, sizeof(four));
  HexToBytesReversed(text.c_str(), four);
  for (size_t i = 4; i < sizeof(four); ++i) {
    if (four[i] != 0xA5) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string text = in.ConsumeRandomLengthString(24).c_str();
  CheckParsers(text);

  const BOOL crlf = in.ConsumeBool();
  const BOOL header = in.ConsumeBool();
  std::string prefix = in.ConsumeRandomLengthString(12).c_str();
  // Lines are counted by their ends below.
  prefix.erase(std::remove(prefix.begin(), prefix.end(), '\n'), prefix.end());
  int capacity = in.ConsumeIntegralInRange<int>(-2, 6000);
  int start_pick = in.ConsumeIntegral<int>();
  int count_pick = in.ConsumeIntegral<int>();
  // The data on the heap, exactly as long as the call may read.
  std::vector<BYTE> bytes = in.ConsumeRemainingBytes<BYTE>();
  const int length = static_cast<int>(bytes.size());
  int start, count;
  if (start_pick < 0 || count_pick < 0) {
    // Negative values count as 0, so they may read from the start.
    start = start_pick < 0 ? start_pick : start_pick % (length + 1);
    count = count_pick < 0 ? count_pick : count_pick % (length + 1);
  } else {
    start = start_pick % (length + 1);
    count = count_pick % (length - start + 1);
  }
  std::vector<char> out(static_cast<size_t>(capacity > 0 ? capacity : 0) + 16, kGuard);
  if (capacity > 0) out[0] = '\0';
  int result = HexDump(out.data(), capacity, bytes.data(), start, count, crlf, prefix.c_str(), header);
  for (size_t i = static_cast<size_t>(capacity > 0 ? capacity : 0); i < out.size(); ++i) {
    if (out[i] != kGuard) std::abort();
  }
  if (result < 0) std::abort();
  if (capacity <= 0) return 0;
  const char* end = static_cast<const char*>(std::memchr(out.data(), '\0', static_cast<size_t>(capacity)));
  if (end == nullptr) std::abort();
  std::string dump(out.data(), static_cast<size_t>(end - out.data()));
  if (!dump.empty() && dump.back() != '\n') std::abort();
  if (result == 0) {
    // Every byte is on one of the lines.
    size_t lines = 0;
    for (char c : dump) lines += c == '\n';
    size_t rows = count <= 0 ? 0 : (static_cast<size_t>(count) + 15) / 16;
    if (lines != rows + (header ? 2 : 0)) std::abort();
  }
  return 0;
}
