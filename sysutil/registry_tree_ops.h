// Copying, deleting and moving whole registry key trees.
#pragma once

#include "framework/cstring.h"
#include "platform/win_registry.h"

// Copies source (values with their types and data, then the subkeys) to
// destination, which the copy creates; a destination that already exists
// is left as it was. A source that cannot be opened copies nothing.
void CopyRegistryTree(HKEY dest_root, const char* dest_sub_key, HKEY source_root, const char* source_sub_key);

// Deletes the key with every subkey below it; stops at a subkey that
// cannot be removed.
void DeleteRegistryTree(HKEY root, const CString& sub_key);

// Copies, then deletes the source, but only when the copy created the
// destination and copied every value and subkey: otherwise (a destination
// that existed, a part that could not be read or written, a destination
// inside the source) the source stays as it was.
void MoveRegistryTree(HKEY dest_root, const char* dest_sub_key, HKEY source_root, const char* source_sub_key);
