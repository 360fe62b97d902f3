#include "util/line_wrap.h"

#include <cstdint>

#include "platform/win_kernel.h"
#include "util/phrases.h"

namespace {

const int kMaxIndent = 60;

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

void WrapLabelledText(CStringArray& lines, CString text, CString label, int width, BOOL escapes) {
  if (label.GetLength() >= width) {
    CStringArray pieces;
    int n = SplitIntoLines(pieces, label, width);
    for (int i = 0; i + 1 < n; ++i) lines.Add(pieces[i]);
    label = n > 0 ? pieces[n - 1] : CString();
  }
  const int label_length = label.GetLength();
  const CString indent(' ', label_length < kMaxIndent ? label_length : kMaxIndent);
  // Label, ": " and the piece stay below the width.
  const int64_t limit = static_cast<int64_t>(width) - label_length - 3;
  text = ReplaceAll(text, "\r\n", "\\n");

  bool first = true;
  auto emit = [&](const CString& piece) {
    CString line;
    if (label.IsEmpty()) {
      line = piece;
    } else if (piece.IsEmpty()) {
      line = label;
    } else {
      line.Format("%s: %s", static_cast<const char*>(first ? label : indent), static_cast<const char*>(piece));
    }
    lines.Add(line);
    first = false;
  };

  CString piece;
  const int len = text.GetLength();
  for (int i = 0; i < len;) {
    int n = CharLength(text, i);
    if (!piece.IsEmpty() && static_cast<int64_t>(piece.GetLength()) + n > limit) {
      emit(piece);
      piece.Empty();
    }
    if (escapes && text[i] == '\\' && i + 1 < len) {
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
