// kernel32 file services over mapped paths (file.cpp, paths.cpp).
#pragma once

#include <string>

#include "platform/win_types.h"

#ifndef _WIN32

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x1
#define FILE_SHARE_WRITE 0x2
#define FILE_SHARE_DELETE 0x4
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x1
#define FILE_ATTRIBUTE_HIDDEN 0x2
#define FILE_ATTRIBUTE_SYSTEM 0x4
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define FILE_ATTRIBUTE_ARCHIVE 0x20
#define FILE_ATTRIBUTE_DEVICE 0x40
#define FILE_ATTRIBUTE_NORMAL 0x80
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share, LPVOID security, DWORD disposition, DWORD flags,
                          HANDLE template_file);
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD to_read, LPDWORD read, LPVOID overlapped);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD to_write, LPDWORD written, LPVOID overlapped);
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD method);
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD size_high);
BOOL WINAPI CloseHandle(HANDLE handle);

// Attributes of a file or directory over the mapped paths (file.cpp).
DWORD WINAPI GetFileAttributesA(LPCSTR name);
// Creation, last-access and last-write times of an open file; any may be null.
BOOL WINAPI GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME last_access, LPFILETIME last_write);

// File times (file_time.cpp): UTC to the machine's local time (its time
// zone and daylight saving rule at that instant), and to the MS-DOS form
// (date: bits 9-15 year - 1980, 5-8 month, 0-4 day; time: bits 11-15
// hour, 5-10 minute, 0-4 second / 2).
BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local);
BOOL WINAPI FileTimeToDosDateTime(const FILETIME* time, LPWORD dos_date, LPWORD dos_time);

namespace qelv {
// A Windows path as the module spells it, mapped to the Linux file it
// names: drive C: to QELV_DRIVE_C (or the Wine prefix's drive_c), Z: to /,
// each component matched without regard to case. POSIX absolute paths are
// taken as they are. Empty when the path names no mapped drive.
std::string MapWindowsPath(const std::string& path);
}  // namespace qelv

#endif  // _WIN32
