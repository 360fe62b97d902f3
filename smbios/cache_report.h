// One sub-tree per SMBIOS cache structure.
#pragma once

#include "platform/win_types.h"

class CInfoItem;

CInfoItem* SMBIOSGetCacheInfo(WORD handle);
// The index-th (0-based) text of a string set, or null.
const char* GetSMBIOSString(const char* set, int index);
// The little-endian field of width bytes (1, 2 or 4) at offset of a
// structure's formatted area; 0 when the field does not lie wholly inside
// the length the structure gives itself, so a short structure never lets
// a read run into its strings or past its end.
DWORD GetSMBIOSField(const BYTE* structure, int offset, int width);
