#include "platform/resource.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/codepage.h"
#include "platform/win_kernel.h"

namespace {

// One string table per registered image, texts already in CP932.
struct Image {
  HINSTANCE__ handle;
  std::map<UINT, std::string> strings;
};

std::mutex g_mutex;
// Images live as long as the code that registered them, like a mapped
// image: when the module is unloaded, its table goes with it.
std::map<const qelv::StringResource*, std::unique_ptr<Image>>& Images() {
  static std::map<const qelv::StringResource*, std::unique_ptr<Image>> images;
  return images;
}

const Image* FindImage(HINSTANCE h) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto& entry : Images()) {
    if (&entry.second->handle == h) return entry.second.get();
  }
  return nullptr;
}

}  // namespace

namespace qelv {

HINSTANCE RegisterStringResources(const StringResource* table, size_t count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::unique_ptr<Image>& image = Images()[table];
  if (image == nullptr) {
    image = std::make_unique<Image>();
    for (size_t i = 0; i < count; ++i) image->strings[table[i].id] = Utf8ToCp932(table[i].utf8);
  }
  return &image->handle;
}

}  // namespace qelv

int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int buffer_max) {
  const Image* image = FindImage(instance);
  if (image == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  auto it = image->strings.find(id);
  if (it == image->strings.end() || it->second.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  if (buffer == nullptr || buffer_max <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Never cut a double-byte character in half.
  const std::string& s = it->second;
  int n = 0;
  int limit = buffer_max - 1;
  while (n < static_cast<int>(s.size())) {
    int step = (IsDBCSLeadByte(static_cast<BYTE>(s[n])) && n + 1 < static_cast<int>(s.size())) ? 2 : 1;
    if (n + step > limit) break;
    n += step;
  }
  s.copy(buffer, static_cast<size_t>(n));
  buffer[n] = '\0';
  SetLastError(ERROR_SUCCESS);
  return n;
}
