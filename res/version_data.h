// The module's version resource data, from the one version of the build.
#pragma once

#include "platform/win_types.h"

namespace qelv {

struct VersionData {
  WORD file_version[4];
  WORD product_version[4];
  DWORD file_flags_mask;
  DWORD file_flags;
  DWORD file_os;
  DWORD file_type;
  WORD language;
  WORD code_page;
  const char* strings[13][2];  // (key, value) pairs; a null key ends them
};

extern const VersionData kModuleVersion;

}  // namespace qelv
