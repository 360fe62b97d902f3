// The conversions of the Linux builds: iconv's CP932, UTF-8 and UTF-16LE.
#include <errno.h>
#include <iconv.h>

#include <cstring>

#include "platform/codepage.h"

namespace qelv {
namespace {

struct Names {
  const char* to;
  const char* from;
  size_t unit;      // bytes skipped for a unit iconv cannot convert
  size_t out_unit;  // bytes of the '?' written for it
};

Names NamesOf(Conversion c) {
  switch (c) {
    case Conversion::kUtf8ToCp932:
      return {"CP932", "UTF-8", 1, 1};
    case Conversion::kCp932ToUtf8:
      return {"UTF-8", "CP932", 1, 1};
    case Conversion::kUtf16leToUtf8:
      return {"UTF-8", "UTF-16LE", 2, 1};
    case Conversion::kUtf16leToCp932:
      return {"CP932", "UTF-16LE", 2, 1};
    case Conversion::kCp932ToUtf16le:
      break;
  }
  // In UTF-16LE '?' takes two bytes, 3F 00, hence the out_unit of 2.
  return {"UTF-16LE", "CP932", 1, 2};
}

iconv_t Descriptor(void* cd) { return static_cast<iconv_t>(cd); }

}  // namespace

TextConverter::~TextConverter() {
  if (cd_ != nullptr) iconv_close(Descriptor(cd_));
}

// A failed iconv_open is remembered and not tried again by this converter; ConvertWhole then hands
// texts back unchanged.
bool TextConverter::Open() {
  if (cd_ != nullptr) return true;
  if (open_failed_) return false;
  Names n = NamesOf(conversion_);
  iconv_t cd = iconv_open(n.to, n.from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    open_failed_ = true;
    return false;
  }
  cd_ = cd;
  return true;
}

std::string TextConverter::ConvertWhole(std::string_view in) {
  if (!Open()) return std::string(in);
  const Names n = NamesOf(conversion_);
  iconv_t cd = Descriptor(cd_);
  // The descriptor is kept between texts, so it is put back to its initial state first.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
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
      // resize may move the buffer, so dst is rebuilt from the count of bytes used. iconv has
      // already moved src past what it converted, and the loop resumes there.
      size_t used = out.size() - dst_left;
      out.resize(out.size() * 2);
      dst = &out[used];
      dst_left = out.size() - used;
      continue;
    }
    // EILSEQ or EINVAL: skip one unit of input and emit '?'.
    if (dst_left < n.out_unit) {
      size_t used = out.size() - dst_left;
      out.resize(out.size() * 2);
      dst = &out[used];
      dst_left = out.size() - used;
    }
    *dst++ = '?';
    for (size_t i = 1; i < n.out_unit; ++i) *dst++ = '\0';
    dst_left -= n.out_unit;
    // A lone last byte of UTF-16LE is less than a unit, so the skip is cut to 1. In UTF-8 input a
    // three-byte character that iconv refuses is skipped byte by byte and gives three '?'.
    size_t skip = src_left < n.unit ? src_left : n.unit;
    src += skip;
    src_left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(out.size() - dst_left);
  return out;
}

// Needs an open descriptor, which Convert sees to before it takes the path by runs. On failure the
// part already converted stays in *converted; ConvertRun drops it with its local string.
bool TextConverter::ConvertExact(std::string_view run, std::string* converted) {
  iconv_t cd = Descriptor(cd_);
  char buf[256];
  char* src = const_cast<char*>(run.data());
  size_t src_left = run.size();
  while (src_left > 0) {
    char* dst = buf;
    size_t dst_left = sizeof buf;
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    converted->append(buf, sizeof buf - dst_left);
    // E2BIG only means that buf is full: 100 characters of three bytes each come out as 85 (255
    // bytes), then 15.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      return false;
    }
  }
  return true;
}

}  // namespace qelv
