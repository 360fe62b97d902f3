// Finding the version resource of an executable file without loading it:
// the resource directory of a PE image, the resource table of an NE one.
// Every offset and size is checked against the file before it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace qelv::pe {

// What the reader reads from: a file or bytes in memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Exactly len bytes at offset, or false (nothing past Size()).
  virtual bool Read(uint64_t offset, void* out, size_t len) const = 0;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t offset, void* out, size_t len) const override;

 private:
  const uint8_t* data_;
  size_t size_;
};

// An open descriptor, read with pread; not owned.
class FileSource : public ByteSource {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t offset, void* out, size_t len) const override;

 private:
  int fd_;
  uint64_t size_;
};

enum class Format { kPe, kNe };

// One language of the version resource (NE files have one, language 0).
struct ResourceEntry {
  WORD language = 0;
  uint64_t offset = 0;  // in the file
  uint32_t size = 0;
};

// The version resources a file holds, in the order of its directory.
struct VersionResources {
  Format format = Format::kPe;
  std::vector<ResourceEntry> entries;
};

// A version resource is at most 64 KiB: its length is one 16-bit word.
constexpr uint32_t kMaxVersionResource = 0xFFFF;

// Finds the version resource (type 16; name 1, else the first name) and
// the languages it is held in. Answers ERROR_SUCCESS, or the Win32 error
// GetFileVersionInfoSizeA reports: ERROR_BAD_EXE_FORMAT (no PE or NE
// image), ERROR_RESOURCE_DATA_NOT_FOUND (no resources),
// ERROR_RESOURCE_TYPE_NOT_FOUND (no version resource), ERROR_BAD_FORMAT (a
// directory or table that is damaged, loops, or points outside the file).
DWORD FindVersionResources(const ByteSource& file, VersionResources* out);

// The language Windows' loader takes on a Japanese system: neutral (0x0000,
// 0x0400, 0x0800), Japanese (0x0411), US English (0x0409), then the lowest.
size_t PreferredEntry(const std::vector<ResourceEntry>& entries);

// The chosen version resource's bytes (the entry's size, at most
// kMaxVersionResource); errors as above.
DWORD ReadVersionResource(const ByteSource& file, std::string* bytes, Format* format);

}  // namespace qelv::pe
