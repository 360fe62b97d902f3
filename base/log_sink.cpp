#include "base/log_sink.h"

#include <cstdarg>
#include <cstdio>

#include "framework/cstring.h"
#include "platform/win_kernel.h"

namespace {

typedef void (*LogTextProc)(const char*);
typedef void (*LogValueProc)(int);

int DeliverLine(const char* text) {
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

int DeliverValue(int value) {
  HMODULE host = LoadLibraryA("QELVCHECK.EXE");
  if (host == nullptr) return 0;
  if (FARPROC proc = GetProcAddress(host, "MessageLog")) {
    reinterpret_cast<LogValueProc>(reinterpret_cast<void*>(proc))(value);
  }
  return FreeLibrary(host);
}

}  // namespace

// A line that cannot be delivered (no memory to look the sink up) is
// dropped: logging never fails visibly and never throws.
int LogDebug(const char* text) {
  try {
    return DeliverLine(text);
  } catch (...) {
    return 0;
  }
}

int LogMessage(int value) {
  try {
    return DeliverValue(value);
  } catch (...) {
    return 0;
  }
}

int LogDebugF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = 0;
  // A line that fits goes out from the stack, as FormatV would make it.
  char small[512];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n >= 0 && n < static_cast<int>(sizeof small)) {
    result = LogDebug(small);
  } else {
    try {
      CString line;
      line.FormatV(format, args);
      result = LogDebug(line);
    } catch (...) {
    }
  }
  va_end(args);
  return result;
}
