// KERNEL32.DLL and USER32.DLL as the platform answers them: tables of the
// functions it implements, for late-bound calls by name.
#include "platform/win_file.h"
#include "platform/win_kernel.h"
#include "platform/win_module.h"
#include "platform/win_registry.h"

namespace qelv {
namespace {

template <typename F>
FARPROC Proc(F* f) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(f));
}

const ExportEntry kKernel32Entries[] = {
    {"CloseHandle", Proc(&CloseHandle)},
    {"CreateFileA", Proc(&CreateFileA)},
    {"FreeLibrary", Proc(&FreeLibrary)},
    {"GetCurrentThread", Proc(&GetCurrentThread)},
    {"GetFileSize", Proc(&GetFileSize)},
    {"GetLastError", Proc(&GetLastError)},
    {"GetProcAddress", Proc(&GetProcAddress)},
    {"GetSystemInfo", Proc(&GetSystemInfo)},
    {"GetThreadPriority", Proc(&GetThreadPriority)},
    {"IsDBCSLeadByte", Proc(&IsDBCSLeadByte)},
    {"LoadLibraryA", Proc(&LoadLibraryA)},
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

const ExportEntry kUser32Entries[] = {
    {"CharNextA", Proc(&CharNextA)}, {"CharUpperA", Proc(&CharUpperA)}, {"LoadStringA", Proc(&LoadStringA)},
    {"wsprintfA", Proc(&wsprintfA)}, {"wvsprintfA", Proc(&wvsprintfA)}, {nullptr, nullptr},
};

const ExportEntry kAdvapi32Entries[] = {
    {"RegCloseKey", Proc(&RegCloseKey)},
    {"RegOpenKeyExA", Proc(&RegOpenKeyExA)},
    {"RegQueryValueExA", Proc(&RegQueryValueExA)},
    {nullptr, nullptr},
};

const ExportTable kTables[] = {
    {"KERNEL32.DLL", kKernel32Entries},
    {"USER32.DLL", kUser32Entries},
    {"ADVAPI32.DLL", kAdvapi32Entries},
};

}  // namespace

const ExportTable* SystemTables(size_t* count) {
  *count = sizeof(kTables) / sizeof(kTables[0]);
  return kTables;
}

}  // namespace qelv
