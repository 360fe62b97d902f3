#include "platform/debug_output.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win_kernel.h"

namespace {

// The channel's state, in one place.
struct Channel {
  ~Channel() {
    if (file != nullptr && file != stderr) std::fclose(file);
  }
  std::mutex mutex;
  // The hook in use, read without the lock: freeing a tree writes six
  // pieces an item. A hook replaced may still be running on another
  // thread, so every hook stays until the channel goes.
  std::atomic<const qelv::DebugOutputHook*> hook{nullptr};
  std::vector<std::unique_ptr<const qelv::DebugOutputHook>> hooks;
  bool file_checked = false;
  FILE* file = nullptr;
  // No hook and no file: nothing to write to.
  std::atomic<bool> silent{false};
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
  const DebugOutputHook* current = c.hook.load(std::memory_order_relaxed);
  DebugOutputHook previous = current != nullptr ? *current : DebugOutputHook();
  const DebugOutputHook* next = nullptr;
  if (hook) {
    c.hooks.push_back(std::make_unique<const DebugOutputHook>(std::move(hook)));
    next = c.hooks.back().get();
  }
  c.hook.store(next, std::memory_order_release);
  c.silent.store(next == nullptr && c.file_checked && c.file == nullptr, std::memory_order_release);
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
  if (const qelv::DebugOutputHook* hook = c.hook.load(std::memory_order_acquire)) {
    (*hook)(text);
    return;
  }
  if (c.silent.load(std::memory_order_acquire)) return;
  const qelv::DebugOutputHook* installed = nullptr;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    installed = c.hook.load(std::memory_order_acquire);
    if (installed == nullptr) {
      if (!c.file_checked) {
        c.file_checked = true;
        const char* name = std::getenv("QELV_DEBUG_OUTPUT");
        if (name != nullptr && *name != '\0') {
          c.file = std::strcmp(name, "-") == 0 ? stderr : std::fopen(name, "a");
        }
        c.silent.store(c.file == nullptr, std::memory_order_release);
      }
      if (c.file != nullptr) {
        std::fputs(text, c.file);
        std::fflush(c.file);
      }
      return;
    }
  }
  // Installed meanwhile; called without the lock, as above.
  (*installed)(text);
}
