/*
 * Reads .reg text into a list of registry operations and writes registry keys back out as .reg
 * text. ParseRegFile settles the encoding and header, splits the text into lines and hands them to
 * Parser, which turns key sections and values into RegOp entries in file order. Names and string
 * data end up in CP932, whatever the encoding of the input. FormatRegFile goes the other way and
 * writes UTF-16LE with the version 5 header. The first error stops the parse, and the caller then
 * gets a message with file name and line but no operations.
 */
#include "platform/reg_file.h"

#include <cstdio>
#include <string_view>

#include "platform/codepage.h"
#include "platform/text_scan.h"

namespace qelv {
namespace {

// Indexed by the numeric value of RegRoot, so the order must follow that enum. ParseRegRootName
// raises just the input to upper case, so these names must stay in upper case.
const char* const kRootNames[kRegRootCount] = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS", "HKEY_CURRENT_CONFIG",
};

const char kHeader5[] = "Windows Registry Editor Version 5.00";
const char kHeader4[] = "REGEDIT4";

// Windows' own limits, in characters.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;

// These types get special treatment when read or written; other type numbers pass through hex(N)
// as plain bytes.
constexpr uint32_t kRegSz = 1, kRegExpandSz = 2, kRegBinary = 3, kRegDword = 4, kRegMultiSz = 7;

using text::AsciiUpper;
using text::HexValue;
using text::IsBlank;
using text::StartsWithNoCase;

// Walks the lines once and remembers the last key section, since a value line does not name its
// key. The name and the lines are borrowed and must outlive the parse.
class Parser {
 public:
  Parser(const std::string& name, bool dbcs, bool v5) : name_(name), dbcs_(dbcs), v5_(v5) {}

