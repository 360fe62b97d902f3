// Splitting and labelled wrapping with arbitrary texts, labels and widths:
// every call ends, no character is lost or split, and lines stay within
// the width wherever the width leaves room for a character.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win_kernel.h"
#include "util/line_wrap.h"

namespace {

// Byte positions where characters start.
std::vector<bool> Starts(const std::string& text) {
  std::vector<bool> starts(text.size() + 1, false);
  for (size_t i = 0; i < text.size();) {
    starts[i] = true;
    i += IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size() ? 2 : 1;
  }
  starts[text.size()] = true;
  return starts;
}

void CheckPieces(const std::string& text, const CStringArray& pieces, int width) {
  std::vector<bool> starts = Starts(text);
  std::string joined;
  for (INT_PTR i = 0; i < pieces.GetSize(); ++i) {
    std::string piece = pieces[i].c_str();
    if (piece.empty()) std::abort();
    if (!starts[joined.size()]) std::abort();  // a character was split
    // A piece of more than one character stays below the width.
    bool single = piece.size() == 1 || (piece.size() == 2 && IsDBCSLeadByte(static_cast<BYTE>(piece[0])));
    if (!single && static_cast<long long>(piece.size()) > static_cast<long long>(width) - 1) std::abort();
    joined += piece;
  }
  if (joined != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  int width = in.ConsumeIntegralInRange<int>(-4, 130);
  if (width == 130) width = INT_MAX;
  if (width == -4) width = INT_MIN;
  const BOOL escapes = in.ConsumeBool();
  const std::string label = in.ConsumeRandomLengthString(100).c_str();
  const std::string text = in.ConsumeRemainingBytesAsString().c_str();

  CStringArray pieces;
  int n = SplitIntoLines(pieces, text.c_str(), width);
  if (n != pieces.GetSize()) std::abort();
  CheckPieces(text, pieces, width);

  CStringArray lines;
  lines.Add("kept");
  WrapLabelledText(lines, text.c_str(), label.c_str(), width, escapes);
  if (lines.GetSize() < 2 || std::string(lines[0].c_str()) != "kept") std::abort();

  // Without escapes and line breaks the pieces behind the prefixes give
  // the text back.
  if (escapes || text.find("\r\n") != std::string::npos) return 0;
  std::string last_label = label;
  INT_PTR first = 1;
  if (static_cast<long long>(label.size()) >= width) {
    CStringArray label_pieces;
    int k = SplitIntoLines(label_pieces, label.c_str(), width);
    for (int i = 0; i + 1 < k; ++i) {
      if (std::string(lines[first++].c_str()) != label_pieces[i].c_str()) std::abort();
    }
    last_label = k > 0 ? label_pieces[k - 1].c_str() : "";
  }
  const size_t indent = last_label.size() < 60 ? last_label.size() : 60;
  std::string joined;
  for (INT_PTR i = first; i < lines.GetSize(); ++i) {
    std::string line = lines[i].c_str();
    if (last_label.empty()) {
      joined += line;
      continue;
    }
    size_t skip = (i == first ? last_label.size() : indent) + 2;
    if (text.empty()) {
      if (line != last_label || lines.GetSize() != first + 1) std::abort();
      continue;
    }
    if (line.size() <= skip) std::abort();
    joined += line.substr(skip);
    // Label and colon included, a line of more than one character stays
    // below the width.
    long long room = static_cast<long long>(width) - static_cast<long long>(last_label.size()) - 3;
    if (room >= 2 && static_cast<long long>(line.size()) > static_cast<long long>(width) - 1) std::abort();
  }
  if (joined != text) std::abort();
  return 0;
}
