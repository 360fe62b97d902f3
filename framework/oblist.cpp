/*
 * Implements the list on nodes carved out of malloc blocks. An insertion takes a node from the
 * free chain through NewNode, which adds a block when the chain is empty, and then joins the
 * neighbours to it; a removal unlinks the node first and hands it to FreeNode last. A POSITION is
 * simply a node's address, so it holds until that node is removed or the list is emptied. The list
 * stores the object pointers only and does not delete the objects.
 */
#include "framework/oblist.h"

#include <cstdlib>
#include <new>

// Allocates the header and the elements as one piece: with 8-byte pointers, 10 nodes of 24 bytes
// take 8 + 240 = 248 bytes. The new block becomes head, and its elements are left uninitialized.
CPlex* CPlex::Create(CPlex*& head, size_t count, size_t element_size) {
  void* block = std::malloc(sizeof(CPlex) + count * element_size);
  if (block == nullptr) throw std::bad_alloc();
  CPlex* p = static_cast<CPlex*>(block);
  p->pNext = head;
  head = p;
  return p;
}

void CPlex::FreeDataChain() {
  CPlex* p = this;
  while (p != nullptr) {
    // Read the link before the block that holds it is freed.
    CPlex* next = p->pNext;
    std::free(p);
    p = next;
  }
}

// Allocates nothing until the first insertion. A block size below 1 becomes 10, since NewNode
// needs at least one node from a new block.
CObList::CObList(INT_PTR block_size)
    : m_pNodeHead(nullptr),
      m_pNodeTail(nullptr),
      m_nCount(0),
      m_pNodeFree(nullptr),
      m_pBlocks(nullptr),
      m_nBlockSize(block_size < 1 ? 10 : block_size) {}

CObList::~CObList() { RemoveAll(); }

void CObList::RemoveAll() {
  m_nCount = 0;
  // All three chains point into the blocks, so they are dropped together with them.
  m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
  if (m_pBlocks != nullptr) m_pBlocks->FreeDataChain();
  m_pBlocks = nullptr;
}

// Sets only the new node's own links; the caller must still update the neighbours, head and tail.
// If the allocation throws, the list's links and count are unchanged.
CObList::CNode* CObList::NewNode(CNode* prev, CNode* next) {
  if (m_pNodeFree == nullptr) {
    // A new block: chain its nodes onto the free list, last first.
    CPlex* block = CPlex::Create(m_pBlocks, static_cast<size_t>(m_nBlockSize), sizeof(CNode));
    // Going from the last node to the first makes the chain run in address order: of 10 nodes,
    // node 9 is pushed first and node 0 is handed out first.
    CNode* node = static_cast<CNode*>(block->data()) + (m_nBlockSize - 1);
    for (INT_PTR i = m_nBlockSize - 1; i >= 0; --i, --node) {
      node->pNext = m_pNodeFree;
      m_pNodeFree = node;
    }
  }
  CNode* node = m_pNodeFree;
  m_pNodeFree = m_pNodeFree->pNext;
  node->pPrev = prev;
  node->pNext = next;
  node->data = nullptr;
  ++m_nCount;
  return node;
}

// The node must already be unlinked. When it was the last one, its memory is gone on return.
void CObList::FreeNode(CNode* node) {
  node->pNext = m_pNodeFree;
  m_pNodeFree = node;
  --m_nCount;
  // An empty list gives its blocks back.
  if (m_nCount == 0) RemoveAll();
}

// The list must not be empty here, as the head is not checked; the same holds for GetTail.
CObject*& CObList::GetHead() { return m_pNodeHead->data; }
CObject*& CObList::GetTail() { return m_pNodeTail->data; }

POSITION CObList::AddHead(CObject* element) {
  CNode* node = NewNode(nullptr, m_pNodeHead);
  node->data = element;
  if (m_pNodeHead != nullptr) {
    m_pNodeHead->pPrev = node;
  } else {
    m_pNodeTail = node;
  }
  m_pNodeHead = node;
  return reinterpret_cast<POSITION>(node);
}

POSITION CObList::AddTail(CObject* element) {
  CNode* node = NewNode(m_pNodeTail, nullptr);
  node->data = element;
  if (m_pNodeTail != nullptr) {
    m_pNodeTail->pNext = node;
  } else {
    m_pNodeHead = node;
  }
  m_pNodeTail = node;
  return reinterpret_cast<POSITION>(node);
}

