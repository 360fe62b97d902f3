#include "host/smbios_table.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/file_read.h"

namespace qelv::host {

namespace {

// dmidecode --dump-bin puts the table here, whatever the entry point's size.
constexpr size_t kDumpTableOffset = 0x20;
// Windows' RawSMBIOSData: four bytes, the table's length, then the table.
constexpr size_t kRawHeaderSize = 8;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Le64(const uint8_t* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }

bool ChecksumOk(const uint8_t* p, size_t n) {
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + p[i]);
  return sum == 0;
}

std::string Hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

std::string Hex4(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

// Versions some BIOSes write by mistake, corrected as dmidecode does.
void CorrectVersion(uint8_t major, uint8_t& minor) {
  uint16_t ver = static_cast<uint16_t>((major << 8) | minor);
  if (ver == 0x021F || ver == 0x0221) minor = 3;
  if (ver == 0x0233) minor = 6;
}

bool HasAnchor(const uint8_t* p, size_t n) {
  return (n >= 5 && std::memcmp(p, "_SM3_", 5) == 0) || (n >= 4 && std::memcmp(p, "_SM_", 4) == 0) ||
         (n >= 5 && std::memcmp(p, "_DMI_", 5) == 0);
}

const char kNoEntryPoint[] = "no SMBIOS entry point (\"_SM_\", \"_SM3_\" or \"_DMI_\") at offset 0";

// Whole files are read with only the reason in the error: the caller names
// the file (or the DIR member) itself.
bool ReadTableFile(const std::string& path, std::string* bytes, std::string* reason) {
  return qelv::ReadFileBytes(path, bytes, reason, SmbiosTable::kMaxFileSize);
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

uint8_t SmbiosStructure::Byte(size_t at) const { return at < length ? data[at] : 0; }

uint16_t SmbiosStructure::Word(size_t at) const { return at + 2 <= length ? Le16(data + at) : 0; }

uint32_t SmbiosStructure::Dword(size_t at) const { return at + 4 <= length ? Le32(data + at) : 0; }

const char* SmbiosStructure::String(unsigned number) const {
  if (number == 0 || data == nullptr) return nullptr;
  // Validation put the set's double NUL inside `size`.
  size_t pos = length;
  for (unsigned n = 1; pos + 1 < size && !(data[pos] == 0 && data[pos + 1] == 0); ++n) {
    if (n == number) return reinterpret_cast<const char*>(data + pos);
    while (pos < size && data[pos] != 0) ++pos;
    ++pos;
  }
  return nullptr;
}

// What the entry point says about the table.
struct SmbiosEntryPoint {
  SmbiosEntryKind kind = SmbiosEntryKind::kNone;
  size_t length = 0;  // bytes of the entry point
  uint8_t major = 0, minor = 0;
  uint64_t address = 0;
  uint32_t table_size = 0;  // exact (2.x, legacy) or maximum (3.x)
  uint16_t count = 0;       // 2.x and legacy; 0 = not announced
};

namespace {

using EntryPoint = SmbiosEntryPoint;

// The structure-table fields shared by the legacy entry point and the 2.x
// intermediate area (`p` at its "_DMI_" anchor, 15 bytes readable).
void ReadDmiArea(const uint8_t* p, EntryPoint& ep) {
  ep.table_size = Le16(p + 0x06);
  ep.address = Le32(p + 0x08);
  ep.count = Le16(p + 0x0C);
}

// Anchor, length and checksums; the reason in `error` when they fail.
bool ParseEntryPoint(const uint8_t* p, size_t n, EntryPoint& ep, std::string& error) {
  if (n >= 5 && std::memcmp(p, "_SM3_", 5) == 0) {
    if (n < 0x18) {
      error = "SMBIOS 3 entry point truncated (" + std::to_string(n) + " bytes)";
      return false;
    }
    size_t len = p[0x06];
    if (len < 0x18 || len > 0x20 || len > n) {
      error = "SMBIOS 3 entry point length " + std::to_string(len) + " is not valid";
      return false;
    }
    if (!ChecksumOk(p, len)) {
      error = "SMBIOS 3 entry point checksum is wrong";
      return false;
    }
    ep.kind = SmbiosEntryKind::kSmbios3;
    ep.length = len;
    ep.major = p[0x07];
    ep.minor = p[0x08];
    ep.table_size = Le32(p + 0x0C);
    ep.address = Le64(p + 0x10);
    return true;
  }
  if (n >= 4 && std::memcmp(p, "_SM_", 4) == 0) {
    if (n < 0x1F) {
      error = "SMBIOS entry point truncated (" + std::to_string(n) + " bytes)";
      return false;
    }
    // 0x1E: the length that the SMBIOS 2.1 document got wrong; the area is
    // 0x1F bytes all the same.
    size_t len = p[0x05];
    if (len < 0x1E || len > 0x20 || len > n) {
      error = "SMBIOS entry point length " + std::to_string(len) + " is not valid";
      return false;
    }
    if (!ChecksumOk(p, len)) {
      error = "SMBIOS entry point checksum is wrong";
      return false;
    }
    if (std::memcmp(p + 0x10, "_DMI_", 5) != 0 || !ChecksumOk(p + 0x10, 0x0F)) {
      error = "SMBIOS entry point has no valid intermediate \"_DMI_\" area";
      return false;
    }
    ep.kind = SmbiosEntryKind::kSmbios2;
    ep.length = len < 0x1F ? 0x1F : len;
    ep.major = p[0x06];
    ep.minor = p[0x07];
    CorrectVersion(ep.major, ep.minor);
    ReadDmiArea(p + 0x10, ep);
    return true;
  }
  if (n >= 5 && std::memcmp(p, "_DMI_", 5) == 0) {
    if (n < 0x0F) {
      error = "DMI entry point truncated (" + std::to_string(n) + " bytes)";
      return false;
    }
    if (!ChecksumOk(p, 0x0F)) {
      error = "DMI entry point checksum is wrong";
      return false;
    }
    ep.kind = SmbiosEntryKind::kLegacy;
    ep.length = 0x0F;
    ep.major = static_cast<uint8_t>(p[0x0E] >> 4);
    ep.minor = static_cast<uint8_t>(p[0x0E] & 0x0F);
    ReadDmiArea(p, ep);
    return true;
  }
  error = kNoEntryPoint;
  return false;
}

}  // namespace

void SmbiosTable::Clear() { *this = SmbiosTable(); }

SmbiosLoadResult SmbiosTable::Refuse(std::string error) {
  Clear();
  SmbiosLoadResult r;
  r.ok = false;
  r.error = std::move(error);
  return r;
}

SmbiosLoadResult SmbiosTable::Load(const std::string& arg) {
  if (arg == "auto") return LoadAuto();
  if (arg == "none") {
    Clear();
    return {};
  }
  struct stat st {};
  if (::stat(arg.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return LoadDir(arg);
  return LoadFile(arg);
}

SmbiosLoadResult SmbiosTable::LoadAuto() {
  SmbiosLoadResult r = LoadDir(kSysfsDir);
  if (!r.ok) {
    // Usually only root may read the firmware's table: then there is none.
    Clear();
    auto_reason_ = std::string(kSysfsDir) + ": " + r.error;
  }
  return {};
}

SmbiosLoadResult SmbiosTable::LoadFile(const std::string& path) {
  std::string bytes, error;
  if (!ReadTableFile(path, &bytes, &error)) return Refuse(error);
  return LoadDumpImage(Bytes(bytes), bytes.size());
}

SmbiosLoadResult SmbiosTable::LoadDir(const std::string& dir) {
  std::string entry, table, error;
  if (!ReadTableFile(dir + "/smbios_entry_point", &entry, &error)) return Refuse("smbios_entry_point: " + error);
  if (!ReadTableFile(dir + "/DMI", &table, &error)) return Refuse("DMI: " + error);
  SmbiosLoadResult r = LoadPair(Bytes(entry), entry.size(), Bytes(table), table.size());
  if (!r.ok) r.error = "smbios_entry_point: " + r.error;
  return r;
}

SmbiosLoadResult SmbiosTable::LoadDumpImage(const uint8_t* data, size_t size) {
  Clear();
  EntryPoint ep;
  std::string error;
  if (data == nullptr) size = 0;
  if (!HasAnchor(data, size)) return LoadRawSmbiosData(data, size);
  if (!ParseEntryPoint(data, size, ep, error)) return Refuse(error);
  // A dump-bin file names its own offset (its end, for an empty table); a
  // libsmbios-style file still names the physical address, and its table
  // follows the entry point.
  size_t start;
  if (ep.address >= ep.length && ep.address <= size) {
    start = static_cast<size_t>(ep.address);
  } else if (size > kDumpTableOffset) {
    start = kDumpTableOffset;
  } else {
    return Refuse("SMBIOS table address " + Hex(ep.address) +
                  " lies outside the file and no table follows the entry point");
  }
  table_offset_ = start;
  entry_.assign(data, data + ep.length);
  Walk(data + start, size - start, ep);
  return {};
}

SmbiosLoadResult SmbiosTable::LoadRawSmbiosData(const uint8_t* data, size_t size) {
  if (size < kRawHeaderSize) return Refuse(std::string(kNoEntryPoint) + " nor a RawSMBIOSData header");
  const uint8_t major = data[1];
  const uint32_t length = Le32(data + 4);
  const size_t held = size - kRawHeaderSize;
  const bool version_ok = major == 2 || major == 3;
  const bool length_ok = length == held;
  const std::string inconsistent =
      std::string(kNoEntryPoint) + ", and the RawSMBIOSData header there is inconsistent: ";
  // One field right says the file meant to be one: name the other.
  if (!version_ok && !length_ok) return Refuse(std::string(kNoEntryPoint) + " nor a RawSMBIOSData header");
  if (!length_ok)
    return Refuse(inconsistent + "it announces " + std::to_string(length) + " bytes of table, the file holds " +
                  std::to_string(held) + " after it");
  if (!version_ok)
    return Refuse(inconsistent + "it names SMBIOS version " + std::to_string(major) + "." + std::to_string(data[2]) +
                  " (2.x or 3.x expected)");
  EntryPoint ep;
  ep.kind = SmbiosEntryKind::kRawSmbiosData;
  ep.major = major;
  ep.minor = data[2];
  CorrectVersion(ep.major, ep.minor);
  ep.table_size = length;
  raw_major_ = major;
  raw_minor_ = data[2];
  raw_dmi_revision_ = data[3];
  table_offset_ = kRawHeaderSize;
  Walk(data + kRawHeaderSize, held, ep);
  return {};
}

SmbiosLoadResult SmbiosTable::LoadPair(const uint8_t* entry, size_t entry_size, const uint8_t* table,
                                       size_t table_size) {
  Clear();
  EntryPoint ep;
  std::string error;
  if (entry == nullptr) entry_size = 0;
  if (table == nullptr) table_size = 0;
  if (!ParseEntryPoint(entry, entry_size, ep, error)) return Refuse(error);
  table_offset_ = 0;
  entry_.assign(entry, entry + ep.length);
  Walk(table, table_size, ep);
  return {};
}

void SmbiosTable::Walk(const uint8_t* table, size_t available, const SmbiosEntryPoint& ep) {
  kind_ = ep.kind;
  major_ = ep.major;
  minor_ = ep.minor;
  table_address_ = ep.address;
  announced_size_ = ep.table_size;
  size_t size = ep.table_size;
  if (available < size) {
    // A 3.x size is only a maximum, so a shorter table is no problem there.
    if (ep.kind != SmbiosEntryKind::kSmbios3)
      Warn("SMBIOS table holds " + std::to_string(available) + " of the " + std::to_string(size) +
           " bytes its entry point announces; read to its end");
    size = available;
  }
  table_.assign(table, table + size);
  bool ended = false;  // at type 127
  size_t pos = 0;
  while (pos + 4 <= size && (ep.count == 0 || structs_.size() < ep.count)) {
    const uint8_t* p = table + pos;
    uint8_t length = p[1];
    std::string problem;
    size_t end = 0;
    if (length < 4) {
      problem = "has length " + std::to_string(length) + ", less than its 4-byte header";
    } else if (length > size - pos) {
      problem = "has length " + std::to_string(length) + ", which runs past the table's end at " + Hex(size);
    } else {
      size_t i = pos + length;
      while (i + 1 < size && !(table[i] == 0 && table[i + 1] == 0)) ++i;
      if (i + 1 < size)
        end = i + 2;
      else
        problem = "has no double NUL ending its strings before the table's end at " + Hex(size);
    }
    if (!problem.empty()) {
      // Nothing after it can be located: drop it and stop.
      Warn("SMBIOS structure at table offset " + Hex(pos) + " (type " + std::to_string(p[0]) + ", handle " +
           Hex4(Le16(p + 2)) + ") " + problem + "; it and what follows are dropped");
      ++dropped_;
      break;
    }
    SmbiosStructure s;
    s.type = p[0];
    s.length = length;
    s.handle = Le16(p + 2);
    s.size = end - pos;
    s.offset = pos;
    size_t alloc = s.size < kSmbiosMinBlock ? kSmbiosMinBlock : s.size;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[alloc]());
    std::memcpy(copy.get(), p, s.size);
    s.data = copy.get();
    storage_.push_back(std::move(copy));
    by_handle_.emplace(s.handle, structs_.size());
    structs_.push_back(s);
    pos = end;
    if (s.type == 127) {
      ended = true;
      break;
    }
  }
  // The bytes ran out before the count did: a table cut short, or a wrong
  // count. Said once: a cut or a drop has been told already.
  if (!ended && ep.count != 0 && structs_.size() < ep.count && warnings_.empty())
    Warn("SMBIOS table ends after " + std::to_string(structs_.size()) + " of the " + std::to_string(ep.count) +
         " structures its entry point announces");
}

const uint8_t* SmbiosTable::StructByTypeInstance(uint8_t type, int instance) const {
  if (instance < 0) return nullptr;
  int seen = 0;
  for (const SmbiosStructure& s : structs_) {
    if (s.type != type) continue;
    if (seen == instance) return s.data;
    ++seen;
  }
  return nullptr;
}

const uint8_t* SmbiosTable::StructByHandle(uint16_t handle) const {
  auto it = by_handle_.find(handle);
  return it == by_handle_.end() ? nullptr : structs_[it->second].data;
}

bool SmbiosTable::version(uint8_t* major, uint8_t* minor) const {
  if (major != nullptr) *major = major_;
  if (minor != nullptr) *minor = minor_;
  return present();
}

}  // namespace qelv::host
