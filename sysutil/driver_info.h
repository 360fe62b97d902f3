// Driver and system files reported as items: each name is looked for where
// Windows keeps drivers and system files, and each file becomes an item
// with its date, size, link time, versions, language and version texts.
#pragma once

#include "framework/cstring.h"

class CInfoItem;

// Modes of GetDriverInfo: the listed locations; any other value searches.
enum : int { DRIVER_INFO_LISTED = 1, DRIVER_INFO_SEARCH = 2 };

// Adds to parent the item of one path: the file's item with its children,
// or the missing-file item (flag DRIVER_ITEM_MISSING) when it does not exist.
void GetDriverInfoCore(CInfoItem* parent, CString path);

// Adds to parent the items of a comma-separated list of names.
void GetDriverInfo(CInfoItem* parent, CString names, int mode);

// The attribute flag of the item of a file that was not found.
constexpr DWORD DRIVER_ITEM_MISSING = 0x20;
