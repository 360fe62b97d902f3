#include "host/tree_io.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "framework/archive.h"
#include "framework/arrays.h"
#include "framework/file.h"
#include "infotree/info_item.h"
#include "platform/codepage.h"

namespace qelv::host {

void ItemDeleter::operator()(CInfoItem* item) const { delete item; }

namespace {

CInfoItem* CopyItem(const CInfoItem* source) {
  auto* copy = new CInfoItem();
  copy->m_strName = CString(source->m_strName.c_str(), source->m_strName.GetLength());
  copy->m_strValue = CString(source->m_strValue.c_str(), source->m_strValue.GetLength());
  copy->m_dwAttribute = source->m_dwAttribute;
  for (POSITION p = source->m_children.GetHeadPosition(); p != nullptr;) {
    copy->m_children.AddTail(CopyItem(source->m_children.GetNext(p)));
  }
  return copy;
}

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
      return Fail("child count " + std::to_string(static_cast<int32_t>(count)) + " exceeds the bytes left");
    }
    for (uint32_t i = 0; i < count; ++i) {
      auto* child = new CInfoItem();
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

// One converter for the whole tree: most texts are ASCII and copied.
nlohmann::ordered_json Json(const CInfoItem* item, TextConverter* utf8) {
  nlohmann::ordered_json j;
  j["name"] = utf8->Convert(item->m_strName.c_str());
  j["value"] = utf8->Convert(item->m_strValue.c_str());
  j["attribute"] = item->m_dwAttribute;
  nlohmann::ordered_json children = nlohmann::ordered_json::array();
  for (POSITION p = item->m_children.GetHeadPosition(); p != nullptr;) {
    children.push_back(Json(item->m_children.GetNext(p), utf8));
  }
  j["children"] = std::move(children);
  return j;
}

}  // namespace

TreePtr CopyTree(const CInfoItem* source) { return TreePtr(source == nullptr ? nullptr : CopyItem(source)); }

std::vector<uint8_t> ArchiveTree(CInfoItem* root) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  root->Serialize(ar);
  return file.Data();
}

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
  return Json(root, &utf8).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string ToText(const CInfoItem* root, int width, Encoding encoding) {
  CStringArray lines;
  root->RenderText(lines, width, 0);
  std::string out;
  size_t total = 0;
  for (INT_PTR i = 0; i < lines.GetSize(); ++i) total += std::strlen(lines[i].c_str()) + 1;
  out.reserve(total);
  for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
    out += lines[i].c_str();
    out += '\n';
  }
  return encoding == Encoding::kUtf8 ? TextConverter(Conversion::kCp932ToUtf8).Convert(out) : out;
}

}  // namespace qelv::host
