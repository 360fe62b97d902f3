#include "util/line_wrap.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "platform/win_kernel.h"
#include "util/phrases.h"

namespace {

constexpr int kMaxIndent = 60;

// Bytes of the character at i: a lead byte and the trail byte after it,
// or one byte (also a lead byte that ends the text).
int CharLength(const char* text, int len, int i) {
  return IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < len ? 2 : 1;
}
int CharLength(const CString& text, int i) { return CharLength(text.c_str(), text.GetLength(), i); }

// Calls piece(start, count) for every run of the text but the last, each
// cut before the character that would take it past limit bytes and
// holding at least one character; returns where the last run starts.
template <typename Piece>
int CutRuns(const char* text, int len, int64_t limit, const Piece& piece) {
  int start = 0;
  for (int i = 0; i < len;) {
    int n = CharLength(text, len, i);
    if (i > start && static_cast<int64_t>(i - start) + n > limit) {
      piece(start, i - start);
      start = i;
    }
    i += n;
  }
  return start;
}

}  // namespace

int SplitIntoLines(CStringArray& lines, const CString& text, int width) {
  lines.RemoveAll();
  const int len = text.GetLength();
  const int start = CutRuns(text.c_str(), len, static_cast<int64_t>(width) - 1,
                            [&](int at, int n) { lines.Add(text.Mid(at, n)); });
  if (start < len) lines.Add(text.Mid(start));
  return static_cast<int>(lines.GetSize());
}

CString JoinTexts(std::initializer_list<const char*> parts) {
  size_t total = 0;
  for (const char* part : parts) total += std::strlen(part);
  CString out;
  // Past INT_MAX printf gives nothing either.
  if (total == 0 || total > static_cast<size_t>(INT_MAX)) return out;
  char* at = out.GetBufferSetLength(static_cast<int>(total));
  for (const char* part : parts) {
    const size_t n = std::strlen(part);
    std::memcpy(at, part, n);
    at += n;
  }
  return out;
}

namespace {

// Blanks for indents and blank labels, pointed into rather than made.
constexpr int kMaxBlanks = 255;
const char* Blanks(int n) {
  static const std::string blanks(kMaxBlanks, ' ');
  return blanks.c_str() + (kMaxBlanks - n);
}

// The lines of text behind a label that fits the width: label_text is the
// first line's prefix (written as "%s" writes it), label_length the
// label's length, whole_label() the label itself, the line of an empty
// text.
template <typename WholeLabel>
void WrapBehindLabel(CStringArray& lines, CString text, const char* label_text, int label_length,
                     const WholeLabel& whole_label, int width, BOOL escapes) {
  // Continuation lines stand under the text.
  const char* const indent = Blanks(label_length < kMaxIndent ? label_length : kMaxIndent);
  // Label, ": " and the piece stay below the width.
  const int64_t limit = static_cast<int64_t>(width) - label_length - 3;
  if (text.Find('\r') >= 0) text = ReplaceAll(text, "\r\n", "\\n");

  bool first = true;
  auto emit = [&](const CString& piece) {
    if (label_length == 0) {
      lines.Add(piece);
    } else if (piece.IsEmpty()) {
      lines.Add(whole_label());
    } else {
      lines.Add(JoinTexts({first ? label_text : indent, ": ", piece}));
    }
    first = false;
  };

  const int len = text.GetLength();
  if (!escapes) {
    // Without escapes each piece is a run of the text, cut whole.
    const int start = CutRuns(text.c_str(), len, limit, [&](int at, int n) { emit(text.Mid(at, n)); });
    emit(text.Mid(start));
    return;
  }

  CString piece;
  for (int i = 0; i < len;) {
    int n = CharLength(text, i);
    if (!piece.IsEmpty() && static_cast<int64_t>(piece.GetLength()) + n > limit) {
      emit(piece);
      piece.Empty();
    }
    if (text[i] == '\\' && i + 1 < len) {
      if (text[i + 1] == 'n') {
        // Both become blanks; the first ends this line, the second opens
        // the next.
        piece += ' ';
        emit(piece);
        piece = " ";
        i += 2;
        continue;
      }
      if (text[i + 1] == '\\') {
        piece += '\\';
        i += 2;
        continue;
      }
    }
    for (int k = 0; k < n; ++k) piece += text[i + k];
    i += n;
  }
  emit(piece);
}

}  // namespace