  bool Run(const std::vector<std::string>& lines, std::vector<RegOp>* ops) {
    lines_ = &lines;
    for (size_t i = 1; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      size_t p = SkipBlanks(l, 0);
      if (p == l.size() || l[p] == ';') continue;
      bool ok;
      if (l[p] == '[') {
        ok = Section(l, p, static_cast<int>(i + 1), ops);
      } else if (l[p] == '"' || l[p] == '@') {
        // The index goes by address because a hex list may span several lines: Value leaves it on
        // the last line used, and the loop's ++i then moves on.
        ok = Value(&i, p, ops);
      } else {
        ok = Fail(static_cast<int>(i + 1), "a key in brackets, a value or a comment");
      }
      if (!ok) return false;
    }
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  bool Fail(int line, const std::string& what) {
    error_ = name_ + ":" + std::to_string(line) + ": expected " + what;
    return false;
  }

  static size_t SkipBlanks(const std::string& l, size_t p) {
    while (p < l.size() && IsBlank(l[p])) ++p;
    return p;
  }

  // Bytes of the character at i: two for a CP932 double-byte character.
  size_t CharLen(const std::string& l, size_t i) const {
    // A lead byte at the very end of the line has no partner and counts as one byte, so no caller
    // steps past the end.
    return (dbcs_ && IsCp932LeadByte(static_cast<unsigned char>(l[i])) && i + 1 < l.size()) ? 2 : 1;
  }

  std::string ToCp932(const std::string& text) const {
    if (dbcs_ || IsAscii(text)) return text;
    return Utf8ToCp932(text);
  }

  // Only blanks or a comment may follow.
  bool ExpectEnd(const std::string& l, size_t p, int line, const char* after) {
    p = SkipBlanks(l, p);
    if (p < l.size() && l[p] != ';') return Fail(line, std::string("the end of the line after ") + after);
    return true;
  }

  bool Section(const std::string& l, size_t p, int line, std::vector<RegOp>* ops) {
    ++p;
    bool remove = p < l.size() && l[p] == '-';
    if (remove) ++p;
    size_t close = std::string::npos;
    // The last ']' closes the name, so "[HKEY_USERS\a[1]]" names the key "a[1]". Stepping by whole
    // characters matters because the second byte of a CP932 character can have the value of ']'.
    for (size_t q = p; q < l.size(); q += CharLen(l, q)) {
      if (l[q] == ']') close = q;
    }
    if (close == std::string::npos) return Fail(line, "']' at the end of the key name");
    if (!ExpectEnd(l, close + 1, line, "']'")) return false;
    // The split gives at least one part even for an empty path, so parts[0] exists.
    std::vector<std::string> parts = SplitKeyPathWith(l.substr(p, close - p));
    RegRoot root;
    if (!ParseRegRootName(parts[0], &root)) return Fail(line, "a root key name such as HKEY_LOCAL_MACHINE");
    while (parts.size() > 1 && parts.back().empty()) parts.pop_back();  // trailing backslashes
    RegOp op;
    op.kind = remove ? RegOp::kDeleteKey : RegOp::kCreateKey;
    op.root = root;
    op.line = line;
    for (size_t k = 1; k < parts.size(); ++k) {
      if (parts[k].empty()) return Fail(line, "a key name between backslashes");
      std::string name = ToCp932(parts[k]);
      // Raw CP932 names were split with double-byte characters in mind and need no such pass; only
      // converted text can gain a new backslash.
      if (!dbcs_) NoBackslash(&name);
      // Measured after the conversion and in UTF-16 units, so a double-byte character counts once.
      if (RegNameLength(name) > kMaxKeyName) return Fail(line, "a key name of at most 255 characters");
      op.path.push_back(std::move(name));
    }
    if (op.path.size() > kMaxRegKeyDepth) return Fail(line, "a key at most 512 levels deep");
    if (remove && op.path.empty()) return Fail(line, "a key below the root to delete");
    // After a deleted key there is no current key, so a value below it is refused; key_deleted_
    // just selects the message that says why.
    have_key_ = !remove;
    key_deleted_ = remove;
    root_ = op.root;
    path_ = op.path;
    ops->push_back(std::move(op));
    return true;
  }

  // The code page maps a few characters (U+00A5 among them) to a
  // backslash, which a key name cannot hold: it becomes '?' like any other
  // character CP932 lacks.
  static void NoBackslash(std::string* name) {
    for (size_t i = 0; i < name->size(); ++i) {
      if (IsCp932LeadByte(static_cast<unsigned char>((*name)[i])) && i + 1 < name->size()) {
        ++i;
      } else if ((*name)[i] == '\\') {
        (*name)[i] = '?';
      }
    }
  }

  std::vector<std::string> SplitKeyPathWith(const std::string& path) const {
    if (dbcs_) return SplitKeyPath(path);
    // This text is UTF-8, where the bytes of a multi-byte character are all 0x80 or above, so a
    // backslash byte is a real separator. CP932 lacks that property and goes through SplitKeyPath.
    std::vector<std::string> parts(1);
    for (char c : path) {
      if (c == '\\') {
        parts.emplace_back();
      } else {
        parts.back() += c;
      }
    }
    return parts;
  }

  // A quoted text with the escapes \\ and \"; p is at the opening quote.
  bool Quoted(const std::string& l, size_t* p, std::string* out, int line, const char* what) {
    // A double-byte character is copied whole, so a second byte equal to a backslash or quote is
    // not taken for an escape or the end. *p moves past the closing quote only on success.
    size_t q = *p + 1;
    while (q < l.size()) {
      size_t n = CharLen(l, q);
      if (n == 2) {
        out->append(l, q, 2);
        q += 2;
      } else if (l[q] == '\\') {
        if (q + 1 >= l.size() || (l[q + 1] != '\\' && l[q + 1] != '"')) {
          return Fail(line, "\\\\ or \\\" after a backslash");
        }
        out->push_back(l[q + 1]);
        q += 2;
      } else if (l[q] == '"') {
        *p = q + 1;
        return true;
      } else {
        out->push_back(l[q]);
        ++q;
      }
    }
    return Fail(line, std::string("'\"' at the end of ") + what);
  }

  bool Value(size_t* index, size_t p, std::vector<RegOp>* ops) {
    const std::string& l = (*lines_)[*index];
    int line = static_cast<int>(*index + 1);
    RegOp op;
    op.line = line;
    std::string name;
    // '@' leaves the name empty, which stands for the key's default value; PutValue writes an
    // empty name back as '@'.
    if (l[p] == '@') {
      ++p;
    } else if (!Quoted(l, &p, &name, line, "the value name")) {
      return false;
    }
    if (!have_key_) {
      return Fail(line, key_deleted_ ? "a key section before this value (the key above is deleted)"
                                     : "a key section before the first value");
    }
    op.name = ToCp932(name);
    if (RegNameLength(op.name) > kMaxValueName) return Fail(line, "a value name of at most 16383 characters");
    op.root = root_;
    op.path = path_;
    p = SkipBlanks(l, p);
    if (p >= l.size() || l[p] != '=') return Fail(line, "'=' after the value name");
    p = SkipBlanks(l, p + 1);
    if (p >= l.size()) return Fail(line, "a value after '='");

    if (l[p] == '"') {
      std::string text;
      if (!Quoted(l, &p, &text, line, "the string")) return false;
      if (!ExpectEnd(l, p, line, "the string")) return false;
      op.kind = RegOp::kSetValue;
      op.type = kRegSz;
      op.data = ToCp932(text);
      // The terminating zero is part of the stored data: "abc" becomes 4 bytes. IsPlainString
      // expects it when the value is written.
      op.data.push_back('\0');
    } else if (l[p] == '-') {
      if (!ExpectEnd(l, p + 1, line, "'-'")) return false;
      op.kind = RegOp::kDeleteValue;
    } else if (StartsWithNoCase(std::string_view(l).substr(p), "dword:")) {
      p += 6;
      uint32_t v = 0;
      size_t digits = 0;
      for (; p < l.size() && HexValue(l[p]) >= 0; ++p, ++digits) {
        // Eight digits fill the 32 bits, so a ninth is refused before the shift could push bits
        // out. Leading zeros count as digits too.
        if (digits == 8) return Fail(line, "at most 8 hex digits after dword:");
        v = (v << 4) | static_cast<uint32_t>(HexValue(l[p]));
      }
      if (digits == 0) return Fail(line, "hex digits after dword:");
      if (!ExpectEnd(l, p, line, "the dword")) return false;
      op.kind = RegOp::kSetValue;
      op.type = kRegDword;
      // Lowest byte first: dword:1f is stored as 1F 00 00 00.
      for (int k = 0; k < 4; ++k) op.data.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    } else if (StartsWithNoCase(std::string_view(l).substr(p), "hex")) {
      p += 3;
      op.type = kRegBinary;
      if (p < l.size() && l[p] == '(') {
        ++p;
        uint32_t t = 0;
        size_t digits = 0;
        for (; p < l.size() && HexValue(l[p]) >= 0; ++p, ++digits) {
          if (digits == 8) return Fail(line, "a value type of at most 8 hex digits in hex(...)");
          t = (t << 4) | static_cast<uint32_t>(HexValue(l[p]));
        }
        if (digits == 0) return Fail(line, "a value type in hex digits after hex(");
        if (p >= l.size() || l[p] != ')') return Fail(line, "')' after the value type");
        ++p;
        op.type = t;
      }
      if (p >= l.size() || l[p] != ':') return Fail(line, "':' after hex");
      std::string bytes;
      // HexBytes may move *index to a later line, but l and line still belong to the first one, so
      // an odd byte count is reported where the value starts.
      if (!HexBytes(index, p + 1, &bytes)) return false;
      op.kind = RegOp::kSetValue;
      // Under the REGEDIT4 header the bytes of the string types are kept as they stand.
      bool text = op.type == kRegSz || op.type == kRegExpandSz || op.type == kRegMultiSz;
      if (text && v5_) {
        // Version 5 stores the string types as UTF-16LE.
        if (bytes.size() % 2 != 0) return Fail(line, "an even number of bytes of UTF-16 text");
        op.data = Utf16leToCp932(bytes);
      } else {
        op.data = std::move(bytes);
      }
    } else {
      return Fail(line, "a string in quotes, dword:, hex:, hex(N): or -");
    }
    ops->push_back(std::move(op));
    return true;
  }

  // A list of hex bytes separated by commas, continued on the next line
  // after a trailing backslash. Advances *index past continuation lines.
  bool HexBytes(size_t* index, size_t p, std::string* out) {
    const std::vector<std::string>& lines = *lines_;
    const std::string* l = &lines[*index];
    for (;;) {
      int line = static_cast<int>(*index + 1);
      p = SkipBlanks(*l, p);
      // The end of the line or a comment ends the list, also right after the colon or a comma:
      // "hex:" gives empty data and "hex:01," gives one byte.
      if (p == l->size() || (*l)[p] == ';') return true;
      char c = (*l)[p];
      if (c == '\\') {
        if (SkipBlanks(*l, p + 1) != l->size()) return Fail(line, "the end of the line after '\\'");
        // Comment lines inside a continued list are skipped.
        do {
          ++*index;
          if (*index >= lines.size()) return Fail(line + 1, "hex bytes after the line continuation");
          l = &lines[*index];
          p = SkipBlanks(*l, 0);
        } while (p < l->size() && (*l)[p] == ';');
        continue;
      }
      int hi = HexValue(c);
      if (hi < 0) return Fail(line, "a hex byte");
      ++p;
      int v = hi;
      // The second digit is optional: "a" gives 0A and "1f" gives 1F. In "123" the third digit
      // fails the comma test below.
      if (p < l->size() && HexValue((*l)[p]) >= 0) {
        v = v * 16 + HexValue((*l)[p]);
        ++p;
      }
      out->push_back(static_cast<char>(v));
      p = SkipBlanks(*l, p);
      // None of the three needs a comma before it; the top of the loop deals with them.
      if (p == l->size() || (*l)[p] == ';' || (*l)[p] == '\\') continue;
      if ((*l)[p] != ',') return Fail(line, "',' between hex bytes");
      ++p;
    }
  }

  const std::string& name_;
  const bool dbcs_;
  const bool v5_;
  const std::vector<std::string>* lines_ = nullptr;
  std::string error_;
  bool have_key_ = false;
  bool key_deleted_ = false;
  // Meaningful only while have_key_ is true, like path_.
  RegRoot root_ = RegRoot::kLocalMachine;
  std::vector<std::string> path_;
};

// Lines without their CR LF; false (with the number) at a NUL character.
bool SplitLines(const std::string& text, std::vector<std::string>* lines, int* bad_line) {
  lines->clear();
  size_t start = 0;
  for (;;) {
    // A text that ends in a line feed yields one more, empty line, and an empty text yields one
    // empty line, so a successful split has a first line for the header check.
    size_t end = text.find('\n', start);
    size_t stop = end == std::string::npos ? text.size() : end;
    size_t len = stop - start;
    if (len > 0 && text[start + len - 1] == '\r') --len;
    lines->push_back(text.substr(start, len));
    if (lines->back().find('\0') != std::string::npos) {
      *bad_line = static_cast<int>(lines->size());
      return false;
    }
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

std::string TrimRight(const std::string& s) {
  size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return s.substr(0, n);
}

// --- writing

void PutAscii(std::string* out, const std::string& s) {
  // Adding a zero high byte is right for ASCII alone; other text must go through Cp932ToUtf16le.
  for (char c : s) {
    out->push_back(c);
    out->push_back('\0');
  }
}

std::string AsciiToUtf16le(const std::string& s) {
  std::string u;
  PutAscii(&u, s);
  return u;
}

// Appends a CP932 text as UTF-16LE, escaping \ and " when asked.
void PutText(std::string* out, const std::string& cp932, bool escape) {
  std::string u = IsAscii(cp932) ? AsciiToUtf16le(cp932) : Cp932ToUtf16le(cp932);
  for (size_t i = 0; i + 1 < u.size(); i += 2) {
    // The test covers the whole UTF-16 unit: U+305C has the low byte of a backslash, but its high
    // byte 0x30 shows it is another character.
    if (escape && u[i + 1] == '\0' && (u[i] == '\\' || u[i] == '"')) PutAscii(out, "\\");
    out->push_back(u[i]);
    out->push_back(u[i + 1]);
  }
}

// A REG_SZ that regedit would write in quotes: one terminating zero and
// no line break or other zero inside.
bool IsPlainString(const std::string& data) {
  // "a" with one zero is plain. Without its zero, or with two, it is not, and PutValue writes it
  // as hex(1) so that the exact data survives.
  if (data.empty() || data.back() != '\0') return false;
  std::string text = data.substr(0, data.size() - 1);
  std::string u = IsAscii(text) ? AsciiToUtf16le(text) : Cp932ToUtf16le(text);
  for (size_t i = 0; i + 1 < u.size(); i += 2) {
    if (u[i + 1] == '\0' && (u[i] == '\0' || u[i] == '\n' || u[i] == '\r')) return false;
  }
  return true;
}

void PutValue(std::string* out, const RegValue& v) {
  size_t column;
  if (v.name.empty()) {
    PutAscii(out, "@=");
    column = 2;
  } else {
    size_t before = out->size();
    PutAscii(out, "\"");
    PutText(out, v.name, true);
    PutAscii(out, "\"=");
    // The column counts characters, and two bytes were written for each UTF-16 unit.
    column = (out->size() - before) / 2;
  }
  char buf[32];
  if (v.type == kRegSz && IsPlainString(v.data)) {
    PutAscii(out, "\"");
    // The final zero is dropped here because the parser adds it again.
    PutText(out, v.data.substr(0, v.data.size() - 1), true);
    PutAscii(out, "\"\r\n");
    return;
  }
  // A DWORD of another size cannot be written as dword: and falls through to hex(4).
  if (v.type == kRegDword && v.data.size() == 4) {
    uint32_t d = 0;
    for (int k = 3; k >= 0; --k) d = (d << 8) | static_cast<unsigned char>(v.data[k]);
    std::snprintf(buf, sizeof buf, "dword:%08x\r\n", d);
    PutAscii(out, buf);
    return;
  }
  if (v.type == kRegBinary) {
    std::snprintf(buf, sizeof buf, "hex:");
  } else {
    std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
  }
  PutAscii(out, buf);
  column += std::string(buf).size();
  bool text = v.type == kRegSz || v.type == kRegExpandSz || v.type == kRegMultiSz;
  // The version 5 header promises UTF-16LE for the string types, so they are converted here, the
  // reverse of what Value does.
  std::string bytes = !text ? v.data : IsAscii(v.data) ? AsciiToUtf16le(v.data) : Cp932ToUtf16le(v.data);
  // Lines of at most 80 characters, as regedit wraps them.
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
    PutAscii(out, buf);
    column += 2;
    if (i + 1 < bytes.size()) {
      PutAscii(out, ",");
      ++column;
      // At column 76 one more byte and comma reach 79, and the backslash makes 80. A continued
      // line starts at column 2 and breaks after 25 bytes, at 2 + 25 * 3 = 77. A long value name
      // can make the first line longer.
      if (column > 76) {
        PutAscii(out, "\\\r\n  ");
        column = 2;
      }
    }
  }
  PutAscii(out, "\r\n");
}

}  // namespace

const char* RegRootName(RegRoot root) {
  int i = static_cast<int>(root);
  return (i >= 0 && i < kRegRootCount) ? kRootNames[i] : "";
}

bool ParseRegRootName(const std::string& name, RegRoot* root) {
  for (int i = 0; i < kRegRootCount; ++i) {
    const char* want = kRootNames[i];
    size_t n = 0;
    while (want[n] != '\0' && n < name.size() && AsciiUpper(name[n]) == want[n]) ++n;
    // Both strings must end together, so neither a prefix nor a longer name matches. *root is left
    // alone when nothing does.
    if (want[n] == '\0' && n == name.size()) {
      *root = static_cast<RegRoot>(i);
      return true;
    }
  }
  return false;
}

size_t RegNameLength(const std::string& cp932) {
  if (IsAscii(cp932)) return cp932.size();
  return Cp932ToUtf16le(cp932).size() / 2;
}

std::vector<std::string> SplitKeyPath(const std::string& path) {
  std::vector<std::string> parts(1);
  // The second byte of a CP932 character can be 0x5C, as in 83 5C, so pairs are taken whole. "A\B"
  // gives two parts and an empty path one empty part.
  for (size_t i = 0; i < path.size();) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsCp932LeadByte(c) && i + 1 < path.size()) {
      parts.back().append(path, i, 2);
      i += 2;
    } else if (c == '\\') {
      parts.emplace_back();
      ++i;
    } else {
      parts.back().push_back(static_cast<char>(c));
      ++i;
    }
  }
  return parts;
}

