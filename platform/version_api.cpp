// GetFileVersionInfoA's block, in our layout: the version resource as the
// file holds it (its root's length, then padding to 4 bytes), a trailer
// that says how to read it, and a text area where each string of a string
// table stands in the ANSI code page, NUL-terminated, at the offset of its
// value in the resource. A text in CP932 is never longer than in UTF-16
// (or, in an NE file, than itself), so each fits before the next node's
// value, and VerQueryValueA only reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/file_open.h"
#include "platform/pe_resources.h"
#include "platform/version_block.h"
#include "platform/version_info.h"
#include "platform/win_kernel.h"
#include "platform/win_version.h"

namespace {

using qelv::pe::Format;
using qelv::version::Encoding;

constexpr char kMagic[4] = {'Q', 'V', 'I', '1'};

struct Trailer {
  char magic[4];
  uint32_t raw_length;
  uint32_t encoding;  // 0 UTF-16 (PE), 1 8-bit (NE)
  uint32_t area_size;
};
static_assert(sizeof(Trailer) == 16);

uint32_t Align4(uint32_t v) { return (v + 3) & ~uint32_t{3}; }

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// The texts of the string tables, converted to CP932 in one pass.
std::vector<std::pair<qelv::version::Value, std::string>> Texts(const std::string& bytes, uint32_t length,
                                                                Encoding encoding) {
  std::vector<std::pair<qelv::version::Value, std::string>> texts;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  qelv::version::ForEachText(data, length, encoding, [&](const qelv::version::Value& v) {
    texts.emplace_back(v, bytes.substr(v.offset, v.size));
  });
  if (encoding == Encoding::kUtf16 && !texts.empty()) {
    // No text holds a NUL, so NULs part them again after the conversion.
    std::string joined;
    for (const auto& t : texts) joined += t.second + std::string(2, '\0');
    std::string converted = qelv::Utf16leToCp932(joined);
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t i = 0; i < converted.size(); ++i) {
      if (converted[i] == '\0') {
        pieces.push_back(converted.substr(start, i - start));
        start = i + 1;
      }
    }
    if (pieces.size() == texts.size()) {
      for (size_t i = 0; i < texts.size(); ++i) texts[i].second = pieces[i];
    } else {
      for (auto& t : texts) t.second = qelv::Utf16leToCp932(t.second);
    }
  }
  return texts;
}

DWORD Load(LPCSTR name, std::vector<uint8_t>* block) {
  Descriptor d;
  if (DWORD e = qelv::OpenForReading(name, &d.fd); e != ERROR_SUCCESS) return e;
  struct stat st;
  if (fstat(d.fd, &st) != 0) return ERROR_READ_FAULT;
  // A FIFO, socket or device holds no image.
  if (!S_ISREG(st.st_mode)) return ERROR_BAD_EXE_FORMAT;
  qelv::pe::FileSource source(d.fd, static_cast<uint64_t>(st.st_size));
  std::string bytes;
  Format format;
  if (DWORD e = qelv::pe::ReadVersionResource(source, &bytes, &format); e != ERROR_SUCCESS) return e;
  return qelv::version::MakeBlock(bytes, format == Format::kPe ? Encoding::kUtf16 : Encoding::kAnsi, block);
}

bool IsRootQuery(const char* q) {
  for (; *q != '\0'; ++q) {
    if (*q != '\\') return false;
  }
  return true;
}

}  // namespace

namespace qelv::version {

DWORD MakeBlock(const std::string& resource, Encoding encoding, std::vector<uint8_t>* block) {
  const auto* data = reinterpret_cast<const uint8_t*>(resource.data());
  uint32_t length = 0;
  // A damaged tree is no version information at all.
  if (!Validate(data, resource.size(), encoding, &length)) return ERROR_INVALID_DATA;
  uint32_t trailer_at = Align4(length);
  Trailer trailer;
  std::memcpy(trailer.magic, kMagic, sizeof kMagic);
  trailer.raw_length = length;
  trailer.encoding = encoding == Encoding::kUtf16 ? 0 : 1;
  trailer.area_size = length + 4;
  block->assign(trailer_at + sizeof trailer + trailer.area_size, 0);
  std::memcpy(block->data(), data, length);
  std::memcpy(block->data() + trailer_at, &trailer, sizeof trailer);
  uint8_t* area = block->data() + trailer_at + sizeof trailer;
  for (const auto& [value, text] : Texts(resource, length, encoding)) {
    size_t room = trailer.area_size - value.offset - 1;  // value.offset <= length
    std::memcpy(area + value.offset, text.data(), text.size() < room ? text.size() : room);
  }
  return ERROR_SUCCESS;
}

}  // namespace qelv::version

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR file_name, LPDWORD handle) {
  if (handle != nullptr) *handle = 0;
  std::vector<uint8_t> block;
  if (DWORD e = Load(file_name, &block); e != ERROR_SUCCESS) {
    SetLastError(e);
    return 0;
  }
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(block.size());
}

BOOL WINAPI GetFileVersionInfoA(LPCSTR file_name, DWORD, DWORD len, LPVOID data) {
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<uint8_t> block;
  if (DWORD e = Load(file_name, &block); e != ERROR_SUCCESS) {
    SetLastError(e);
    return FALSE;
  }
  // A cut block could not be read safely; the size GetFileVersionInfoSizeA
  // answered is what it takes (unless the file changed in between).
  if (len < block.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(data, block.data(), block.size());
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR sub_block, LPVOID* buffer, PUINT len) {
  if (buffer != nullptr) *buffer = nullptr;
  if (len != nullptr) *len = 0;
  if (block == nullptr || sub_block == nullptr || buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* data = static_cast<const uint8_t*>(block);
  uint32_t length = static_cast<uint32_t>(data[0] | (data[1] << 8));
  Trailer trailer;
  std::memcpy(&trailer, data + Align4(length), sizeof trailer);
  if (std::memcmp(trailer.magic, kMagic, sizeof kMagic) != 0 || trailer.raw_length != length) {
    SetLastError(ERROR_INVALID_DATA);  // not a block GetFileVersionInfoA filled
    return FALSE;
  }
  Encoding encoding = trailer.encoding == 0 ? Encoding::kUtf16 : Encoding::kAnsi;
  qelv::version::Value value;
  if (!qelv::version::Find(data, length, encoding, sub_block, &value)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  if (value.text) {
    const char* text = reinterpret_cast<const char*>(data + Align4(length) + sizeof trailer + value.offset);
    *buffer = const_cast<char*>(text);
    if (len != nullptr) *len = static_cast<UINT>(std::strlen(text) + 1);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  if (IsRootQuery(sub_block)) {
    // The fixed part, only when it is whole and signed as such.
    VS_FIXEDFILEINFO fixed;
    if (value.size < sizeof fixed) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    std::memcpy(&fixed, data + value.offset, sizeof fixed);
    if (fixed.dwSignature != VS_FFI_SIGNATURE) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    value.size = sizeof fixed;
  }
  // A node without a value has nothing to point at.
  if (value.size == 0) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  *buffer = const_cast<uint8_t*>(data + value.offset);
  if (len != nullptr) *len = value.size;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
