// SmbiosTable's save: the table read, as a `dmidecode --dump-bin` file.
#include <cstring>

#include "host/smbios_table.h"
#include "platform/atomic_file.h"

namespace qelv::host {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kDumpTableOffset = 0x20;
constexpr size_t kEntry3Size = 0x18;
constexpr size_t kEntry2Size = 0x1F;

void Put(Bytes& b, size_t at, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Makes bytes [from, from + n) sum to 0 by adjusting the byte at `at`.
void FixSum(Bytes& b, size_t from, size_t n, size_t at) {
  b[at] = 0;
  uint8_t sum = 0;
  for (size_t i = from; i < from + n; ++i) sum = static_cast<uint8_t>(sum + b[i]);
  b[at] = static_cast<uint8_t>(-sum);
}

Bytes Entry3(uint8_t major, uint8_t minor, uint32_t size) {
  Bytes ep(kEntry3Size, 0);
  std::memcpy(ep.data(), "_SM3_", 5);
  ep[0x06] = kEntry3Size;
  ep[0x07] = major;
  ep[0x08] = minor;
  ep[0x0A] = 1;  // entry point revision: the 3.0 layout
  Put(ep, 0x0C, size, 4);
  Put(ep, 0x10, kDumpTableOffset, 8);
  FixSum(ep, 0, kEntry3Size, 0x05);
  return ep;
}

Bytes Entry2(uint8_t major, uint8_t minor, uint8_t bcd, uint16_t largest, uint16_t size, uint16_t count) {
  Bytes ep(kEntry2Size, 0);
  std::memcpy(ep.data(), "_SM_", 4);
  ep[0x05] = kEntry2Size;
  ep[0x06] = major;
  ep[0x07] = minor;
  Put(ep, 0x08, largest, 2);
  std::memcpy(&ep[0x10], "_DMI_", 5);
  Put(ep, 0x16, size, 2);
  Put(ep, 0x18, kDumpTableOffset, 4);
  Put(ep, 0x1C, count, 2);
  ep[0x1E] = bcd;
  FixSum(ep, 0x10, 0x0F, 0x15);
  FixSum(ep, 0, kEntry2Size, 0x04);
  return ep;
}

}  // namespace

bool SmbiosTable::DumpBin(std::string* bytes, std::string* error) const {
  if (!present()) {
    if (error != nullptr) *error = "no SMBIOS table was read";
    return false;
  }
  Bytes ep = entry_;
  const size_t size = table_.size();
  switch (kind_) {
    case SmbiosEntryKind::kSmbios3:
      Put(ep, 0x10, kDumpTableOffset, 8);
      // Only a maximum: the bytes there are say the same.
      if (Get32(ep, 0x0C) > size) Put(ep, 0x0C, size, 4);
      FixSum(ep, 0, ep[0x06], 0x05);
      break;
    case SmbiosEntryKind::kSmbios2:
      Put(ep, 0x18, kDumpTableOffset, 4);
      FixSum(ep, 0x10, 0x0F, 0x15);
      FixSum(ep, 0, ep[0x05], 0x04);
      break;
    case SmbiosEntryKind::kLegacy:
      Put(ep, 0x08, kDumpTableOffset, 4);
      FixSum(ep, 0, 0x0F, 0x05);
      break;
    case SmbiosEntryKind::kRawSmbiosData: {
      // A dropped structure counts, so that a reload drops it again.
      const size_t count = structs_.size() + dropped_;
      size_t largest = 0;
      for (const SmbiosStructure& s : structs_)
        if (s.size > largest) largest = s.size;
      if (raw_major_ >= 3 || size > 0xFFFF || count > 0xFFFF || largest > 0xFFFF) {
        // A 3.x entry point names any version, and that one is read as it
        // stands: give it the corrected one.
        ep = Entry3(raw_major_ >= 3 ? raw_major_ : major_, raw_major_ >= 3 ? raw_minor_ : minor_,
                    static_cast<uint32_t>(size));
      } else {
        // Windows' DmiRevision is the "_DMI_" area's BCD revision.
        uint8_t bcd =
            raw_dmi_revision_ != 0 ? raw_dmi_revision_ : static_cast<uint8_t>((raw_major_ << 4) | (raw_minor_ & 0x0F));
        ep = Entry2(raw_major_, raw_minor_, bcd, static_cast<uint16_t>(largest), static_cast<uint16_t>(size),
                    static_cast<uint16_t>(count));
      }
      break;
    }
    case SmbiosEntryKind::kNone:
      break;
  }
  ep.resize(kDumpTableOffset, 0);
  bytes->assign(ep.begin(), ep.end());
  bytes->append(reinterpret_cast<const char*>(table_.data()), table_.size());
  return true;
}

bool SmbiosTable::SaveDumpBin(const std::string& path, std::string* error) const {
  std::string bytes, reason;
  if (!DumpBin(&bytes, &reason)) {
    if (error != nullptr) *error = path + ": " + reason;
    return false;
  }
  std::string write_error;
  if (!WriteFileAtomically(path, bytes, &write_error)) {
    if (error != nullptr) *error = write_error;
    return false;
  }
  return true;
}

}  // namespace qelv::host