bool ParseRegFile(const std::string& bytes, const std::string& name, std::vector<RegOp>* ops, std::string* error) {
  // Cleared first and filled by the swap at the end, so a failed parse leaves the list empty.
  ops->clear();
  auto fail = [&](int line, const std::string& what) {
    *error = name + ":" + std::to_string(line) + ": expected " + what;
    return false;
  };
  std::string text;
  bool dbcs = false;  // the raw ANSI form: CP932 bytes as they are
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::string body = bytes.substr(2);
    bool odd = body.size() % 2 != 0;
    if (odd) body.pop_back();
    text = Utf16leToUtf8(body);
    if (odd) {
      // This split serves just to give the message a line number, so its result is ignored.
      std::vector<std::string> lines;
      int bad = 0;
      SplitLines(text, &lines, &bad);
      return fail(static_cast<int>(lines.size()), "UTF-16LE text of an even number of bytes");
    }
  } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
             static_cast<unsigned char>(bytes[1]) == 0xFF) {
    return fail(1, "UTF-16LE text (this file is UTF-16BE)");
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text = bytes.substr(3);
  } else {
    text = bytes;
    // Only a file without a byte order mark can be raw CP932, and then only with the REGEDIT4
    // header; otherwise the bytes are taken as UTF-8.
    dbcs = TrimRight(text.substr(0, text.find_first_of("\r\n"))) == kHeader4;
  }
  std::vector<std::string> lines;
  int bad_line = 0;
  if (!SplitLines(text, &lines, &bad_line)) return fail(bad_line, "text without NUL characters");
  std::string header = TrimRight(lines[0]);
  bool v5 = header == kHeader5;
  if (!v5 && header != kHeader4) {
    return fail(1, std::string("\"") + kHeader5 + "\" or \"" + kHeader4 + "\"");
  }
  Parser parser(name, dbcs, v5);
  std::vector<RegOp> result;
  if (!parser.Run(lines, &result)) {
    *error = parser.error();
    return false;
  }
  ops->swap(result);
  return true;
}

std::string FormatRegFile(const std::vector<RegFileKey>& keys) {
  std::string out("\xFF\xFE", 2);
  PutAscii(&out, std::string(kHeader5) + "\r\n\r\n");
  for (const RegFileKey& key : keys) {
    PutAscii(&out, std::string("[") + RegRootName(key.root));
    for (const std::string& part : key.path) {
      PutAscii(&out, "\\");
      // Key names are written without escapes, as Section reads them without undoing any.
      PutText(&out, part, false);
    }
    PutAscii(&out, "]\r\n");
    for (const RegValue& v : key.values) PutValue(&out, v);
    PutAscii(&out, "\r\n");
  }
  return out;
}

}  // namespace qelv
