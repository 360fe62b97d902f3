// Tree text rendering: indented, bulleted lines of an item tree, with the
// whole-name display codes and the phrase codes expanded for display.
#include <cstring>
#include <mutex>
#include <string>

#include "infotree/render.h"

#include "infotree/info_item.h"
#include "platform/codepage.h"
#include "util/line_wrap.h"
#include "util/phrases.h"

namespace {

// Display labels of the whole-name codes "&#01&" to "&#32&", in order.
const char* const kDisplayCodeLabels[] = {
    "関連づけられた File Type",
    "標準のアクション",
    "クイックビューアを使う",
    "ダウンロード時に開く確認をする",
    "常に拡張子を表示",
    "アクションを実行するアプリケーション",
    "ウィンドウハンドル",
    "ウィンドウ位置",
    "ウィンドウスタイル",
    "モジュールパス",
    "プロセスID",
    "プライオリティ",
    "メモリ使用状況",
    "モジュール",
    "Load Address",
    "Entry Point",
    "DDEを使う",
    "DDEメッセージ",
    "アプリケーション",
    "DDEアプリケーションが実行していないとき",
    "トピック",
    "タイムスタンプ",
    "ファイルバージョン",
    "バージョン",
    "DDEを使わない",
    "アクション：print",
    "Copyright",
    "LinkDate",
    "アクション：open",
    "コメント",
    "WIN32_SHARE_PROCESS",
    "WIN32_OWN_PROCESS",
};
const int kDisplayCodeCount = sizeof(kDisplayCodeLabels) / sizeof(kDisplayCodeLabels[0]);
static_assert(kDisplayCodeCount == 32, "codes 01 to 32");

// The bullets in the module's code page, made once with one converter.
struct RenderTexts {
  CString group_top;
  CString group;
  CString leaf_value;
  CString leaf_empty;

  RenderTexts() {
    qelv::TextConverter ansi(qelv::Conversion::kUtf8ToCp932);
    auto text = [&ansi](const char* utf8) { return CString(ansi.Convert(utf8).c_str()); };
    group_top = text("■");
    group = text("□");
    leaf_value = text("○");
    leaf_empty = text("・");
  }
};

const RenderTexts& Texts() {
  static const RenderTexts texts;
  return texts;
}

// The label of a display code (1 to 32) in the module's code page, each
// made on its first use: most trees show none.
const CString& DisplayLabel(int code) {
  static std::once_flag made[kDisplayCodeCount];
  static CString labels[kDisplayCodeCount];
  const int i = code - 1;
  std::call_once(made[i], [i] { labels[i] = CString(qelv::Utf8ToCp932(kDisplayCodeLabels[i]).c_str()); });
  return labels[i];
}

// 1 to 32 for a name that is exactly "&#" two decimal digits "&", else 0.
int DisplayCode(const CString& name) {
  if (name.GetLength() != 5 || name[0] != '&' || name[1] != '#' || name[4] != '&') return 0;
  char tens = name[2], ones = name[3];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return 0;
  int code = (tens - '0') * 10 + (ones - '0');
  return code <= kDisplayCodeCount ? code : 0;
}

// Indents are blanks: this many before a top-level line, more for each
// level, for a leaf's bullet and for a leaf's value.
constexpr int kBaseIndent = 6;
constexpr int kLevelIndent = 2;
constexpr int kLeafIndent = 2;
constexpr int kValueIndent = 4;

// Blanks, the bullet, one blank and the name, made in one piece.
CString LeafLine(int blanks, const CString& bullet, const CString& name) {
  const int bullet_length = bullet.GetLength(), name_length = name.GetLength();
  CString line;
  char* at = line.GetBufferSetLength(blanks + bullet_length + 1 + name_length);
  std::memset(at, ' ', static_cast<size_t>(blanks));
  std::memcpy(at + blanks, static_cast<const char*>(bullet), static_cast<size_t>(bullet_length));
  at[blanks + bullet_length] = ' ';
  std::memcpy(at + blanks + bullet_length + 1, static_cast<const char*>(name), static_cast<size_t>(name_length));
  return line;
}

}  // namespace

void CInfoItem::GetDisplayTexts(CString& name, CString& value) const {
  int code = DisplayCode(m_strName);
  name = code != 0 ? DisplayLabel(code) : DecodePhrases(m_strName);
  value = DecodePhrases(m_strValue);
}

