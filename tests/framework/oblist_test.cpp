/*
 * The tests use CObList through its methods and also overlay a struct on the object to see its
 * node links, free chain and blocks. That shows when nodes are taken, reused and given back, which
 * the public answers alone do not tell. The list holds pointers to items on the test's stack and
 * hands the same pointers back.
 */
#include "framework/oblist.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Item : public CObject {
 public:
  explicit Item(int v) : value(v) {}
  int value;
};

// The list's words as a host reads them.
struct ListWords {
  void* vtable;
  CObList::CNode* head;
  CObList::CNode* tail;
  INT_PTR count;
  CObList::CNode* free_chain;
  CPlex* blocks;
  INT_PTR block_size;
};
// Catches a change in the object's size, but not two members of equal size changing places.
static_assert(sizeof(ListWords) == sizeof(CObList), "same seven words");

const ListWords& Words(const CObList& l) { return *reinterpret_cast<const ListWords*>(&l); }

std::vector<int> Values(const CObList& l) {
  std::vector<int> out;
  // GetNext returns the element at p and moves p on, becoming null after the tail, so the loop
  // needs no step of its own.
  for (POSITION p = l.GetHeadPosition(); p != nullptr;) out.push_back(static_cast<Item*>(l.GetNext(p))->value);
  return out;
}

// Counts the nodes already allocated in blocks but not holding an element.
int FreeNodes(const CObList& l) {
  int n = 0;
  for (CObList::CNode* f = Words(l).free_chain; f != nullptr; f = f->pNext) ++n;
  return n;
}

int Blocks(const CObList& l) {
  int n = 0;
  for (CPlex* b = Words(l).blocks; b != nullptr; b = b->pNext) ++n;
  return n;
}

TEST(CObList, NodesComeInBlocksOfTen) {
  Item items[11] = {Item(0), Item(1), Item(2), Item(3), Item(4), Item(5), Item(6), Item(7), Item(8), Item(9), Item(10)};
  CObList l(10);
  EXPECT_EQ(Words(l).block_size, 10);
  l.AddTail(&items[0]);
  EXPECT_EQ(Blocks(l), 1);
  // The first element takes a whole block of 10 and uses one node, leaving 9.
  EXPECT_EQ(FreeNodes(l), 9);
  for (int i = 1; i < 10; ++i) l.AddTail(&items[i]);
  EXPECT_EQ(Blocks(l), 1);
  EXPECT_EQ(FreeNodes(l), 0);
  l.AddTail(&items[10]);
  EXPECT_EQ(Blocks(l), 2);
  // Two blocks hold 20 nodes; 11 are in use, so 9 are free. The removal makes that 10, and the
  // next add takes one back.
  EXPECT_EQ(FreeNodes(l), 9);
  // Removed nodes are reused before a new block is taken.
  l.RemoveHead();
  EXPECT_EQ(FreeNodes(l), 10);
  l.AddHead(&items[0]);
  EXPECT_EQ(Blocks(l), 2);
  EXPECT_EQ(Words(l).count, 11);
}

TEST(CObList, WalkingTheNodesInPlace) {
  Item a(1), b(2), c(3);
  CObList l;
  l.AddTail(&b);
  l.AddHead(&a);
  l.AddTail(&c);
  std::vector<int> seen;
  for (CObList::CNode* n = Words(l).head; n != nullptr; n = n->pNext)
    seen.push_back(static_cast<Item*>(n->data)->value);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Words(l).tail->data, &c);
  EXPECT_EQ(Words(l).head->pPrev, nullptr);
}

TEST(CObList, PositionsStayValidAfterRemovingOthers) {
  Item a(1), b(2), c(3), d(4);
  CObList l;
  POSITION pa = l.AddTail(&a);
  POSITION pb = l.AddTail(&b);
  POSITION pc = l.AddTail(&c);
  // pb must not be used after this, while pa and pc still name their own nodes.
  l.RemoveAt(pb);
  EXPECT_EQ(Values(l), (std::vector<int>{1, 3}));
  EXPECT_EQ(l.GetAt(pa), &a);
  EXPECT_EQ(l.GetAt(pc), &c);
  l.InsertBefore(pc, &d);
  EXPECT_EQ(Values(l), (std::vector<int>{1, 4, 3}));
  l.InsertAfter(pc, &b);
  EXPECT_EQ(Values(l), (std::vector<int>{1, 4, 3, 2}));
  l.RemoveAt(pa);
  l.RemoveAt(l.GetTailPosition());
  EXPECT_EQ(Values(l), (std::vector<int>{4, 3}));
  EXPECT_EQ(l.GetCount(), 2);
  // Indices start at 0: the list is now 4, 3, so index 1 is c and index 2 lies past the end.
  EXPECT_EQ(l.FindIndex(1), pc);
  EXPECT_EQ(l.FindIndex(2), nullptr);
  EXPECT_EQ(l.Find(&c), pc);
}

TEST(CObList, EmptiedListGivesItsBlocksBack) {
  Item a(1), b(2);
  CObList l;
  l.AddTail(&a);
  l.AddTail(&b);
  EXPECT_EQ(l.RemoveTail(), &b);
  EXPECT_EQ(l.RemoveHead(), &a);
  EXPECT_TRUE(l.IsEmpty());
  // Removing the last element frees the blocks as well, whereas a list that still holds elements
  // keeps its removed nodes on the free chain.
  EXPECT_EQ(Blocks(l), 0);
  EXPECT_EQ(Words(l).head, nullptr);
  EXPECT_EQ(Words(l).tail, nullptr);
  EXPECT_EQ(l.RemoveHead(), nullptr);
}

}  // namespace
