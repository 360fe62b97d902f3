#include "platform/resource.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "platform/codepage.h"
#include "platform/win_kernel.h"

namespace {

// One string table per registered image. A text is converted to CP932 the
// first time it is asked for: loading the module converts nothing, and a
// run that shows a handful of labels converts only those.
struct Image {
  HINSTANCE__ handle;
  std::map<UINT, const char*> utf8;
  std::map<UINT, std::string> ansi;
  std::unique_ptr<qelv::TextConverter> converter;
};

std::mutex g_mutex;
// Images live as long as the code that registered them, like a mapped
// image: when the module is unloaded, its table goes with it.
std::map<const qelv::StringResource*, std::unique_ptr<Image>>& Images() {
  static std::map<const qelv::StringResource*, std::unique_ptr<Image>> images;
  return images;
}

Image* FindImage(HINSTANCE h) {
  for (auto& entry : Images()) {
    if (&entry.second->handle == h) return entry.second.get();
  }
  return nullptr;
}

// The label in CP932, converted on first use; null when the table lacks it.
const std::string* AnsiText(Image* image, UINT id) {
  auto done = image->ansi.find(id);
  if (done != image->ansi.end()) return &done->second;
  auto source = image->utf8.find(id);
  if (source == image->utf8.end()) return nullptr;
  if (image->converter == nullptr) image->converter = std::make_unique<qelv::TextConverter>(qelv::Conversion::kUtf8ToCp932);
  return &image->ansi.emplace(id, image->converter->Convert(source->second)).first->second;
}

}  // namespace

namespace qelv {

HINSTANCE RegisterStringResources(const StringResource* table, size_t count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::unique_ptr<Image>& image = Images()[table];
  if (image == nullptr) {
    image = std::make_unique<Image>();
    for (size_t i = 0; i < count; ++i) image->utf8[table[i].id] = table[i].utf8;
  }
  return &image->handle;
}

}  // namespace qelv

int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int buffer_max) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Image* image = FindImage(instance);
  if (image == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const std::string* text = nullptr;
  try {
    text = AnsiText(image, id);
  } catch (const std::bad_alloc&) {
    // A label that cannot be converted for want of memory is not loaded.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (text == nullptr || text->empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  if (buffer == nullptr || buffer_max <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Never cut a double-byte character in half.
  const std::string& s = *text;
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
