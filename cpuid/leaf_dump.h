// A group of raw CPUID leaves, one child per leaf with its four registers.
#pragma once

#include "framework/cstring.h"
#include "platform/win_types.h"

class CInfoItem;

enum class LeafDumpLog { kStandard, kExtended };

// Executes leaves first..last (inclusive) and returns the new group.
CInfoItem* BuildLeafDump(const CString& name, DWORD first, DWORD last, LeafDumpLog log);
