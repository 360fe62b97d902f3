// The kernel32/user32 services the module calls, by their Win32 names.
// Declared from the public API documentation; implemented in platform/
// over POSIX and the processor backends.
#pragma once

#include <cstdarg>

#include "platform/win_types.h"

#ifndef _WIN32

// --- errors (error.cpp): kept per thread.
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD code);

// --- libraries (module_loader.cpp)
HMODULE WINAPI LoadLibraryA(LPCSTR name);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
BOOL WINAPI FreeLibrary(HMODULE module);

// --- debugger channel (debug_output.cpp)
void WINAPI OutputDebugStringA(LPCSTR text);

// --- strings (strings.cpp); texts are CP932.
LPSTR WINAPI lstrcpynA(LPSTR dest, LPCSTR src, int max_count);
int WINAPI lstrlenA(LPCSTR text);
int wsprintfA(LPSTR dest, LPCSTR format, ...);
int wvsprintfA(LPSTR dest, LPCSTR format, va_list args);
BOOL WINAPI IsDBCSLeadByte(BYTE byte);
LPSTR WINAPI CharUpperA(LPSTR text);  // pointer form only: upper-cases in place
LPSTR WINAPI CharNextA(LPCSTR text);

// --- resources (resource.cpp)
int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int buffer_max);

// --- environment and system folders (environment.cpp)
// The variable's value (names matched without regard to case) and its
// length; the size needed with the NUL when size is too small; 0 and
// ERROR_ENVVAR_NOT_FOUND when it is not set. COMPUTERNAME, when not set,
// answers the host name in upper case.
DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
// Replaces each %NAME% by the variable's value (a name not set stays as
// written); answers the characters needed with the NUL, writing only when
// they fit in size.
DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR source, LPSTR dest, DWORD size);
// "C:\WINDOWS" (the spelling on drive C when the folder exists) and its
// "system32"; the characters written without the NUL, or the size needed
// with the NUL when size is too small.
UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size);
UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size);
// The temporary folder (TMPDIR, else /tmp) as a Z: path with its trailing
// backslash; the same length rules as GetWindowsDirectoryA.
DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer);

// --- system information (sysinfo.cpp)
struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
typedef SYSTEM_INFO* LPSYSTEM_INFO;
void WINAPI GetSystemInfo(LPSYSTEM_INFO info);

// --- performance counter (perf_counter.cpp): 10 MHz
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);

// --- threads (thread.cpp)
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF
HANDLE WINAPI GetCurrentThread();
// The pseudo-handle of this process, (HANDLE)-1 (security.cpp).
HANDLE WINAPI GetCurrentProcess();
int WINAPI GetThreadPriority(HANDLE thread);
BOOL WINAPI SetThreadPriority(HANDLE thread, int priority);

#endif  // _WIN32