void WrapLabelledText(CStringArray& lines, CString text, CString label, int width, BOOL escapes) {
  if (label.GetLength() >= width) {
    CStringArray pieces;
    int n = SplitIntoLines(pieces, label, width);
    for (int i = 0; i + 1 < n; ++i) lines.Add(pieces[i]);
    label = n > 0 ? pieces[n - 1] : CString();
  }
  WrapBehindLabel(
      lines, std::move(text), label, label.GetLength(), [&label]() -> const CString& { return label; }, width,
      escapes);
}

void WrapIndentedText(CStringArray& lines, const CString& text, int indent, int width) {
  if (indent >= width || indent > kMaxBlanks) {
    WrapLabelledText(lines, text, CString(' ', indent), width, FALSE);
    return;
  }
  if (indent < 0) indent = 0;
  WrapBehindLabel(
      lines, text, Blanks(indent), indent, [indent]() { return CString(' ', indent); }, width, FALSE);
}

namespace {

// Ends the line begun at start in out as a line of an array prints: up to
// its first zero byte.
void EndLine(std::string& out, size_t start) {
  const void* zero = std::memchr(out.data() + start, '\0', out.size() - start);
  if (zero != nullptr) out.resize(static_cast<size_t>(static_cast<const char*>(zero) - out.data()));
  out += '\n';
}

void AppendLine(std::string& out, const char* text, int len) {
  const size_t start = out.size();
  out.append(text, static_cast<size_t>(len));
  EndLine(out, start);
}

// WrapBehindLabel without escapes, behind a label of blanks.
void AppendBehindBlanks(std::string& out, const char* text, int len, int label_length, int width) {
  const int indent = label_length < kMaxIndent ? label_length : kMaxIndent;
  const int64_t limit = static_cast<int64_t>(width) - label_length - 3;
  CString replaced;
  if (std::memchr(text, '\r', static_cast<size_t>(len)) != nullptr) {
    replaced = ReplaceAll(CString(text, len), "\r\n", "\\n");
    text = replaced.c_str();
    len = replaced.GetLength();
  }
  bool first = true;
  auto emit = [&](int at, int n) {
    const size_t start = out.size();
    if (label_length != 0) out.append(first || n == 0 ? label_length : indent, ' ');
    if (label_length != 0 && n != 0) out += ": ";
    out.append(text + at, static_cast<size_t>(n));
    EndLine(out, start);
    first = false;
  };
  const int start = CutRuns(text, len, limit, emit);
  emit(start, len - start);
}

}  // namespace

void AppendLabelLine(std::string& out, const char* label, int len, int width) {
  if (len >= width) {
    const int start = CutRuns(label, len, static_cast<int64_t>(width) - 1,
                              [&](int at, int n) { AppendLine(out, label + at, n); });
    label += start;
    len -= start;
  }
  AppendLine(out, label, len);
}

void AppendIndentedText(std::string& out, const char* text, int len, int indent, int width) {
  if (indent >= width || indent > kMaxBlanks) {
    // The blank label cut as WrapLabelledText cuts a label; the text
    // stands behind its last piece.
    int label_length = indent > 0 ? indent : 0;
    if (label_length >= width) {
      const std::string blanks(static_cast<size_t>(label_length), ' ');
      label_length -= CutRuns(blanks.c_str(), label_length, static_cast<int64_t>(width) - 1,
                              [&](int at, int n) { AppendLine(out, blanks.c_str() + at, n); });
    }
    AppendBehindBlanks(out, text, len, label_length, width);
    return;
  }
  AppendBehindBlanks(out, text, len, indent < 0 ? 0 : indent, width);
}
