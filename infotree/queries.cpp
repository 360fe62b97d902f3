// Searches, sorts and reshaping of one level of a tree.
#include "infotree/info_item.h"

#include <cstring>

#include "platform/win_kernel.h"

namespace {

// Drops the flags and the order key: 0x05000401 gives 0x0400, INFO_KIND_INSTANCE.
DWORD KindOf(const CInfoItem* item) { return item->m_dwAttribute & INFO_KIND_MASK; }

// Rebuilds the children by insertion: c goes before the first e for which
// comes_before(c, e); equal keys keep their order.
template <typename Before>
void InsertionSort(CInfoItemList& children, Before comes_before) {
  // The nodes move to pending and back one by one, so none is copied or freed and pointers to them
  // stay valid. The work grows with the square of the child count.
  CInfoItemList pending;
  while (!children.IsEmpty()) pending.AddTail(children.RemoveHead());
  while (!pending.IsEmpty()) {
    CInfoItem* c = pending.RemoveHead();
    POSITION before = nullptr;
    for (POSITION p = children.GetHeadPosition(); p != nullptr;) {
      // GetNext moves p on, so the position of the element being tested is kept for InsertBefore.
      POSITION here = p;
      // The comparisons passed in are strict, which keeps equal keys in order: for 3, 1, 3 the
      // last 3 comes before nothing already placed and goes to the tail.
      if (comes_before(c, children.GetNext(p))) {
        before = here;
        break;
      }
    }
    if (before != nullptr) {
      children.InsertBefore(before, c);
    } else {
      children.AddTail(c);
    }
  }
}

CString SortKey(const CString& name, BOOL case_sensitive) {
  // Works on a copy, so the item's stored name keeps its case.
  CString key(name);
  if (!case_sensitive) key.MakeUpper();
  return key;
}

}  // namespace

void CInfoItem::SortByName(BOOL case_sensitive) {
  InsertionSort(m_children, [case_sensitive](const CInfoItem* c, const CInfoItem* e) {
    return SortKey(c->m_strName, case_sensitive).Compare(SortKey(e->m_strName, case_sensitive)) < 0;
  });
}

void CInfoItem::SortByNameDescending(BOOL case_sensitive) {
  InsertionSort(m_children, [case_sensitive](const CInfoItem* c, const CInfoItem* e) {
    // Reverses the test rather than the finished list; SortByName followed by ReverseChildren
    // would also turn round items with equal names.
    return SortKey(c->m_strName, case_sensitive).Compare(SortKey(e->m_strName, case_sensitive)) > 0;
  });
}

void CInfoItem::SortByOrderKey() {
  InsertionSort(m_children, [](const CInfoItem* c, const CInfoItem* e) {
    // The attribute word is unsigned, so the shift yields 0 to 255: a top byte of 0x80 sorts as
    // 128, after 0x7F.
    return (c->m_dwAttribute >> 24) < (e->m_dwAttribute >> 24);
  });
}

void CInfoItem::ReverseChildren() {
  // Taking from the head of pending and adding at the head of the children turns A, B, C into C,
  // B, A.
  CInfoItemList pending;
  while (!m_children.IsEmpty()) pending.AddTail(m_children.RemoveHead());
  while (!pending.IsEmpty()) m_children.AddHead(pending.RemoveHead());
}

BOOL CInfoItem::HasSimilarChild(const CInfoItem* item) const {
  for (POSITION pos = m_children.GetHeadPosition(); pos != nullptr;) {
    const CInfoItem* c = m_children.GetNext(pos);
    // A shallow comparison: the number of children must agree, but their contents and the
    // attribute words are not looked at.
    if (c->m_strName == item->m_strName && c->m_strValue == item->m_strValue &&
        c->m_children.GetCount() == item->m_children.GetCount()) {
      return TRUE;
    }
  }
  return FALSE;
}

// Takes the first child with the name whatever its kind, unlike FindChildOfKind.
CInfoItem* CInfoItem::FindChild(CString name) const {
  for (POSITION pos = m_children.GetHeadPosition(); pos != nullptr;) {
    CInfoItem* c = m_children.GetNext(pos);
    if (c->m_strName == name) return c;
  }
  return nullptr;
}

// Deletes the direct children of other kinds with their subtrees, so pointers into those are dead
// afterwards. Returns how many children remain.
int KeepInstanceChildren(CInfoItem* parent) {
  if (parent == nullptr || parent->m_children.IsEmpty()) return 0;
  int count = 0;
  POSITION pos = parent->m_children.GetHeadPosition();
  while (pos != nullptr) {
    // pos has already moved to the next child when the current one is removed, so the walk
    // survives RemoveAt.
    POSITION here = pos;
    CInfoItem* c = parent->m_children.GetNext(pos);
    if (KindOf(c) == INFO_KIND_INSTANCE) {
      ++count;
    } else {
      parent->m_children.RemoveAt(here);
      c->Clear();
      delete c;
    }
  }
  return count;
}

