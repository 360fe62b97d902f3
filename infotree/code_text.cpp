/*
 * Maps numeric codes to texts by scanning heap entries in the order they were added. Add creates
 * an entry and the table's destructor frees it. Lookups return strings of their own, while GetAt
 * lends a pointer that dies with the table.
 */
#include "infotree/code_text.h"

#include "base/app.h"
#include "res/labels.h"

CCodeTextTable::~CCodeTextTable() {
  for (INT_PTR i = 0; i < m_entries.GetSize(); ++i) delete m_entries.GetAt(i);
  m_entries.RemoveAll();
}

void CCodeTextTable::Add(DWORD code, CString text) { m_entries.Add(new CCodeTextEntry(code, text)); }

CCodeTextEntry* CCodeTextTable::GetAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_entries.GetAt(index);
}

CString CCodeTextTable::Lookup(DWORD code) const {
  for (INT_PTR i = 0; i < m_entries.GetSize(); ++i) {
    const CCodeTextEntry* entry = m_entries.GetAt(i);
    if (entry->m_dwCode == code) return entry->m_strText;
  }
  // A label the table lacks leaves the buffer empty.
  char fallback[512] = "";
  LoadLabel(fallback, sizeof(fallback), IDS_UNKNOWN);
  return CString(fallback);
}

CString CCodeTextTable::LookupFlags(DWORD bits) const {
  CString text;
  for (INT_PTR i = 0; i < m_entries.GetSize(); ++i) {
    const CCodeTextEntry* entry = m_entries.GetAt(i);
    // With codes 1 "A", 2 "B" and 4 "C", bits 5 collects ", A, C" and returns "A, C". Code 0
    // shares no bit and never matches.
    if ((entry->m_dwCode & bits) == 0) continue;
    text += ", ";
    text += entry->m_strText;
  }
  // Without the leading separator.
  return text.Mid(2);
}
