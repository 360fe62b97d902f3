// version.dll services: the version resource of a PE or NE file, read by
// our own reader (pe_resources.cpp, version_info.cpp), no image loaded.
#pragma once

#include "platform/win_types.h"

#ifndef _WIN32

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define VS_FF_DEBUG 0x1u
#define VS_FF_PRERELEASE 0x2u
#define VS_FF_PATCHED 0x4u
#define VS_FF_PRIVATEBUILD 0x8u
#define VS_FF_INFOINFERRED 0x10u
#define VS_FF_SPECIALBUILD 0x20u

// The fixed part of a version resource, the answer to the query "\".
struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // VS_FFI_SIGNATURE
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "VS_FIXEDFILEINFO is 13 double words");

// Bytes GetFileVersionInfoA needs for the file's version resource; 0 when
// it has none (GetLastError says why). *handle is set to 0.
DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR file_name, LPDWORD handle);
// Copies the version resource into data (at most len bytes); handle is ignored.
BOOL WINAPI GetFileVersionInfoA(LPCSTR file_name, DWORD handle, DWORD len, LPVOID data);
// Queries a block that GetFileVersionInfoA filled: "\" (VS_FIXEDFILEINFO),
// "\VarFileInfo\Translation" (pairs of language and code page words),
// "\StringFileInfo\<llllcccc>\<name>" (a NUL-terminated text in the ANSI
// code page; *len counts its characters with the NUL). *buffer points into
// block, which must stay alive.
BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR sub_block, LPVOID* buffer, PUINT len);

#endif  // _WIN32
