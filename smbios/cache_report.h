// One sub-tree per SMBIOS cache structure.
#pragma once

#include "platform/win_types.h"

class CInfoItem;

CInfoItem* SMBIOSGetCacheInfo(WORD handle);
// The index-th (0-based) text of a string set, or null.
const char* GetSMBIOSString(const char* set, int index);
