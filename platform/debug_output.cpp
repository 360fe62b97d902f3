#include "platform/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/win_kernel.h"

namespace {

// The channel's state, in one place.
struct Channel {
  ~Channel() {
    if (file != nullptr && file != stderr) std::fclose(file);
  }
  std::mutex mutex;
  qelv::DebugOutputHook hook;
  bool file_checked = false;
  FILE* file = nullptr;
};

Channel& TheChannel() {
  static Channel channel;
  return channel;
}

}  // namespace

namespace qelv {

DebugOutputHook SetDebugOutputHook(DebugOutputHook hook) {
  Channel& c = TheChannel();
  std::lock_guard<std::mutex> lock(c.mutex);
  DebugOutputHook previous = std::move(c.hook);
  c.hook = std::move(hook);
  return previous;
}

ScopedDebugCapture::ScopedDebugCapture() {
  previous_ = SetDebugOutputHook([this](const char* piece) {
    text_ += piece;
    ++pieces_;
  });
}

ScopedDebugCapture::~ScopedDebugCapture() { SetDebugOutputHook(std::move(previous_)); }

}  // namespace qelv

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (text == nullptr) text = "";
  Channel& c = TheChannel();
  qelv::DebugOutputHook hook;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.hook) {
      hook = c.hook;
    } else {
      if (!c.file_checked) {
        c.file_checked = true;
        const char* name = std::getenv("QELV_DEBUG_OUTPUT");
        if (name != nullptr && *name != '\0') {
          c.file = std::strcmp(name, "-") == 0 ? stderr : std::fopen(name, "a");
        }
      }
      if (c.file != nullptr) {
        std::fputs(text, c.file);
        std::fflush(c.file);
      }
      return;
    }
  }
  hook(text);
}
