// The module image's string table: registered once by the module, read
// through LoadStringA.
#pragma once

#include <cstddef>

#include "platform/win_types.h"

namespace qelv {

struct StringResource {
  UINT id;
  const char* utf8;  // converted to the ANSI code page when registered
};

// Returns the instance handle under which LoadStringA finds the table.
HINSTANCE RegisterStringResources(const StringResource* table, size_t count);

}  // namespace qelv
