// kernel32 INI reading (profile.cpp) over mapped paths. Texts are CP932.
#pragma once

#include "platform/win_types.h"

#ifndef _WIN32

// Copies the value of key in section of file into returned (size
// characters with the NUL) and answers the characters copied without the
// NUL; size - 1 when the value was cut. Section and key are matched without
// regard to case, blanks around names and values are dropped, lines
// beginning with ';' are comments. A missing file, section or key gives
// default_value (null: the empty text) with blanks at its end dropped.
// With a null section: the section names, each with its NUL, ending with
// a second NUL (size - 2 when cut); with a null key: the key names of the
// section in that form. A file name without a folder is looked up in the
// Windows directory.
DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR returned, DWORD size,
                                      LPCSTR file_name);

#endif  // _WIN32
