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
int CharLength(const CString& text, int i) {
  return IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.GetLength() ? 2 : 1;
}

}  // namespace

int SplitIntoLines(CStringArray& lines, const CString& text, int width) {
  lines.RemoveAll();
  const int64_t limit = static_cast<int64_t>(width) - 1;
  const int len = text.GetLength();
  int start = 0;
  for (int i = 0; i < len;) {
    int n = CharLength(text, i);
    if (i > start && static_cast<int64_t>(i - start) + n > limit) {
      lines.Add(text.Mid(start, i - start));
      start = i;
    }
    i += n;
  }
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
    int start = 0;
    for (int i = 0; i < len;) {
      int n = CharLength(text, i);
      if (i > start && static_cast<int64_t>(i - start) + n > limit) {
        emit(text.Mid(start, i - start));
        start = i;
      }
      i += n;
    }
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
