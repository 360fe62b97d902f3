// The platform's one table of kernel handles: files, tokens and whatever
// else a Win32 HANDLE names. A handle is a small number (a multiple of 4,
// as Windows hands them out), never a pointer, so a stale or forged one is
// refused instead of followed, and CloseHandle closes any kind.
#pragma once

#include <memory>

#include "platform/win_types.h"

namespace qelv::handles {

// What a handle holds; its destructor releases it (closes the descriptor).
class Object {
 public:
  virtual ~Object() = default;
};

// Takes the object and answers its handle; null when the table is full.
HANDLE Add(std::unique_ptr<Object> object);

// The object of kind T behind handle, or null (no such handle, or one of
// another kind). Valid until the handle is closed.
template <typename T>
T* Get(HANDLE handle);

// Releases the object; false when handle names none.
bool Close(HANDLE handle);

// The untyped lookup behind Get.
Object* Find(HANDLE handle);

template <typename T>
T* Get(HANDLE handle) {
  return dynamic_cast<T*>(Find(handle));
}

}  // namespace qelv::handles
