// Doubly linked list of object pointers. Nodes come from blocks of
// m_nBlockSize nodes and are recycled through a free chain. The seven
// words (vtable, head, tail, count, free chain, blocks, block size) and
// the three-word node are read in place by hosts.
#pragma once

#include <cstddef>

#include "framework/object.h"

struct __POSITION {};
typedef __POSITION* POSITION;

// A chain of raw allocation blocks.
struct CPlex {
  CPlex* pNext;
  void* data() { return this + 1; }
  static CPlex* Create(CPlex*& head, size_t count, size_t element_size);
  void FreeDataChain();
};

class CObList : public CObject {
 public:
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    CObject* data;
  };

  explicit CObList(INT_PTR block_size = 10);
  ~CObList();
  QELV_DELETING_DESTRUCTOR(CObList)
  CObList(const CObList&) = delete;
  CObList& operator=(const CObList&) = delete;

  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }

  CObject*& GetHead();
  CObject*& GetTail();
  CObject* RemoveHead();
  CObject* RemoveTail();
  POSITION AddHead(CObject* element);
  POSITION AddTail(CObject* element);
  void RemoveAll();

  POSITION GetHeadPosition() const { return reinterpret_cast<POSITION>(m_pNodeHead); }
  POSITION GetTailPosition() const { return reinterpret_cast<POSITION>(m_pNodeTail); }
  CObject*& GetNext(POSITION& pos);
  CObject* GetNext(POSITION& pos) const;
  CObject*& GetPrev(POSITION& pos);
  CObject*& GetAt(POSITION pos);
  CObject* GetAt(POSITION pos) const;
  void SetAt(POSITION pos, CObject* element);
  void RemoveAt(POSITION pos);
  POSITION InsertBefore(POSITION pos, CObject* element);
  POSITION InsertAfter(POSITION pos, CObject* element);
  POSITION Find(CObject* element, POSITION start_after = nullptr) const;
  POSITION FindIndex(INT_PTR index) const;

 protected:
  CNode* NewNode(CNode* prev, CNode* next);
  void FreeNode(CNode* node);

  CNode* m_pNodeHead;
  CNode* m_pNodeTail;
  INT_PTR m_nCount;
  CNode* m_pNodeFree;
  CPlex* m_pBlocks;
  INT_PTR m_nBlockSize;

  friend struct CObListLayout;
};
static_assert(sizeof(CObList::CNode) == 3 * sizeof(void*), "node is three words");
static_assert(sizeof(CObList) == 7 * sizeof(void*), "list is seven words");
