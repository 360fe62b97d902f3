// The standard feature word (leaf 1 EDX) decoded into items. The decoder
// is one of the module's exports; the CPUID report calls it too.
#pragma once

#include "base/export.h"
#include "platform/win_types.h"

class CInfoItem;

// Decodes features into Yes/No children of item, or of a new item (the
// caller's to free) when item is null; serial_number is the option flag.
QELV_EXPORT CInfoItem* GetCPUFeatureFlag(DWORD features, int serial_number, CInfoItem* item);
