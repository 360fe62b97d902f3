// kernel32 system message texts (message.cpp): our own table of the texts
// of the error codes the platform sets, in Windows' wording with its
// trailing CR LF; and the local heap that FormatMessageA allocates from.
#pragma once

#include <cstdarg>

#include "platform/win_types.h"

#ifndef _WIN32

typedef void* HLOCAL;

#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000u
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FFu

#ifndef LANG_NEUTRAL
#define LANG_NEUTRAL 0x00
#endif
#ifndef SUBLANG_DEFAULT
#define SUBLANG_DEFAULT 0x01
#endif
#ifndef MAKELANGID
#define MAKELANGID(p, s) (static_cast<WORD>((static_cast<WORD>(s) << 10) | static_cast<WORD>(p)))
#endif
#define LANG_USER_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)

// A block of bytes (zeroed with LMEM_ZEROINIT); null when out of memory.
HLOCAL WINAPI LocalAlloc(UINT flags, size_t bytes);
// Null on success; the block itself when it is no block of ours.
HLOCAL WINAPI LocalFree(HLOCAL block);

// FROM_SYSTEM only. With ALLOCATE_BUFFER, buffer is an LPSTR* that receives
// a LocalAlloc'd text (at least size characters); otherwise the text is
// written into buffer of size characters. Answers the characters written
// without the NUL; 0 for a code without a text (ERROR_MR_MID_NOT_FOUND)
// or a buffer too small (ERROR_INSUFFICIENT_BUFFER). Inserts are not
// supported: FORMAT_MESSAGE_IGNORE_INSERTS is the flag to pass.
DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id, LPSTR buffer,
                            DWORD size, va_list* arguments);

#endif  // _WIN32
