/*
 * Insertion and removal for both arrays, with positions outside the array adjusted or ignored.
 */
#include "framework/arrays.h"

namespace {
template <typename V>
void EraseRange(V& v, INT_PTR i, INT_PTR count) {
  INT_PTR size = static_cast<INT_PTR>(v.size());
  if (i < 0 || i >= size || count <= 0) return;
  // Avoids the sum i + count, which could overflow; 5 elements, i 3, count 9 gives 2.
  if (count > size - i) count = size - i;
  v.erase(v.begin() + i, v.begin() + i + count);
}
}  // namespace

void CObArray::InsertAt(INT_PTR i, CObject* e) {
  if (i < 0) i = 0;
  // Pads with null: inserting at 5 into 2 elements gives size 6.
  if (i > GetSize()) SetSize(i);
  m_data.insert(m_data.begin() + i, e);
}
void CObArray::RemoveAt(INT_PTR i, INT_PTR count) { EraseRange(m_data, i, count); }

void CStringArray::InsertAt(INT_PTR i, const CString& s) {
  if (i < 0) i = 0;
  if (i > GetSize()) SetSize(i);
  m_data.insert(m_data.begin() + i, s);
}
void CStringArray::RemoveAt(INT_PTR i, INT_PTR count) { EraseRange(m_data, i, count); }
