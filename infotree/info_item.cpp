/*
 * Creates, copies, writes and frees the nodes of a result tree. Each node owns the children in its
 * list: AddChild and AppendChild put them at the tail, and Clear, which the destructor also runs,
 * unlinks and deletes them. Clone, Clear and Serialize recurse through those lists, so stack use
 * grows with the depth of the tree.
 */
#include "infotree/info_item.h"

#include "platform/win_kernel.h"

CInfoItem::CInfoItem() : m_dwAttribute(0) {}

CInfoItem::~CInfoItem() { Clear(); }

void CInfoItem::Clear() {
  while (!m_children.IsEmpty()) {
    CInfoItem* child = m_children.RemoveHead();
    OutputDebugStringA(m_strName);
    OutputDebugStringA("  ");
    OutputDebugStringA(m_strValue);
    OutputDebugStringA(">");
    child->Clear();
    delete child;
    OutputDebugStringA("<");
    OutputDebugStringA(m_strName);
    OutputDebugStringA("\n");
  }
  m_strName.Empty();
  m_strValue.Empty();
}

CInfoItem* CInfoItem::Clone() const {
  // The recursive calls below repeat this descent for each child, so wrappers vanish at inner
  // levels too. A skipped wrapper's attribute word is not carried over.
  const CInfoItem* self = this;
  // A chain of unnamed single-child wrappers collapses to what it wraps.
  while (self->m_children.GetCount() == 1 && self->m_strValue.IsEmpty() && self->m_strName.IsEmpty()) {
    self = self->m_children.GetAt(self->m_children.GetHeadPosition());
  }
  CInfoItem* copy = new CInfoItem();
  copy->m_strName = self->m_strName;
  copy->m_strValue = self->m_strValue;
  copy->m_dwAttribute |= self->m_dwAttribute;
  for (POSITION pos = self->m_children.GetHeadPosition(); pos != nullptr;) {
    copy->m_children.AddTail(self->m_children.GetNext(pos)->Clone());
  }
  return copy;
}

CInfoItem* CloneInfoItem(const CInfoItem* source) { return source->Clone(); }

void AppendChild(CInfoItem* parent, std::unique_ptr<CInfoItem> child) {
  if (child == nullptr) return;
  parent->m_children.AddTail(child.get());
  // Released only once the list holds the child; if AddTail throws, the unique_ptr still frees it.
  child.release();
}

void AppendChild(CInfoItem* parent, CInfoItem* child) { AppendChild(parent, std::unique_ptr<CInfoItem>(child)); }

void CInfoItem::Serialize(CArchive& ar) {
  if (ar.IsLoading()) return;
  try {
    ar << m_strName;
    ar << m_strValue;
    ar << m_dwAttribute;
    // The count goes before the children, telling a reader how many nodes follow at this level.
    ar << static_cast<LONG>(m_children.GetCount());
    for (POSITION pos = m_children.GetHeadPosition(); pos != nullptr;) {
      m_children.GetNext(pos)->Serialize(ar);
    }
  } catch (const CFileException&) {
    // Writing stops where it failed; what was written stays.
  }
}

CInfoItem* CInfoItem::AddChild(const CString& name, const CString& value) {
  CInfoItem* child = new CInfoItem();
  child->m_strName = name;
  child->m_strValue = value;
  m_children.AddTail(child);
  return child;
}

CInfoItem* CInfoItem::AddChildOrDefault(const CString& name, const CString& value, const CString& default_value) {
  return AddChild(name, value.IsEmpty() ? default_value : value);
}