CInfoItem* GetChildAt(CInfoItem* parent, int index) {
  if (parent == nullptr || parent->m_children.IsEmpty()) return nullptr;
  POSITION pos = parent->m_children.FindIndex(index);
  return pos == nullptr ? nullptr : parent->m_children.GetAt(pos);
}

// n counts from zero among the children of that kind only: with a value item followed by two
// instances, instance 1 is the third child. Null past the last match lets callers loop with a
// rising n until it ends.
CInfoItem* FindNthChildOfKind(CInfoItem* parent, int n, DWORD kind) {
  if (parent == nullptr || parent->m_children.IsEmpty()) return nullptr;
  int counter = 0;
  for (POSITION pos = parent->m_children.GetHeadPosition(); pos != nullptr;) {
    CInfoItem* c = parent->m_children.GetNext(pos);
    if (KindOf(c) == kind) {
      if (counter == n) return c;
      ++counter;
    }
  }
  return nullptr;
}

CInfoItem* FindNthInstance(CInfoItem* parent, int n) { return FindNthChildOfKind(parent, n, INFO_KIND_INSTANCE); }
CInfoItem* FindNthValueItem(CInfoItem* parent, int n) { return FindNthChildOfKind(parent, n, INFO_KIND_VALUE); }
CInfoItem* FindNthListItem(CInfoItem* parent, int n) { return FindNthChildOfKind(parent, n, INFO_KIND_LIST); }

CInfoItem* FindChildOfKind(CInfoItem* parent, CString name, DWORD kind) {
  if (parent == nullptr || parent->m_children.IsEmpty()) return nullptr;
  for (POSITION pos = parent->m_children.GetHeadPosition(); pos != nullptr;) {
    CInfoItem* c = parent->m_children.GetNext(pos);
    if (KindOf(c) == kind && c->m_strName == name) return c;
  }
  return nullptr;
}

CInfoItem* FindInstanceByName(CInfoItem* parent, CString name) {
  return FindChildOfKind(parent, name, INFO_KIND_INSTANCE);
}
CInfoItem* FindValueItemByName(CInfoItem* parent, CString name) {
  return FindChildOfKind(parent, name, INFO_KIND_VALUE);
}
CInfoItem* FindListItemByName(CInfoItem* parent, CString name) { return FindChildOfKind(parent, name, INFO_KIND_LIST); }

CString GetChildValueText(CInfoItem* parent, CString name, DWORD kind) {
  CString text;
  // A missing child and an empty value both end as the empty text, so callers cannot tell them
  // apart.
  if (CInfoItem* c = FindChildOfKind(parent, name, kind)) text = c->m_strValue;
  // Quotes are recognised only at the very ends: a quoted " 12 " loses its quotes and then its
  // blanks, giving 12, but blanks outside the quotes keep the quotes in place. A lone quote gives
  // the empty text, as Mid would otherwise get a length of -1.
  int len = text.GetLength();
  // One pair of enclosing quotes first, then the blanks.
  if (len >= 1 && text[0] == '"' && text[len - 1] == '"') text = len == 1 ? CString() : text.Mid(1, len - 2);
  text.TrimRight();
  text.TrimLeft();
  return text;
}

CString GetValueText(CInfoItem* parent, CString name) { return GetChildValueText(parent, name, INFO_KIND_VALUE); }
CString GetInstanceValueText(CInfoItem* parent, CString name) {
  return GetChildValueText(parent, name, INFO_KIND_INSTANCE);
}

// Returns what stands between the first two quotes of a list's text, and the empty text when no
// quote is closed.
CString GetListFirstText(CInfoItem* parent, CString name) {
  CString text = GetChildValueText(parent, name, INFO_KIND_LIST);
  const char* s = text;
  int open = -1;
  for (int i = 0; s[i] != '\0';) {
    // Double-byte characters are stepped over whole, so only single-byte ones are compared with
    // the quote. The check for the terminator keeps a lead byte at the very end from carrying i
    // past it.
    if (IsDBCSLeadByte(static_cast<BYTE>(s[i])) && s[i + 1] != '\0') {
      i += 2;
      continue;
    }
    if (s[i] == '"') {
      if (open < 0) {
        open = i;
      } else {
        // For {"A","B"} the quotes are at 1 and 3, so the length is 3 - 1 - 1 = 1 and the result
        // is A. Longer texts are cut at 1023 bytes.
        int len = i - open - 1;
        return CString(s + open + 1, len > 1023 ? 1023 : len);
      }
    }
    ++i;
  }
  return CString();
}
