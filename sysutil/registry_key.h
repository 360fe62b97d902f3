// The utilities' way into the registry: a value read as text into a buffer
// of a fixed size (the key handle is the framework's CRegistryKey).
#pragma once

#include "framework/cstring.h"
#include "framework/registry_key.h"
#include "platform/win_registry.h"

// Why a value could not be read: the key or the value.
enum class RegTextResult { kRead, kNoKey, kNoValue };

// Reads value of root\sub_key (opened for reading) as text: the data up to
// its first NUL, whatever its type. Data that does not fit in buffer_size
// bytes counts as missing, as does any other failure to read it.
RegTextResult ReadRegistryText(HKEY root, const char* sub_key, const char* value, DWORD buffer_size, CString* text);
