/*
 * Turns a report tree into archive bytes, JSON or text, and rebuilds a tree from archive bytes.
 * Writing an archive is left to the tree's own Serialize; reading goes through Reader, a cursor
 * that takes each item before its children and stops at the first fault. JSON output walks the
 * tree twice, to estimate the buffer and then to fill it, so both walks must step the indent
 * alike. Tree texts are taken as code page 932 and converted only on the way out to UTF-8.
 */
#include "host/tree_io.h"

#include <cstring>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/archive.h"
#include "framework/arrays.h"
#include "framework/file.h"
#include "infotree/info_item.h"
#include "infotree/render.h"
#include "platform/codepage.h"

namespace qelv::host {

// Defined here because deleting needs the complete CInfoItem, which the header only declares.
void ItemDeleter::operator()(CInfoItem* item) const { delete item; }

namespace {

// Borrows the caller's bytes, which must outlive it. Each read checks its length before moving
// pos_, so pos_ never passes size_ and size_ - pos_ cannot wrap.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : data_(bytes.data()), size_(bytes.size()) {}

  bool Item(CInfoItem* item, int depth) {
    if (depth > kMaxArchiveDepth) return Fail("nested deeper than " + std::to_string(kMaxArchiveDepth) + " levels");
    uint32_t attribute = 0, count = 0;
    if (!Text(&item->m_strName) || !Text(&item->m_strValue) || !U32(&attribute, "attribute") ||
        !U32(&count, "child count")) {
      return false;
    }
    item->m_dwAttribute = attribute;
    // Every child takes at least ten bytes.
    if (static_cast<int32_t>(count) < 0 || count > (size_ - pos_) / 10) {
      // Ten is two one-byte text lengths plus two four-byte numbers. With 25 bytes left a count of
      // 2 passes and 3 is refused before any child is allocated.
      return Fail("child count " + std::to_string(static_cast<int32_t>(count)) + " exceeds the bytes left");
    }
    for (uint32_t i = 0; i < count; ++i) {
      auto* child = new CInfoItem();
      // Linked before it is filled, so a child that fails halfway still hangs from the root the
      // caller owns.
      item->m_children.AddTail(child);
      if (!Item(child, depth + 1)) return false;
    }
    return true;
  }

  bool AtEnd() {
    if (pos_ == size_) return true;
    return Fail(std::to_string(size_ - pos_) + " trailing bytes");
  }
  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& why) {
    // The first reason wins. A failed Need has not moved pos_, so the offset is where the missing
    // field starts.
    if (error_.empty()) error_ = "offset " + std::to_string(pos_) + ": " + why;
    return false;
  }
  bool Need(size_t n, const char* what) {
    if (size_ - pos_ < n) return Fail(std::string("cut short in ") + what);
    return true;
  }
  bool U8(uint8_t* v, const char* what) {
    if (!Need(1, what)) return false;
    *v = data_[pos_++];
    return true;
  }
  bool U16(uint16_t* v, const char* what) {
    if (!Need(2, what)) return false;
    *v = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return true;
  }
  bool U32(uint32_t* v, const char* what) {
    if (!Need(4, what)) return false;
    *v = static_cast<uint32_t>(data_[pos_]) | static_cast<uint32_t>(data_[pos_ + 1]) << 8 |
         static_cast<uint32_t>(data_[pos_ + 2]) << 16 | static_cast<uint32_t>(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return true;
  }
  // The length takes one byte below 255, else 0xFF and two bytes, else 0xFF, 0xFFFF and four
  // bytes. A text of 300 bytes thus starts FF 2C 01.
  bool Text(CString* out) {
    uint8_t b = 0;
    if (!U8(&b, "text length")) return false;
    uint32_t len = b;
    if (b == 0xFF) {
      uint16_t w = 0;
      if (!U16(&w, "text length")) return false;
      len = w;
      if (w == 0xFFFF && !U32(&len, "text length")) return false;
      // Only the shortest form is an archive's: a writer never spends
      // three bytes on a length below 255 or seven on one below 65534.
      if ((w != 0xFFFF && len < 0xFF) || (w == 0xFFFF && len < 0xFFFE)) {
        return Fail("text length " + std::to_string(len) + " in a longer form than its own");
      }
    }
    if (len > size_ - pos_) return Fail("text of " + std::to_string(len) + " bytes runs past the end");
    *out = CString(reinterpret_cast<const char*>(data_ + pos_), static_cast<int>(len));
    pos_ += len;
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  std::string error_;
};

// A text as the JSON library writes it: valid UTF-8 with nothing to
// escape is copied between quotes; anything else goes through the library.
bool PlainJsonText(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  // Takes a lead byte and its k trail bytes, moving p only on success. Just the first trail byte
  // has a range of its own: it shuts out overlong forms after E0 and F0, surrogates after ED (ED
  // A0 80 fails) and values above U+10FFFF after F4.
  auto trail = [&](int k, unsigned char low, unsigned char high) {
    if (end - p <= k) return false;
    if (p[1] < low || p[1] > high) return false;
    for (int i = 2; i <= k; ++i) {
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    }
    p += k + 1;
    return true;
  };
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      if (c < 0x20 || c == '"' || c == '\\') return false;
      ++p;
    } else if (c >= 0xC2 && c <= 0xDF) {
      if (!trail(1, 0x80, 0xBF)) return false;
    } else if (c == 0xE0) {
      if (!trail(2, 0xA0, 0xBF)) return false;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
      if (!trail(2, 0x80, 0xBF)) return false;
    } else if (c == 0xED) {
      if (!trail(2, 0x80, 0x9F)) return false;
    } else if (c == 0xF0) {
      if (!trail(3, 0x90, 0xBF)) return false;
    } else if (c >= 0xF1 && c <= 0xF3) {
      if (!trail(3, 0x80, 0xBF)) return false;
    } else if (c == 0xF4) {
      if (!trail(3, 0x80, 0x8F)) return false;
    } else {
      // 80 to C1 and F5 to FF cannot begin a valid sequence.
      return false;
    }
  }
  return true;
}

