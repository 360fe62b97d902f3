// A small dictionary from numeric codes read from the system (type codes,
// status codes, bit sets) to display texts.
#pragma once

#include "framework/arrays.h"
#include "framework/cstring.h"
#include "framework/object.h"

class CCodeTextEntry : public CObject {
 public:
  CCodeTextEntry(DWORD code, const CString& text) : m_dwCode(code), m_strText(text) {}
  ~CCodeTextEntry() = default;
  QELV_DELETING_DESTRUCTOR(CCodeTextEntry)

  DWORD m_dwCode;
  CString m_strText;
};

// The table's entries with typed access.
class CCodeTextEntryArray : public CObArray {
 public:
  CCodeTextEntry* GetAt(INT_PTR i) const { return static_cast<CCodeTextEntry*>(CObArray::GetAt(i)); }
  CCodeTextEntry* operator[](INT_PTR i) const { return GetAt(i); }
  INT_PTR Add(CCodeTextEntry* entry) { return CObArray::Add(entry); }
};

// Owns its entries; they keep the order they were added in, and a code
// may appear more than once.
class CCodeTextTable : public CObject {
 public:
  CCodeTextTable() = default;
  ~CCodeTextTable();
  QELV_DELETING_DESTRUCTOR(CCodeTextTable)
  CCodeTextTable(const CCodeTextTable&) = delete;
  CCodeTextTable& operator=(const CCodeTextTable&) = delete;

  void Add(DWORD code, CString text);
  int GetCount() const { return static_cast<int>(m_entries.GetSize()); }
  // Null for an index outside the table.
  CCodeTextEntry* GetAt(int index) const;
  // The text of the first entry with this code; the "unknown" label when
  // there is none.
  CString Lookup(DWORD code) const;
  // The texts of every entry whose code shares a bit with bits, joined by
  // ", "; empty when none does.
  CString LookupFlags(DWORD bits) const;

  CCodeTextEntryArray m_entries;
};
