// Growable arrays of object pointers and of strings.
#pragma once

#include <vector>

#include "framework/cstring.h"
#include "framework/object.h"

// Holds plain pointers and never deletes the objects: removing or overwriting an element, or
// destroying the array, leaves them to their owner.
class CObArray : public CObject {
 public:
  CObArray() = default;
  ~CObArray() = default;
  QELV_DELETING_DESTRUCTOR(CObArray)
  CObArray(const CObArray&) = delete;
  CObArray& operator=(const CObArray&) = delete;

  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  // Gives -1 for an empty array.
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  // New slots are null until set, and a negative size empties the array.
  void SetSize(INT_PTR size) { m_data.resize(size < 0 ? 0 : static_cast<size_t>(size), nullptr); }
  // The element accessors do not check the index; it must lie between 0 and GetUpperBound().
  CObject* GetAt(INT_PTR i) const { return m_data[static_cast<size_t>(i)]; }
  void SetAt(INT_PTR i, CObject* e) { m_data[static_cast<size_t>(i)] = e; }
  // The reference points into the vector's storage and may dangle once the size changes.
  CObject*& ElementAt(INT_PTR i) { return m_data[static_cast<size_t>(i)]; }
  CObject* operator[](INT_PTR i) const { return GetAt(i); }
  INT_PTR Add(CObject* e) {
    m_data.push_back(e);
    return GetSize() - 1;
  }
  void InsertAt(INT_PTR i, CObject* e);
  void RemoveAt(INT_PTR i, INT_PTR count = 1);
  void RemoveAll() { m_data.clear(); }

 private:
  std::vector<CObject*> m_data;
};

// Holds its strings by value. Adding a CString shares its characters through the reference count
// instead of duplicating them.
class CStringArray : public CObject {
 public:
  CStringArray() = default;
  ~CStringArray() = default;
  QELV_DELETING_DESTRUCTOR(CStringArray)

  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  void SetSize(INT_PTR size) { m_data.resize(size < 0 ? 0 : static_cast<size_t>(size)); }
  // Like ElementAt, valid only until the size changes.
  const CString& GetAt(INT_PTR i) const { return m_data[static_cast<size_t>(i)]; }
  void SetAt(INT_PTR i, const CString& s) { m_data[static_cast<size_t>(i)] = s; }
  CString& ElementAt(INT_PTR i) { return m_data[static_cast<size_t>(i)]; }
  const CString& operator[](INT_PTR i) const { return GetAt(i); }
  INT_PTR Add(const CString& s) {
    m_data.push_back(s);
    return GetSize() - 1;
  }
  void InsertAt(INT_PTR i, const CString& s);
  void RemoveAt(INT_PTR i, INT_PTR count = 1);
  void RemoveAll() { m_data.clear(); }

 private:
  std::vector<CString> m_data;
};
