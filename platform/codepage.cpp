#include "platform/codepage.h"


namespace qelv {
namespace {

// UTF-16LE of ASCII alone: every unit below 0x80.
bool IsAsciiUtf16le(std::string_view s) {
  if (s.size() % 2 != 0) return false;
  for (size_t i = 0; i < s.size(); i += 2) {
    if (static_cast<unsigned char>(s[i]) >= 0x80 || s[i + 1] != '\0') return false;
  }
  return true;
}

// Runs worth remembering are short: bullets, labels, names.
constexpr size_t kMaxRememberedRun = 64;
constexpr size_t kMaxRememberedRuns = 512;

}  // namespace

bool TextConverter::ConvertRun(std::string_view run, std::string* out) {
  const bool remember = run.size() <= kMaxRememberedRun;
  if (remember) {
    auto found = runs_.find(run);
    if (found != runs_.end()) {
      out->append(found->second);
      return true;
    }
  }
  std::string converted;
  if (!ConvertExact(run, &converted)) return false;
  out->append(converted);
  if (remember && runs_.size() < kMaxRememberedRuns) runs_.emplace(std::string(run), std::move(converted));
  return true;
}

// A run that converts whole gives what it gives inside the whole text:
// both encodings carry no state, a run ends on a character's end, and no
// byte of a character outside ASCII is ever an ASCII byte in UTF-8, nor
// after a CP932 lead byte the run keeps. A run iconv refuses is settled by
// the whole text, as the '?' it becomes depends on what follows.
bool TextConverter::ConvertByRuns(std::string_view in, std::string* out) {
  const bool cp932 = conversion_ == Conversion::kCp932ToUtf8;
  size_t i = 0;
  while (i < in.size()) {
    size_t ascii = i;
    while (ascii < in.size() && static_cast<unsigned char>(in[ascii]) < 0x80) ++ascii;
    out->append(in.data() + i, ascii - i);
    i = ascii;
    if (i == in.size()) break;
    size_t end = i;
    while (end < in.size() && static_cast<unsigned char>(in[end]) >= 0x80) {
      const bool lead = cp932 && IsCp932LeadByte(static_cast<unsigned char>(in[end]));
      end += lead && end + 1 < in.size() ? 2 : 1;
    }
    if (!ConvertRun(in.substr(i, end - i), out)) return false;
    i = end;
  }
  return true;
}

std::string TextConverter::Convert(std::string_view in) {
  switch (conversion_) {
    case Conversion::kUtf8ToCp932:
    case Conversion::kCp932ToUtf8: {
      if (IsAscii(in)) return std::string(in);
      if (!Open()) return std::string(in);
      std::string out;
      out.reserve(in.size() + in.size() / 2);
      if (ConvertByRuns(in, &out)) return out;
      return ConvertWhole(in);
    }
    case Conversion::kUtf16leToUtf8:
    case Conversion::kUtf16leToCp932:
      if (IsAsciiUtf16le(in)) {
        std::string out(in.size() / 2, '\0');
        for (size_t i = 0; i < out.size(); ++i) out[i] = in[2 * i];
        return out;
      }
      return ConvertWhole(in);
    case Conversion::kCp932ToUtf16le:
      if (IsAscii(in)) {
        std::string out(in.size() * 2, '\0');
        for (size_t i = 0; i < in.size(); ++i) out[2 * i] = in[i];
        return out;
      }
      return ConvertWhole(in);
  }
  return ConvertWhole(in);
}

std::string UpperAsciiCp932(std::string_view name) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (IsCp932LeadByte(c) && i + 1 < out.size()) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

std::string Utf8ToCp932(const std::string& utf8) { return TextConverter(Conversion::kUtf8ToCp932).Convert(utf8); }
std::string Cp932ToUtf8(const std::string& cp932) { return TextConverter(Conversion::kCp932ToUtf8).Convert(cp932); }
std::string Utf16leToUtf8(const std::string& bytes) {
  return TextConverter(Conversion::kUtf16leToUtf8).Convert(bytes);
}
std::string Utf16leToCp932(const std::string& bytes) {
  return TextConverter(Conversion::kUtf16leToCp932).Convert(bytes);
}
std::string Cp932ToUtf16le(const std::string& cp932) {
  return TextConverter(Conversion::kCp932ToUtf16le).Convert(cp932);
}

}  // namespace qelv
