// The debugger channel behind OutputDebugStringA: one hook a test or the
// host may install; else the file named by QELV_DEBUG_OUTPUT ("-" for
// standard error); else nothing is written, as without a debugger.
#pragma once

#include <functional>
#include <string>

namespace qelv {

using DebugOutputHook = std::function<void(const char* piece)>;

// Installs hook (an empty one removes it); returns the previous hook.
DebugOutputHook SetDebugOutputHook(DebugOutputHook hook);

// Collects every piece written while it lives (tests).
class ScopedDebugCapture {
 public:
  ScopedDebugCapture();
  ~ScopedDebugCapture();
  ScopedDebugCapture(const ScopedDebugCapture&) = delete;
  ScopedDebugCapture& operator=(const ScopedDebugCapture&) = delete;
  const std::string& text() const { return text_; }
  size_t pieces() const { return pieces_; }

 private:
  std::string text_;
  size_t pieces_ = 0;
  DebugOutputHook previous_;
};

}  // namespace qelv