CObject* CObList::RemoveHead() {
  if (m_pNodeHead == nullptr) return nullptr;
  CNode* old = m_pNodeHead;
  // Copied out now, because FreeNode may free the block that holds the node.
  CObject* element = old->data;
  m_pNodeHead = old->pNext;
  if (m_pNodeHead != nullptr) {
    m_pNodeHead->pPrev = nullptr;
  } else {
    m_pNodeTail = nullptr;
  }
  FreeNode(old);
  return element;
}

CObject* CObList::RemoveTail() {
  if (m_pNodeTail == nullptr) return nullptr;
  CNode* old = m_pNodeTail;
  CObject* element = old->data;
  m_pNodeTail = old->pPrev;
  if (m_pNodeTail != nullptr) {
    m_pNodeTail->pNext = nullptr;
  } else {
    m_pNodeHead = nullptr;
  }
  FreeNode(old);
  return element;
}

// Returns the element at pos and moves pos on, to null after the last one. pos must not be null on
// entry.
CObject*& CObList::GetNext(POSITION& pos) {
  CNode* node = reinterpret_cast<CNode*>(pos);
  pos = reinterpret_cast<POSITION>(node->pNext);
  return node->data;
}

CObject* CObList::GetNext(POSITION& pos) const {
  CNode* node = reinterpret_cast<CNode*>(pos);
  pos = reinterpret_cast<POSITION>(node->pNext);
  return node->data;
}

CObject*& CObList::GetPrev(POSITION& pos) {
  CNode* node = reinterpret_cast<CNode*>(pos);
  pos = reinterpret_cast<POSITION>(node->pPrev);
  return node->data;
}

CObject*& CObList::GetAt(POSITION pos) { return reinterpret_cast<CNode*>(pos)->data; }
CObject* CObList::GetAt(POSITION pos) const { return reinterpret_cast<CNode*>(pos)->data; }
void CObList::SetAt(POSITION pos, CObject* element) { reinterpret_cast<CNode*>(pos)->data = element; }

void CObList::RemoveAt(POSITION pos) {
  CNode* old = reinterpret_cast<CNode*>(pos);
  // Head and tail are tested separately, so a sole node takes both first branches and leaves both
  // pointers null.
  if (old == m_pNodeHead) {
    m_pNodeHead = old->pNext;
  } else {
    old->pPrev->pNext = old->pNext;
  }
  if (old == m_pNodeTail) {
    m_pNodeTail = old->pPrev;
  } else {
    old->pNext->pPrev = old->pPrev;
  }
  FreeNode(old);
}

POSITION CObList::InsertBefore(POSITION pos, CObject* element) {
  if (pos == nullptr) return AddHead(element);
  CNode* old = reinterpret_cast<CNode*>(pos);
  // NewNode reads the old predecessor here, before old->pPrev is redirected to the new node below.
  CNode* node = NewNode(old->pPrev, old);
  node->data = element;
  if (old->pPrev != nullptr) {
    old->pPrev->pNext = node;
  } else {
    m_pNodeHead = node;
  }
  old->pPrev = node;
  return reinterpret_cast<POSITION>(node);
}

POSITION CObList::InsertAfter(POSITION pos, CObject* element) {
  if (pos == nullptr) return AddTail(element);
  CNode* old = reinterpret_cast<CNode*>(pos);
  CNode* node = NewNode(old, old->pNext);
  node->data = element;
  if (old->pNext != nullptr) {
    old->pNext->pPrev = node;
  } else {
    m_pNodeTail = node;
  }
  old->pNext = node;
  return reinterpret_cast<POSITION>(node);
}

// Compares pointers, not contents. The search begins after start_after, so passing the last result
// back finds the next duplicate; null begins at the head.
POSITION CObList::Find(CObject* element, POSITION start_after) const {
  CNode* node = reinterpret_cast<CNode*>(start_after);
  node = node == nullptr ? m_pNodeHead : node->pNext;
  for (; node != nullptr; node = node->pNext) {
    if (node->data == element) return reinterpret_cast<POSITION>(node);
  }
  return nullptr;
}

// Counts from 0 at the head and walks there, so index 2 takes two steps; an index out of range
// gives null.
POSITION CObList::FindIndex(INT_PTR index) const {
  if (index < 0 || index >= m_nCount) return nullptr;
  CNode* node = m_pNodeHead;
  while (index-- > 0) node = node->pNext;
  return reinterpret_cast<POSITION>(node);
}
