/*
 * Keeps the process's handle table, a vector of owned objects behind one mutex. Add fills the
 * lowest free slot, and Find and Close turn the handle back into a slot through SlotOf.
 */
#include "platform/handles.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace qelv::handles {
namespace {

// Slot i is handle 4 * (i + 1); freed slots are used again.
constexpr size_t kMaxHandles = 1u << 20;

struct Table {
  std::mutex mu;
  std::vector<std::unique_ptr<Object>> slots;
};

Table& TheTable() {
  static Table table;
  return table;
}

// The slot of a handle, or -1.
intptr_t SlotOf(HANDLE handle) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  // Handle 12 is slot 2. INVALID_HANDLE_VALUE is no multiple of 4 and so is refused here.
  if (v == 0 || v % 4 != 0 || v / 4 > kMaxHandles) return -1;
  return static_cast<intptr_t>(v / 4 - 1);
}

}  // namespace

HANDLE Add(std::unique_ptr<Object> object) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mu);
  size_t i = 0;
  while (i < t.slots.size() && t.slots[i]) ++i;
  // The object is still owned by the parameter, so a full table destroys it on return.
  if (i == kMaxHandles) return nullptr;
  if (i == t.slots.size()) t.slots.emplace_back();
  t.slots[i] = std::move(object);
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(4 * (i + 1)));
}

Object* Find(HANDLE handle) {
  const intptr_t slot = SlotOf(handle);
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mu);
  if (slot < 0 || static_cast<size_t>(slot) >= t.slots.size()) return nullptr;
  return t.slots[static_cast<size_t>(slot)].get();
}

bool Close(HANDLE handle) {
  const intptr_t slot = SlotOf(handle);
  // Declared outside the locked block, so the object's destructor runs after the mutex is
  // released.
  std::unique_ptr<Object> gone;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mu);
    if (slot < 0 || static_cast<size_t>(slot) >= t.slots.size()) return false;
    gone = std::move(t.slots[static_cast<size_t>(slot)]);
  }
  return gone != nullptr;
}

}  // namespace qelv::handles
