// The block GetFileVersionInfoA fills (version_api.cpp), made from a
// version resource's bytes; VerQueryValueA reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/version_info.h"
#include "platform/win_types.h"

namespace qelv::version {

// ERROR_SUCCESS, or ERROR_INVALID_DATA for a tree that is damaged.
DWORD MakeBlock(const std::string& resource, Encoding encoding, std::vector<uint8_t>* block);

}  // namespace qelv::version
