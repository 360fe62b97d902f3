// On Windows the label table is the DLL's own string-table resource, built
// from the same table the Linux builds register; LoadStringA is the
// system's.
#include "platform/resource.h"

#include <windows.h>

namespace qelv {

// The image that holds this code: the DLL when the module is one, the
// program when a test links the module's libraries.
HINSTANCE RegisterStringResources(const StringResource*, size_t) {
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&RegisterStringResources), &self);
  return self;
}

}  // namespace qelv
