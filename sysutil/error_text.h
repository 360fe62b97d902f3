// The system's message texts for error codes, as FormatMessageA gives
// them (Windows' wording, with its trailing CR LF).
#pragma once

#include "platform/win_types.h"

// The text for GetLastError() in buffer, cut to capacity (with the NUL);
// the empty text when the system has none. Returns buffer.
char* GetLastErrorText(char* buffer, int capacity);

// The text for GetLastError(), or for code, allocated by the system: the
// caller frees it with LocalFree. Null when the system has no text.
char* GetLastErrorMessage();
char* GetErrorMessage(DWORD code);
