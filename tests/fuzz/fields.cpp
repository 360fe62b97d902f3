// Field splitters and quoted texts with arbitrary texts, separators,
// quotes, indices and capacities: nothing is written past the capacity,
// and the results agree with each other and with a plain model.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win_kernel.h"
#include "util/fields.h"

namespace {

const char kGuard = '\x5A';

// A buffer of capacity bytes with guard bytes behind it, on the heap so
// that the sanitizer sees any write beyond it too.
struct Buffer {
  explicit Buffer(int capacity) : capacity(capacity), bytes(static_cast<size_t>(capacity) + 8, kGuard) {}
  // Guard bytes intact; a buffer that was written holds a terminated text,
  // one left alone holds what it had.
  void Check(bool written) const {
    for (size_t i = static_cast<size_t>(capacity); i < bytes.size(); ++i) {
      if (bytes[i] != kGuard) std::abort();
    }
    if (capacity <= 0) return;
    const void* nul = std::memchr(bytes.data(), '\0', static_cast<size_t>(capacity));
    if (written ? nul == nullptr : nul != nullptr) std::abort();
  }
  int capacity;
  std::vector<char> bytes;
};

std::string ReplaceModel(const std::string& text, const std::string& search, const std::string& with) {
  if (search.empty()) return text;
  std::string out;
  size_t pos = 0;
  for (size_t at; (at = text.find(search, pos)) != std::string::npos; pos = at + search.size()) {
    out += text.substr(pos, at - pos) + with;
  }
  return out + text.substr(pos);
}

int QuoteCount(const std::string& text) {
  int quotes = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size()) {
      ++i;
    } else if (text[i] == '"') {
      ++quotes;
    }
  }
  return quotes / 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int index = in.ConsumeIntegralInRange<int>(-3, 40);
  const int capacity = in.ConsumeIntegralInRange<int>(0, 80);
  const std::string separator = in.ConsumeRandomLengthString(4).c_str();
  const std::string quote = in.ConsumeRandomLengthString(3).c_str();
  const std::string text = in.ConsumeRemainingBytesAsString().c_str();

  // Counting only, then choosing: the same count either way.
  int count = GetDelimitedField(text.c_str(), separator.c_str(), -1, nullptr, 0);
  if (text.empty() != (count == -1)) std::abort();
  {
    Buffer out(capacity);
    int result = GetDelimitedField(text.c_str(), separator.c_str(), index, out.bytes.data(), capacity);
    if (result != count) std::abort();
    out.Check(index >= 0 && index < count);
    if (count >= 0 && index >= 0 && index < count && capacity > 0) {
      const char* field = out.bytes.data();
      size_t n = std::strlen(field);
      if (n > 0 && (std::isspace(static_cast<unsigned char>(field[0])) ||
                    std::isspace(static_cast<unsigned char>(field[n - 1])))) {
        // Only a cut field may end in a blank.
        if (std::isspace(static_cast<unsigned char>(field[0])) || n + 1 < static_cast<size_t>(capacity)) std::abort();
      }
    }
  }

  int quoted_count = GetQuotedDelimitedField(text.c_str(), separator.c_str(), quote.c_str(), -1, nullptr, 0);
  {
    Buffer out(capacity);
    int result =
        GetQuotedDelimitedField(text.c_str(), separator.c_str(), quote.c_str(), index, out.bytes.data(), capacity);
    if (result != quoted_count) std::abort();
    out.Check(index >= 0 && index < quoted_count);
  }

  {
    int quotes = QuoteCount(text);
    Buffer out(capacity);
    int result = GetQuotedText(text.c_str(), index, out.bytes.data(), capacity);
    int expected = text.empty() || index >= quotes ? -1 : quotes;
    if (result != expected) std::abort();
    out.Check(index >= 0 && index < quotes);
  }

  {
    Buffer out(capacity);
    if (ReplaceAllToBuffer(text.c_str(), separator.c_str(), quote.c_str(), out.bytes.data(), capacity) != 1)
      std::abort();
    out.Check(true);
    if (capacity > 0) {
      std::string model = ReplaceModel(text, separator, quote).substr(0, static_cast<size_t>(capacity) - 1);
      if (model != out.bytes.data()) std::abort();
    }
  }
  return 0;
}