void CInfoItem::RenderText(CStringArray& lines, int width, int depth) const {
  const int columns = kBaseIndent + (depth > 0 ? depth : 0) * kLevelIndent;
  CString name, value;
  GetDisplayTexts(name, value);
  const RenderTexts& texts = Texts();
  CString line;
  if (!m_children.IsEmpty()) {
    // A group shows its name only; its value is not rendered.
    line = JoinTexts({CString(' ', columns), depth == 0 ? texts.group_top : texts.group, " ", name});
    WrapLabelledText(lines, CString(), line, width, FALSE);
    for (POSITION pos = m_children.GetHeadPosition(); pos != nullptr;) {
      m_children.GetNext(pos)->RenderText(lines, width, depth + 1);
    }
    return;
  }
  line = LeafLine(columns + kLeafIndent, value.IsEmpty() ? texts.leaf_empty : texts.leaf_value, name);
  WrapLabelledText(lines, CString(), line, width, FALSE);
  if (!value.IsEmpty()) WrapIndentedText(lines, value, columns + kLeafIndent + kValueIndent, width);
}

namespace {

// An item's name or value as shown, read in place unless it holds a code.
struct ShownText {
  const char* text;
  int length;
  CString decoded;  // the text with its codes expanded, when it has any

  ShownText(const CString& raw, bool whole_name) {
    const int code = whole_name ? DisplayCode(raw) : 0;
    if (code != 0) {
      Use(DisplayLabel(code));
    } else if (raw.Find('&') >= 0) {
      decoded = DecodePhrases(CString(raw.c_str(), raw.GetLength()));
      Use(decoded);
    } else {
      text = raw.c_str();
      length = raw.GetLength();
    }
  }
  void Use(const CString& s) {
    text = s.c_str();
    length = s.GetLength();
  }
};

void AppendItem(const CInfoItem& item, std::string& out, std::string& line, int width, int depth) {
  const int columns = kBaseIndent + (depth > 0 ? depth : 0) * kLevelIndent;
  const RenderTexts& texts = Texts();
  const ShownText name(item.m_strName, true);
  const ShownText value(item.m_strValue, false);
  line.clear();
  if (!item.m_children.IsEmpty()) {
    // The group's line is joined as "%s" joins: the name up to its first
    // zero byte.
    const CString& bullet = depth == 0 ? texts.group_top : texts.group;
    line.append(static_cast<size_t>(columns), ' ');
    line.append(bullet.c_str(), static_cast<size_t>(bullet.GetLength()));
    line += ' ';
    line.append(name.text, strnlen(name.text, static_cast<size_t>(name.length)));
    AppendLabelLine(out, line.data(), static_cast<int>(line.size()), width);
    for (POSITION pos = item.m_children.GetHeadPosition(); pos != nullptr;) {
      AppendItem(*item.m_children.GetNext(pos), out, line, width, depth + 1);
    }
    return;
  }
  const CString& bullet = value.length == 0 ? texts.leaf_empty : texts.leaf_value;
  line.append(static_cast<size_t>(columns + kLeafIndent), ' ');
  line.append(bullet.c_str(), static_cast<size_t>(bullet.GetLength()));
  line += ' ';
  line.append(name.text, static_cast<size_t>(name.length));
  AppendLabelLine(out, line.data(), static_cast<int>(line.size()), width);
  if (value.length != 0) AppendIndentedText(out, value.text, value.length, columns + kLeafIndent + kValueIndent, width);
}

// About the bytes an item's lines take, so that the buffer is allocated
// once rather than grown through copies into fresh memory.
size_t RoughSize(const CInfoItem& item, int width, int depth) {
  const int columns = kBaseIndent + (depth > 0 ? depth : 0) * kLevelIndent;
  size_t n = static_cast<size_t>(columns + kLeafIndent + 4 + item.m_strName.GetLength());
  const size_t value = static_cast<size_t>(item.m_strValue.GetLength());
  if (item.m_children.IsEmpty() && value != 0) {
    const int indent = columns + kLeafIndent + kValueIndent;
    const size_t piece = static_cast<size_t>(width - indent - 3 > 8 ? width - indent - 3 : 8);
    n += value + (value / piece + 1) * static_cast<size_t>(indent + 3);
  }
  for (POSITION pos = item.m_children.GetHeadPosition(); pos != nullptr;) {
    n += RoughSize(*item.m_children.GetNext(pos), width, depth + 1);
  }
  return n;
}

}  // namespace

void AppendRenderedText(const CInfoItem& item, std::string& out, int width, int depth) {
  out.reserve(out.size() + RoughSize(item, width, depth));
  std::string line;
  AppendItem(item, out, line, width, depth);
}
