#include "platform/codepage.h"

#include <errno.h>
#include <iconv.h>

namespace qelv {
namespace {

// Converts with iconv, replacing each sequence it cannot convert by '?'
// (written as one unit of the target: two bytes for UTF-16LE).
std::string Convert(const char* to, const char* from, const std::string& in, size_t unit, size_t out_unit = 1) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return in;
  std::string out;
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = &out[0];
  size_t dst_left = out.size();
  while (src_left > 0) {
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      size_t used = out.size() - dst_left;
      out.resize(out.size() * 2);
      dst = &out[used];
      dst_left = out.size() - used;
      continue;
    }
    // EILSEQ or EINVAL: skip one unit of input and emit '?'.
    if (dst_left < out_unit) {
      size_t used = out.size() - dst_left;
      out.resize(out.size() * 2);
      dst = &out[used];
      dst_left = out.size() - used;
    }
    *dst++ = '?';
    for (size_t i = 1; i < out_unit; ++i) *dst++ = '\0';
    dst_left -= out_unit;
    size_t skip = src_left < unit ? src_left : unit;
    src += skip;
    src_left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(out.size() - dst_left);
  iconv_close(cd);
  return out;
}

}  // namespace

std::string Utf8ToCp932(const std::string& utf8) { return Convert("CP932", "UTF-8", utf8, 1); }
std::string Cp932ToUtf8(const std::string& cp932) { return Convert("UTF-8", "CP932", cp932, 1); }
std::string Utf16leToUtf8(const std::string& bytes) { return Convert("UTF-8", "UTF-16LE", bytes, 2); }
std::string Utf16leToCp932(const std::string& bytes) { return Convert("CP932", "UTF-16LE", bytes, 2); }
std::string Cp932ToUtf16le(const std::string& cp932) { return Convert("UTF-16LE", "CP932", cp932, 1, 2); }

}  // namespace qelv
