/*
 * Message texts come from one system call that allocates them; the buffer form copies and frees
 * the text, the others give it away.
 */
#include "sysutil/error_text.h"

#include "platform/win_kernel.h"
#include "platform/win_message.h"

namespace {

// Owns the system's block until release() empties the pointer, which leaves the destructor nothing
// to free.
struct LocalText {
  char* text = nullptr;
  ~LocalText() {
    if (text != nullptr) LocalFree(text);
  }
  char* release() {
    char* t = text;
    text = nullptr;
    return t;
  }
};

DWORD FormatSystemText(DWORD code, LocalText* out) {
  // Inserts such as %1 stay in the text, as no arguments are passed.
  return FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                        nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(&out->text), 0, nullptr);
}

}  // namespace

char* GetLastErrorText(char* buffer, int capacity) {
  // Read first, before another call can change it.
  const DWORD code = GetLastError();
  if (buffer == nullptr || capacity <= 0) return buffer;
  LocalText message;
  if (FormatSystemText(code, &message) == 0 || message.text == nullptr) {
    buffer[0] = '\0';
    return buffer;
  }
  lstrcpynA(buffer, message.text, capacity);
  return buffer;
}

char* GetLastErrorMessage() { return GetErrorMessage(GetLastError()); }

char* GetErrorMessage(DWORD code) {
  LocalText message;
  if (FormatSystemText(code, &message) == 0) return nullptr;
  return message.release();
}
