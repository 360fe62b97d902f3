// The product's log: each line goes to the core library's log function,
// or else to the host executable's, looked up anew on every call.
#pragma once

#include "platform/win_types.h"

int LogDebug(const char* text);
int LogMessage(int value);
// printf-style convenience over LogDebug.
int LogDebugF(const char* format, ...) __attribute__((format(printf, 1, 2)));
