#include "sysutil/machine_model.h"

#include <cstring>
#include <string>

#include "framework/cstring.h"
#include "framework/file.h"

namespace {

// A text line is read in pieces of at most this many characters.
constexpr int kLinePiece = 1023;
constexpr int kReadChunk = 4096;

struct ModelRow {
  const char* code;
  const char* product;
  const char* numbers;
};

// The maker's models are not ours to know: only the terminator, which
// never matches.
const ModelRow kModels[] = {
    {"EOF", "", ""},
};

// Text lines of a file without their line break ("\n" or "\r\n"), a long
// line in pieces; a read error ends the lines.
class LineReader {
 public:
  explicit LineReader(CFile* file) : file_(file) {}

  bool Next(CString* line) {
    std::string piece;
    int ch = Peek();
    if (ch < 0) return false;
    while (ch >= 0 && ch != '\n' && piece.size() < static_cast<size_t>(kLinePiece)) {
      piece += static_cast<char>(ch);
      ++pos_;
      ch = Peek();
    }
    // A break right after a full piece ends that line, not one more.
    if (ch == '\n') {
      ++pos_;
      if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    }
    // A NUL ends the text as it ends a C string.
    *line = CString(piece.c_str());
    return true;
  }

 private:
  // The next byte, -1 at the end or after a read error.
  int Peek() {
    if (pos_ == end_) {
      if (done_) return -1;
      try {
        end_ = file_->Read(buffer_, kReadChunk);
      } catch (CFileException&) {
        end_ = 0;
      }
      pos_ = 0;
      if (end_ == 0) {
        done_ = true;
        return -1;
      }
    }
    return static_cast<unsigned char>(buffer_[pos_]);
  }

  CFile* file_;
  char buffer_[kReadChunk];
  UINT pos_ = 0;
  UINT end_ = 0;
  bool done_ = false;
};

void CopyOut(char* out, const CString& text) {
  const int n = text.GetLength() < kMachineModelChars - 1 ? text.GetLength() : kMachineModelChars - 1;
  std::memcpy(out, text.c_str(), static_cast<size_t>(n));
  out[n] = '\0';
}

// The match of key in the data file's line, cut into its fields.
bool MatchLine(const CString& line, const CString& key, CString* product, CString* numbers, CString* extra) {
  const int tab = line.Find('\t');
  if (tab < 0 || line.Left(tab) != key) return false;
  CString rest = line.Mid(tab + 1);
  rest.Trim();
  const int second = rest.Find('\t');
  if (second < 0) return false;
  *product = rest.Left(second);
  rest = rest.Mid(second + 1);
  rest.TrimLeft();
  const int third = rest.Find('\t');
  if (third < 0) {
    *numbers = rest;
    extra->Empty();
  } else {
    *numbers = rest.Left(third);
    *extra = rest.Mid(third + 1);
    extra->Trim();
  }
  product->TrimRight();
  numbers->TrimRight();
  extra->TrimRight();
  return true;
}

}  // namespace

int GetMachineModel(char* code, char* product, char* numbers, char* extra) {
  code[0] = product[0] = numbers[0] = extra[0] = '\0';
  CString key;
  {
    CFile model;
    if (!model.Open(kMachineModelFile, CFile::modeRead | CFile::shareDenyNone)) return 0;
    LineReader lines(&model);
    CString first;
    if (!lines.Next(&first)) return 0;
    CopyOut(code, first);
    key = first;
    key.Trim();
  }
  CFile data;
  if (data.Open(kMachineModelDataFile, CFile::modeRead | CFile::shareDenyNone)) {
    LineReader lines(&data);
    CString line, name, model_numbers, more;
    while (lines.Next(&line)) {
      if (!MatchLine(line, key, &name, &model_numbers, &more)) continue;
      CopyOut(product, name);
      CopyOut(numbers, model_numbers);
      CopyOut(extra, more);
      return 1;
    }
    return 0;
  }
  for (const ModelRow& row : kModels) {
    if (std::strcmp(row.code, "EOF") == 0) break;
    if (key == row.code) {
      CopyOut(product, row.product);
      CopyOut(numbers, row.numbers);
      return 1;
    }
  }
  return 0;
}
