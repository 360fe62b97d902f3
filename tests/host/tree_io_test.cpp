// The host's JSON of a tree: the JSON library's own layout at an indent of
// two, texts converted to UTF-8 and escaped as the library escapes them.
#include "host/tree_io.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "infotree/info_item.h"
#include "platform/codepage.h"

namespace {

// Walks the tree depth first and builds the expected document without calling ToJson. ordered_json
// keeps insertion order, so the order of these assignments fixes the order of the keys; a plain
// json object would sort them by name.
nlohmann::ordered_json Reference(const CInfoItem* item, qelv::TextConverter* utf8) {
  nlohmann::ordered_json j;
  // c_str() ends at the first NUL, so the child named with the nine bytes "zero\0byte" is expected
  // as "zero".
  j["name"] = utf8->Convert(item->m_strName.c_str());
  j["value"] = utf8->Convert(item->m_strValue.c_str());
  j["attribute"] = item->m_dwAttribute;
  // An explicit array makes a childless item dump as []; a default-constructed value would dump as
  // null.
  nlohmann::ordered_json children = nlohmann::ordered_json::array();
  for (POSITION p = item->m_children.GetHeadPosition(); p != nullptr;) {
    children.push_back(Reference(item->m_children.GetNext(p), utf8));
  }
  j["children"] = std::move(children);
  return j;
}

TEST(ToJson, AsTheLibraryWritesIt) {
  const char* const texts[] = {
      "", "plain", "q\"uote", "back\\slash", "tab\tnew\nline\r", "\x01\x1f\x7f", "\x83\x4a\x83\x69 CPU\x8f\xee\x95\xf1",
      "\xb1\xb2 half-width", "lead at end\x95", "\x85\x40 unassigned", "\xfd\xfe\xff", "/slash",
  };
  CInfoItem root;
  root.SetNameValue("root", "r");
  root.m_dwAttribute = 0xFFFFFFFFu;
  CInfoItem* group = root.AddChild(CString("group"), CString());
  for (const char* t : texts) {
    CInfoItem* leaf = group->AddChild(CString(t), CString(t));
    leaf->m_dwAttribute = 7;
  }
  group->AddChild(CString("zero\0byte", 9), CString("v\0w", 3));
  root.AddChild(CString("last"), CString());
  qelv::TextConverter utf8(qelv::Conversion::kCp932ToUtf8);
  // Without the replace handler dump throws on invalid UTF-8. It also writes no final newline, so
  // one is appended.
  const std::string want =
      Reference(&root, &utf8).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  EXPECT_EQ(want, qelv::host::ToJson(&root));

  CInfoItem leaf;
  EXPECT_EQ("{\n  \"name\": \"\",\n  \"value\": \"\",\n  \"attribute\": 0,\n  \"children\": []\n}\n",
            qelv::host::ToJson(&leaf));
}

}  // namespace
