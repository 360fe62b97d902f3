// The SMBIOS table reader on arbitrary file images: whatever loads must hand
// out only structures that the module can read to the end without leaving
// the copy, by every road the module takes (type and instance, handle,
// string set, fixed-offset fields).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/smbios_table.h"

namespace {

using qelv::host::kSmbiosMinBlock;
using qelv::host::SmbiosStructure;
using qelv::host::SmbiosTable;

volatile uint8_t g_sink;

void Check(bool ok) {
  if (!ok) std::abort();
}

// Every byte of what the module may read from one structure pointer: the
// fields at fixed offsets and the string set walked as the module walks it.
void ReadAsModule(const uint8_t* p) {
  uint8_t acc = 0;
  for (size_t i = 0; i < 0x20; ++i) acc ^= p[i];
  const uint8_t* set = p + p[1];
  size_t n = 0;
  while (!(set[n] == 0 && set[n + 1] == 0)) acc ^= set[n++];
  g_sink = acc;
}

void Walk(const SmbiosTable& t) {
  uint8_t major = 0, minor = 0;
  t.version(&major, &minor);
  Check(t.dropped() <= 1);
  Check(t.present() || t.count() == 0);
  int per_type[256] = {};
  for (const SmbiosStructure& s : t.structures()) {
    Check(s.length >= 4 && s.size >= static_cast<size_t>(s.length) + 2);
    Check(s.data[0] == s.type && s.data[1] == s.length);
    Check(s.data[s.size - 1] == 0 && s.data[s.size - 2] == 0);
    size_t block = s.size < kSmbiosMinBlock ? kSmbiosMinBlock : s.size;
    uint8_t acc = 0;
    for (size_t i = 0; i < block; ++i) acc ^= s.data[i];
    g_sink = acc;
    for (unsigned k = 1; k <= 255; ++k) {
      const char* text = s.String(k);
      if (text == nullptr) break;
      size_t len = std::strlen(text);
      Check(text + len < reinterpret_cast<const char*>(s.data + s.size));
    }
    g_sink = static_cast<uint8_t>(s.Byte(0x18) ^ s.Word(0x14) ^ s.Dword(0x08));

    const uint8_t* by_type = t.StructByTypeInstance(s.type, per_type[s.type]++);
    Check(by_type == s.data);
    ReadAsModule(by_type);
    const uint8_t* by_handle = t.StructByHandle(s.handle);
    Check(by_handle != nullptr && by_handle[2] == (s.handle & 0xFF) && by_handle[3] == (s.handle >> 8));
    ReadAsModule(by_handle);
    if (s.type == 4 && s.length >= 0x20)
      for (size_t at = 0x1A; at <= 0x1E; at += 2) {
        const uint8_t* cache = t.StructByHandle(static_cast<uint16_t>(s.data[at] | (s.data[at + 1] << 8)));
        if (cache != nullptr) ReadAsModule(cache);
      }
  }
  for (int type = 0; type < 256; ++type)
    Check(t.StructByTypeInstance(static_cast<uint8_t>(type), per_type[type]) == nullptr);
}

// Sets the byte at `at` so that [from, from + n) sums to 0.
void FixSum(std::vector<uint8_t>& b, size_t from, size_t n, size_t at) {
  if (from + n > b.size()) return;
  b[at] = 0;
  uint8_t sum = 0;
  for (size_t i = from; i < from + n; ++i) sum = static_cast<uint8_t>(sum + b[i]);
  b[at] = static_cast<uint8_t>(-sum);
}

// The input with its entry point's checksums made right, so that mutated
// addresses, sizes and counts get past the anchor check.
bool WithChecksums(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  out.assign(data, data + size);
  if (size >= 0x18 && std::memcmp(data, "_SM3_", 5) == 0) {
    FixSum(out, 0, out[0x06], 0x05);
  } else if (size >= 0x1F && std::memcmp(data, "_SM_", 4) == 0) {
    FixSum(out, 0x10, 0x0F, 0x15);
    FixSum(out, 0, out[0x05], 0x04);
  } else if (size >= 0x0F && std::memcmp(data, "_DMI_", 5) == 0) {
    FixSum(out, 0, 0x0F, 0x05);
  } else {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SmbiosTable t;
  t.LoadDumpImage(data, size);
  Walk(t);
  std::vector<uint8_t> fixed;
  if (WithChecksums(data, size, fixed)) {
    SmbiosTable f;
    f.LoadDumpImage(fixed.data(), fixed.size());
    Walk(f);
  }
  // The same bytes as a sysfs pair: the first byte says where DMI begins.
  if (size > 1) {
    size_t split = 1 + data[0] % 40;
    if (split > size) split = size;
    SmbiosTable pair;
    pair.LoadPair(data + 1, split - 1, data + split, size - split);
    Walk(pair);
  }
  return 0;
}
