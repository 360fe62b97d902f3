// KERNEL32.DLL, USER32.DLL, ADVAPI32.DLL and VERSION.DLL as the platform
// answers them: tables of the functions it implements, for late-bound calls by name.
#include "platform/win_disk.h"
#include "platform/win_file.h"
#include "platform/win_kernel.h"
#include "platform/win_locale.h"
#include "platform/win_message.h"
#include "platform/win_module.h"
#include "platform/win_osversion.h"
#include "platform/win_profile.h"
#include "platform/win_registry.h"
#include "platform/win_security.h"
#include "platform/win_user.h"
#include "platform/win_version.h"

namespace qelv {
namespace {

// F is deduced from the function's address, so one template serves every signature in the tables.
// An overloaded name would leave F ambiguous and fail to compile.
template <typename F>
FARPROC Proc(F* f) {
  // The signature is lost here: a caller has to cast the FARPROC back to the function's exact
  // type, calling convention included, before calling it. The step through void* avoids a direct
  // cast between unlike function pointer types.
  return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(f));
}

// Entries are grouped by the DLL that exports them on Windows, not by the source file that defines
// them: lstrlenA stands here while wsprintfA, from the same file, belongs to USER32. Names carry
// the exported spelling, with the A suffix where there is one. No length is stored, so the null
// pair has to stay last to mark the end.
const ExportEntry kKernel32Entries[] = {
    {"CloseHandle", Proc(&CloseHandle)},
    {"CreateFileA", Proc(&CreateFileA)},
    {"ExpandEnvironmentStringsA", Proc(&ExpandEnvironmentStringsA)},
    {"FileTimeToDosDateTime", Proc(&FileTimeToDosDateTime)},
    {"FileTimeToLocalFileTime", Proc(&FileTimeToLocalFileTime)},
    {"FormatMessageA", Proc(&FormatMessageA)},
    {"FreeLibrary", Proc(&FreeLibrary)},
    {"GetCurrentProcess", Proc(&GetCurrentProcess)},
    {"GetCurrentThread", Proc(&GetCurrentThread)},
    {"GetDiskFreeSpaceA", Proc(&GetDiskFreeSpaceA)},
    {"GetDiskFreeSpaceExA", Proc(&GetDiskFreeSpaceExA)},
    {"GetDriveTypeA", Proc(&GetDriveTypeA)},
    {"GetEnvironmentVariableA", Proc(&GetEnvironmentVariableA)},
    {"GetFileAttributesA", Proc(&GetFileAttributesA)},
    {"GetFileSize", Proc(&GetFileSize)},
    {"GetFileTime", Proc(&GetFileTime)},
    {"GetLastError", Proc(&GetLastError)},
    {"GetLocaleInfoA", Proc(&GetLocaleInfoA)},
    {"GetPrivateProfileStringA", Proc(&GetPrivateProfileStringA)},
    {"GetProcAddress", Proc(&GetProcAddress)},
    {"GetSystemDirectoryA", Proc(&GetSystemDirectoryA)},
    {"GetSystemInfo", Proc(&GetSystemInfo)},
    {"GetTempPathA", Proc(&GetTempPathA)},
    {"GetThreadPriority", Proc(&GetThreadPriority)},
    {"GetVersionExA", Proc(&GetVersionExA)},
    {"GetVolumeInformationA", Proc(&GetVolumeInformationA)},
    {"GetWindowsDirectoryA", Proc(&GetWindowsDirectoryA)},
    {"IsDBCSLeadByte", Proc(&IsDBCSLeadByte)},
    {"LoadLibraryA", Proc(&LoadLibraryA)},
    {"LocalAlloc", Proc(&LocalAlloc)},
    {"LocalFree", Proc(&LocalFree)},
    {"OutputDebugStringA", Proc(&OutputDebugStringA)},
    {"QueryPerformanceCounter", Proc(&QueryPerformanceCounter)},
    {"QueryPerformanceFrequency", Proc(&QueryPerformanceFrequency)},
    {"ReadFile", Proc(&ReadFile)},
    {"SetFilePointer", Proc(&SetFilePointer)},
    {"SetLastError", Proc(&SetLastError)},
    {"SetThreadPriority", Proc(&SetThreadPriority)},
    {"WriteFile", Proc(&WriteFile)},
    {"lstrcpynA", Proc(&lstrcpynA)},
    {"lstrlenA", Proc(&lstrlenA)},
    {nullptr, nullptr},
};

// No layered-window functions: there is no window system to lend them.
const ExportEntry kUser32Entries[] = {
    {"CharNextA", Proc(&CharNextA)},
    {"CharUpperA", Proc(&CharUpperA)},
    {"GetSystemMetrics", Proc(&GetSystemMetrics)},
    {"LoadStringA", Proc(&LoadStringA)},
    {"PeekMessageA", Proc(&PeekMessageA)},
    {"wsprintfA", Proc(&wsprintfA)},
    {"wvsprintfA", Proc(&wvsprintfA)},
    {nullptr, nullptr},
};

// The token and SID calls work as a set: a group check opens the token, reads its groups, builds a
// SID to compare with and frees it. A caller binding them by name needs all of them to be found.
const ExportEntry kAdvapi32Entries[] = {
    {"AllocateAndInitializeSid", Proc(&AllocateAndInitializeSid)},
    {"EqualSid", Proc(&EqualSid)},
    {"FreeSid", Proc(&FreeSid)},
    {"GetTokenInformation", Proc(&GetTokenInformation)},
    {"IsValidSid", Proc(&IsValidSid)},
    {"OpenProcessToken", Proc(&OpenProcessToken)},
    {"RegCloseKey", Proc(&RegCloseKey)},
    {"RegCreateKeyExA", Proc(&RegCreateKeyExA)},
    {"RegDeleteKeyA", Proc(&RegDeleteKeyA)},
    {"RegDeleteValueA", Proc(&RegDeleteValueA)},
    {"RegEnumKeyExA", Proc(&RegEnumKeyExA)},
    {"RegEnumValueA", Proc(&RegEnumValueA)},
    {"RegOpenKeyExA", Proc(&RegOpenKeyExA)},
    {"RegQueryInfoKeyA", Proc(&RegQueryInfoKeyA)},
    {"RegQueryValueExA", Proc(&RegQueryValueExA)},
    {"RegSetValueExA", Proc(&RegSetValueExA)},
    {nullptr, nullptr},
};

// These three belong together, since the block has a private layout: the size call says how much
// room to provide, GetFileVersionInfoA fills it, and VerQueryValueA accepts only a block with the
// trailer written there.
const ExportEntry kVersionEntries[] = {
    {"GetFileVersionInfoA", Proc(&GetFileVersionInfoA)},
    {"GetFileVersionInfoSizeA", Proc(&GetFileVersionInfoSizeA)},
    {"VerQueryValueA", Proc(&VerQueryValueA)},
    {nullptr, nullptr},
};

// Each row pairs a DLL name, in capitals and with its extension, with its entry list. A new list
// becomes reachable through SystemTables only once it has a row here.
const ExportTable kTables[] = {
    {"KERNEL32.DLL", kKernel32Entries},
    {"USER32.DLL", kUser32Entries},
    {"ADVAPI32.DLL", kAdvapi32Entries},
    {"VERSION.DLL", kVersionEntries},
};

}  // namespace

// Stores the number of tables, not of functions, taken from the array's size so that it follows
// added rows. count is written unconditionally and must not be null.
const ExportTable* SystemTables(size_t* count) {
  *count = sizeof(kTables) / sizeof(kTables[0]);
  // The tables have static storage, so the pointer stays valid after the call and the caller must
  // not free it.
  return kTables;
}

}  // namespace qelv
