#include "base/log_sink.h"

#include <cstdarg>

#include "framework/cstring.h"
#include "platform/win_kernel.h"

namespace {
typedef void (*LogTextProc)(const char*);
typedef void (*LogValueProc)(int);
}  // namespace

int LogDebug(const char* text) {
  if (HMODULE core = LoadLibraryA("QELVCORE.DLL")) {
    // The core library decides alone: without the export the line is
    // dropped and the host executable is not asked.
    if (FARPROC proc = GetProcAddress(core, "QELVOutputLogDebug")) {
      reinterpret_cast<LogTextProc>(reinterpret_cast<void*>(proc))(text);
    }
    return FreeLibrary(core);
  }
  HMODULE host = LoadLibraryA("QELVCHECK.EXE");
  if (host == nullptr) return 0;
  if (FARPROC proc = GetProcAddress(host, "OutputLogDebug")) {
    reinterpret_cast<LogTextProc>(reinterpret_cast<void*>(proc))(text);
  }
  return FreeLibrary(host);
}

int LogMessage(int value) {
  HMODULE host = LoadLibraryA("QELVCHECK.EXE");
  if (host == nullptr) return 0;
  if (FARPROC proc = GetProcAddress(host, "MessageLog")) {
    reinterpret_cast<LogValueProc>(reinterpret_cast<void*>(proc))(value);
  }
  return FreeLibrary(host);
}

int LogDebugF(const char* format, ...) {
  CString line;
  va_list args;
  va_start(args, format);
  line.FormatV(format, args);
  va_end(args);
  return LogDebug(line);
}