void AppendJsonText(std::string& out, const std::string& s) {
  if (PlainJsonText(s)) {
    out += '"';
    out += s;
    out += '"';
    return;
  }
  // Non-ASCII text stays unescaped, as in the plain path, and invalid UTF-8 becomes U+FFFD where
  // the library would otherwise throw.
  out += nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// About the bytes AppendJson writes for an item at an indent, texts grown
// by half in UTF-8: the buffer is then allocated once, not grown by copies
// into fresh memory.
size_t RoughJsonSize(const CInfoItem* item, size_t indent) {
  // The six indents are the parent's before the opening brace, four before the keys and one before
  // the closing brace; 78 covers keys, punctuation and a ten-digit attribute. It is an estimate,
  // not a bound: out still grows if a text more than half again its size comes along.
  size_t n = 6 * indent + 78 +
             (static_cast<size_t>(item->m_strName.GetLength()) + static_cast<size_t>(item->m_strValue.GetLength())) * 3 / 2;
  for (POSITION p = item->m_children.GetHeadPosition(); p != nullptr;) {
    n += RoughJsonSize(item->m_children.GetNext(p), indent + 4);
  }
  return n;
}

// The library's layout at an indent of two, written straight into out:
// one converter for the whole tree, most texts ASCII and copied.
void AppendJson(const CInfoItem* item, TextConverter* utf8, size_t indent, std::string& out) {
  // The caller has already indented the opening brace and writes whatever follows the closing one.
  const size_t inner = indent + 2;
  out += "{\n";
  out.append(inner, ' ');
  out += "\"name\": ";
  AppendJsonText(out, utf8->Convert(item->m_strName.c_str()));
  out += ",\n";
  out.append(inner, ' ');
  out += "\"value\": ";
  AppendJsonText(out, utf8->Convert(item->m_strValue.c_str()));
  out += ",\n";
  out.append(inner, ' ');
  out += "\"attribute\": ";
  out += std::to_string(item->m_dwAttribute);
  out += ",\n";
  out.append(inner, ' ');
  out += "\"children\": ";
  if (item->m_children.IsEmpty()) {
    out += "[]";
  } else {
    out += "[\n";
    for (POSITION p = item->m_children.GetHeadPosition(); p != nullptr;) {
      out.append(inner + 2, ' ');
      AppendJson(item->m_children.GetNext(p), utf8, inner + 2, out);
      // GetNext has already moved p on, so null here means the child just written was the last and
      // takes no comma.
      out += p != nullptr ? ",\n" : "\n";
    }
    out.append(inner, ' ');
    out += ']';
  }
  out += '\n';
  out.append(indent, ' ');
  out += '}';
}

}  // namespace

std::vector<uint8_t> ArchiveTree(CInfoItem* root) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  root->Serialize(ar);
  return file.Data();
}

// Null on failure, with the reason in error, which is left untouched on success. A partly read
// tree is released with root.
TreePtr ReadArchive(const std::vector<uint8_t>& bytes, std::string* error) {
  TreePtr root(new CInfoItem());
  Reader reader(bytes);
  if (!reader.Item(root.get(), 0) || !reader.AtEnd()) {
    *error = reader.error();
    return TreePtr();
  }
  return root;
}

std::string ToJson(const CInfoItem* root) {
  TextConverter utf8(Conversion::kCp932ToUtf8);
  std::string out;
  out.reserve(RoughJsonSize(root, 0) + 1);
  AppendJson(root, &utf8, 0, out);
  out += '\n';
  return out;
}

// Lines are laid out to width on the code page 932 text; conversion comes afterwards and does not
// lay them out again.
std::string ToText(const CInfoItem* root, int width, Encoding encoding) {
  std::string out;
  AppendRenderedText(*root, out, width, 0);
  return encoding == Encoding::kUtf8 ? TextConverter(Conversion::kCp932ToUtf8).Convert(out) : out;
}

}  // namespace qelv::host
