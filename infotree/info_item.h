// One node of every result tree: name, value, attribute word and the
// ordered child list. The object layout is read in place by hosts:
// vtable, name, value, attribute, then the seven-word child list.
#pragma once

#include <cstddef>
#include <memory>

#include "framework/archive.h"
#include "framework/arrays.h"
#include "framework/cstring.h"
#include "framework/oblist.h"

// Attribute word: flags in bits 0-7, kind in bits 8-15, order key in 24-31.
enum : DWORD {
  INFO_KIND_MASK = 0x0000FF00,
  INFO_KIND_INSTANCE = 0x0400,
  INFO_KIND_VALUE = 0x0800,
  INFO_KIND_LIST = 0x1000,
};

class CInfoItem;

class CInfoItemList : public CObList {
 public:
  CInfoItemList() : CObList(10) {}
  CInfoItem*& GetHead() { return reinterpret_cast<CInfoItem*&>(CObList::GetHead()); }
  CInfoItem* RemoveHead() { return reinterpret_cast<CInfoItem*>(CObList::RemoveHead()); }
  CInfoItem* RemoveTail() { return reinterpret_cast<CInfoItem*>(CObList::RemoveTail()); }
  POSITION AddHead(CInfoItem* item) { return CObList::AddHead(reinterpret_cast<CObject*>(item)); }
  POSITION AddTail(CInfoItem* item) { return CObList::AddTail(reinterpret_cast<CObject*>(item)); }
  CInfoItem* GetNext(POSITION& pos) const { return reinterpret_cast<CInfoItem*>(CObList::GetNext(pos)); }
  CInfoItem* GetAt(POSITION pos) const { return reinterpret_cast<CInfoItem*>(CObList::GetAt(pos)); }
  POSITION InsertBefore(POSITION pos, CInfoItem* item) {
    return CObList::InsertBefore(pos, reinterpret_cast<CObject*>(item));
  }
};

class CInfoItem : public CObject {
 public:
  CInfoItem();
  ~CInfoItem();
  QELV_DELETING_DESTRUCTOR(CInfoItem)
  CInfoItem(const CInfoItem&) = delete;
  CInfoItem& operator=(const CInfoItem&) = delete;

  void Serialize(CArchive& ar) override;

  // Frees every descendant (tracing each removal to the debugger output)
  // and empties the name and the value; the attribute word stays.
  void Clear();
  // Deep copy; an unnamed, valueless wrapper of exactly one child is
  // skipped and its child copied instead.
  CInfoItem* Clone() const;

  // Creators: a new child at the tail, owned by this item.
  CInfoItem* AddChild(const CString& name, const CString& value);
  CInfoItem* AddChild(UINT name_id, UINT value_id);
  CInfoItem* AddChild(UINT name_id, const CString& value);
  CInfoItem* AddChildOrDefault(const CString& name, const CString& value, const CString& default_value);
  CInfoItem* AddChildOrDefault(UINT name_id, UINT value_id, const CString& default_value);
  CInfoItem* AddChildOrDefault(UINT name_id, const CString& value, const CString& default_value);

  void SetName(const CString& name) { m_strName = name; }
  void SetValue(const CString& value) { m_strValue = value; }
  void SetNameValue(const CString& name, const CString& value) {
    m_strName = name;
    m_strValue = value;
  }
  BOOL SetNameLabel(UINT id);
  BOOL SetValueLabel(UINT id);

  // Queries and reshaping of the direct children.
  void SortByName(BOOL case_sensitive);
  void SortByNameDescending(BOOL case_sensitive);
  void SortByOrderKey();
  void ReverseChildren();
  BOOL HasSimilarChild(const CInfoItem* item) const;
  BOOL HasSimilarChild(const CInfoItem& item) const { return HasSimilarChild(&item); }
  CInfoItem* FindChild(CString name) const;

  // Text rendering.
  void GetDisplayTexts(CString& name, CString& value) const;
  void RenderText(CStringArray& lines, int width, int depth) const;

  INT_PTR GetChildCount() const { return m_children.GetCount(); }

  CString m_strName;
  CString m_strValue;
  DWORD m_dwAttribute;
  CInfoItemList m_children;
};

// Appends child to parent's children; parent owns it from then on, and a
// child that cannot be appended is freed, never leaked. A null child is
// not appended.
void AppendChild(CInfoItem* parent, std::unique_ptr<CInfoItem> child);
void AppendChild(CInfoItem* parent, CInfoItem* child);

// The same deep copy as a free function.
CInfoItem* CloneInfoItem(const CInfoItem* source);

// Free queries over the direct children of parent.
int KeepInstanceChildren(CInfoItem* parent);
CInfoItem* GetChildAt(CInfoItem* parent, int index);
CInfoItem* FindNthChildOfKind(CInfoItem* parent, int n, DWORD kind);
CInfoItem* FindNthInstance(CInfoItem* parent, int n);
CInfoItem* FindNthValueItem(CInfoItem* parent, int n);
CInfoItem* FindNthListItem(CInfoItem* parent, int n);
CInfoItem* FindChildOfKind(CInfoItem* parent, CString name, DWORD kind);
CInfoItem* FindInstanceByName(CInfoItem* parent, CString name);
CInfoItem* FindValueItemByName(CInfoItem* parent, CString name);
CInfoItem* FindListItemByName(CInfoItem* parent, CString name);
CString GetChildValueText(CInfoItem* parent, CString name, DWORD kind);
CString GetValueText(CInfoItem* parent, CString name);
CString GetInstanceValueText(CInfoItem* parent, CString name);
CString GetListFirstText(CInfoItem* parent, CString name);

// The layout hosts rely on.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#if defined(__i386__)
static_assert(sizeof(CInfoItem) == 44, "item is 44 bytes on 32-bit x86");
static_assert(sizeof(CInfoItemList) == 28, "list is 28 bytes on 32-bit x86");
#endif
static_assert(offsetof(CInfoItem, m_strName) == 1 * sizeof(void*), "name follows the vtable");
static_assert(offsetof(CInfoItem, m_strValue) == 2 * sizeof(void*), "value follows the name");
static_assert(offsetof(CInfoItem, m_dwAttribute) == 3 * sizeof(void*), "attribute follows the value");
static_assert(offsetof(CInfoItem, m_children) == 4 * sizeof(void*), "children follow the attribute");
#pragma GCC diagnostic pop
