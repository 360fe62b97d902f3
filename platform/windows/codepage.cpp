// The conversions of the Windows build: the system's own tables through
// UTF-16, code page 932 whatever the system's ANSI code page is.
#include <windows.h>

#include "platform/codepage.h"

namespace qelv {
namespace {

constexpr UINT kCp932 = 932;

enum class Form { kCp932, kUtf8, kUtf16le };

struct Forms {
  Form from, to;
};

Forms FormsOf(Conversion c) {
  switch (c) {
    case Conversion::kUtf8ToCp932:
      return {Form::kUtf8, Form::kCp932};
    case Conversion::kCp932ToUtf8:
      return {Form::kCp932, Form::kUtf8};
    case Conversion::kUtf16leToUtf8:
      return {Form::kUtf16le, Form::kUtf8};
    case Conversion::kUtf16leToCp932:
      return {Form::kUtf16le, Form::kCp932};
    case Conversion::kCp932ToUtf16le:
      break;
  }
  return {Form::kCp932, Form::kUtf16le};
}

UINT CodePage(Form f) { return f == Form::kUtf8 ? CP_UTF8 : kCp932; }

// To UTF-16; strict: false at the first sequence that is no character.
bool Widen(Form from, std::string_view in, bool strict, std::wstring* out) {
  if (from == Form::kUtf16le) {
    if (in.size() % 2 != 0 && strict) return false;
    out->assign(in.size() / 2, L'\0');
    for (size_t i = 0; i < out->size(); ++i) {
      (*out)[i] = static_cast<wchar_t>(static_cast<unsigned char>(in[2 * i]) |
                                       static_cast<unsigned char>(in[2 * i + 1]) << 8);
    }
    if (in.size() % 2 != 0) out->push_back(L'?');
    return true;
  }
  if (in.empty()) {
    out->clear();
    return true;
  }
  const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
  const int n = MultiByteToWideChar(CodePage(from), flags, in.data(), static_cast<int>(in.size()), nullptr, 0);
  if (n <= 0) return false;
  out->assign(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CodePage(from), flags, in.data(), static_cast<int>(in.size()), &(*out)[0], n);
  // Without the strict check, a character the table lacks reads as U+FFFD
  // and leaves as '?'.
  return true;
}

// From UTF-16; strict: false when a character has no form in the target.
bool Narrow(Form to, const std::wstring& in, bool strict, std::string* out) {
  if (to == Form::kUtf16le) {
    for (wchar_t c : in) {
      out->push_back(static_cast<char>(c & 0xFF));
      out->push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    return true;
  }
  if (in.empty()) return true;
  const UINT cp = CodePage(to);
  const int in_size = static_cast<int>(in.size());
  BOOL used_default = FALSE;
  BOOL* used = cp == CP_UTF8 ? nullptr : &used_default;
  const DWORD flags = cp == CP_UTF8 && strict ? WC_ERR_INVALID_CHARS : 0;
  const char* fallback = cp == CP_UTF8 ? nullptr : "?";
  const int n = WideCharToMultiByte(cp, flags, in.data(), in_size, nullptr, 0, fallback, used);
  if (n <= 0) return false;
  std::string converted(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(cp, flags, in.data(), in_size, &converted[0], n, fallback, used);
  if (strict && used_default) return false;
  if (strict && cp == kCp932) {
    // U+FFFD from a refused source character also has no CP932 form.
    for (wchar_t c : in) {
      if (c == 0xFFFD) return false;
    }
  }
  out->append(converted);
  return true;
}

}  // namespace

TextConverter::~TextConverter() = default;

bool TextConverter::Open() { return true; }

std::string TextConverter::ConvertWhole(std::string_view in) {
  const Forms f = FormsOf(conversion_);
  std::wstring wide;
  std::string out;
  if (!Widen(f.from, in, false, &wide) || !Narrow(f.to, wide, false, &out)) return std::string(in);
  return out;
}

bool TextConverter::ConvertExact(std::string_view run, std::string* out) {
  const Forms f = FormsOf(conversion_);
  std::wstring wide;
  return Widen(f.from, run, true, &wide) && Narrow(f.to, wide, true, out);
}

}  // namespace qelv
