// kernel32 locale information (locale_names.cpp): our own table of the
// languages' names, texts in the ANSI code page.
#pragma once

#include "platform/win_types.h"

#ifndef _WIN32

#define LOCALE_SLANGUAGE 0x00000002u
#define LOCALE_SENGLANGUAGE 0x00001001u
#define LOCALE_SNATIVELANGNAME 0x00000004u
#define LOCALE_NOUSEROVERRIDE 0x80000000u
#define LOCALE_USE_CP_ACP 0x40000000u
#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_NEUTRAL 0x0000u
#define SORT_DEFAULT 0x0
#define MAKELCID(lang, sort) (static_cast<DWORD>((static_cast<DWORD>(sort) << 16) | static_cast<WORD>(lang)))
#define LANGIDFROMLCID(lcid) (static_cast<WORD>(lcid))
#define PRIMARYLANGID(lang) (static_cast<WORD>(lang) & 0x3FF)
#define SUBLANGID(lang) (static_cast<WORD>(lang) >> 10)

// Writes the asked item of the locale into data (cch characters with the
// NUL) and answers the characters written with the NUL; with cch 0 only
// answers how many are needed. 0 on failure: ERROR_INVALID_PARAMETER for
// a locale we do not know, ERROR_INVALID_FLAGS for an item we do not
// keep, ERROR_INSUFFICIENT_BUFFER when data is too short.
int WINAPI GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int cch);

#endif  // _WIN32
