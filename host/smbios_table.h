// The SMBIOS table that qelvcheck lends to the module: read from sysfs, from a
// `dmidecode --dump-bin` file, from the RawSMBIOSData that Windows'
// GetSystemFirmwareTable('RSMB') answers, or from a directory holding a sysfs
// pair, and validated before the module sees a single pointer into it.
//
// What is refused (the load answers !ok and the table stays empty; the host
// prints "qelvcheck: ARG: <error>" and exits 1; a DIR's error begins with the
// member that failed, "DMI: ..." or "smbios_entry_point: ..."):
//   - the file (or DIR/smbios_entry_point, DIR/DMI) cannot be read, or is
//     larger than kMaxFileSize;
//   - no entry point at offset 0: none of the anchors "_SM3_", "_SM_", "_DMI_",
//     or the entry point is shorter than its kind needs, has a length byte out
//     of range, a bad checksum, or (2.x) a bad intermediate "_DMI_" anchor or
//     checksum;
//   - a FILE without an anchor whose first 8 bytes are no consistent
//     RawSMBIOSData header (major version 2 or 3, a table length of exactly
//     the bytes that follow);
//   - a FILE whose entry point names a table address past the file's end and
//     that holds nothing after the entry point (the table would start at 0x20).
// What is a partial answer (ok, with one line in warnings() per problem, which
// the host prints as "qelvcheck: warning: ARG: <line>"):
//   - a 2.x or legacy table holds fewer bytes than announced: it ends where
//     the data ends (a 3.x size is only a maximum: no warning there);
//   - a structure whose length is below 4, whose formatted area runs past the
//     table's end, or whose string set has no double NUL inside the table is
//     dropped, and the walk stops there (nothing after a bad length can be
//     located);
//   - a 2.x or legacy table whose bytes end before the announced number of
//     structures, with no type 127 met.
// Not a problem at all: the walk ends at type 127 (kept), at the table's end,
// or, for a 2.x table, after the announced number of structures, as dmidecode
// reads it. `auto` never refuses: an unreadable or invalid sysfs table gives an
// empty table, with the reason in auto_reason() (not a warning: only root may
// usually read it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qelv::host {

// One validated structure: `data` addresses `size` bytes, the formatted area
// (type, length, handle, ...) directly followed by its string set, which ends
// in a double NUL inside those bytes. The copy behind `data` is followed by
// zero bytes up to at least kSmbiosMinBlock bytes from its start, so that the
// fixed-offset fields the module reads from a short structure read as 0.
struct SmbiosStructure {
  uint8_t type = 0;
  uint8_t length = 0;  // formatted area
  uint16_t handle = 0;
  const uint8_t* data = nullptr;
  size_t size = 0;    // formatted area + string set
  size_t offset = 0;  // where it started in the table

  // Fields of the formatted area, little endian; 0 when the field does not lie
  // wholly inside it.
  uint8_t Byte(size_t at) const;
  uint16_t Word(size_t at) const;
  uint32_t Dword(size_t at) const;
  // Text of string number `number` (1-based, 0 = none); null when the set has
  // no such text.
  const char* String(unsigned number) const;
};

constexpr size_t kSmbiosMinBlock = 0x40;

// kRawSmbiosData: Windows' form, no entry point; the version is its header's.
enum class SmbiosEntryKind { kNone, kLegacy, kSmbios2, kSmbios3, kRawSmbiosData };

struct SmbiosEntryPoint;

struct SmbiosLoadResult {
  bool ok = true;
  std::string error;  // the reason, without the path the caller gave
};

class SmbiosTable {
 public:
  static constexpr size_t kMaxFileSize = 64u << 20;
  static constexpr const char* kSysfsDir = "/sys/firmware/dmi/tables";

  SmbiosTable() = default;
  SmbiosTable(SmbiosTable&&) = default;
  SmbiosTable& operator=(SmbiosTable&&) = default;
  SmbiosTable(const SmbiosTable&) = delete;
  SmbiosTable& operator=(const SmbiosTable&) = delete;

  // Every load replaces what the table held; pointers handed out before stay
  // valid only until then. On refusal the table is empty.
  //
  // The --smbios argument: "auto", "none", a directory (DIR) or a file (FILE).
  SmbiosLoadResult Load(const std::string& arg);
  SmbiosLoadResult LoadAuto();
  void Clear();
  // A dump-bin file: entry point at offset 0, table at the address it names (the
  // file's end: an empty table) or, when that lies outside the file, at 0x20
  // (libsmbios-style files). Without
  // an anchor at 0, a RawSMBIOSData block: BYTE Used20CallingMethod,
  // SMBIOSMajorVersion, SMBIOSMinorVersion, DmiRevision, DWORD Length (little
  // endian), then Length bytes of table.
  SmbiosLoadResult LoadFile(const std::string& path);
  // DIR/smbios_entry_point and DIR/DMI; the table is DMI from its start.
  SmbiosLoadResult LoadDir(const std::string& dir);
  // The same forms from memory.
  SmbiosLoadResult LoadDumpImage(const uint8_t* data, size_t size);
  SmbiosLoadResult LoadPair(const uint8_t* entry, size_t entry_size, const uint8_t* table, size_t table_size);

  // The host services. Instance n is the n-th structure of that type in table
  // order, from 0; null when there is none (negative n included). For a handle
  // that occurs more than once, the first structure with it.
  const uint8_t* StructByTypeInstance(uint8_t type, int instance) const;
  const uint8_t* StructByHandle(uint16_t handle) const;
  // SMBIOS version from the entry point or RawSMBIOSData header (the known BIOS misreports 2.31, 2.33
  // and 2.51 corrected as dmidecode does); 0.0 and false when there is no table.
  bool version(uint8_t* major, uint8_t* minor) const;

  bool present() const { return kind_ != SmbiosEntryKind::kNone; }
  SmbiosEntryKind kind() const { return kind_; }
  size_t count() const { return structs_.size(); }
  const std::vector<SmbiosStructure>& structures() const { return structs_; }
  // Where the table was found: the address the entry point names (0 for
  // RawSMBIOSData), the offset in the file the bytes were taken from, and how
  // many bytes it announced.
  uint64_t table_address() const { return table_address_; }
  size_t table_offset() const { return table_offset_; }
  uint32_t announced_size() const { return announced_size_; }
  // The table's bytes as read: from its start to the announced size or the
  // end of the data, whichever comes first (what a save writes).
  const std::vector<uint8_t>& table_bytes() const { return table_; }
  // The problems of a partial answer, one line each, naming what was wrong
  // and where (offsets from the table's start), without the path the caller
  // gave; empty when the table was read cleanly.
  const std::vector<std::string>& warnings() const { return warnings_; }
  // Why `auto` found no table; empty otherwise.
  const std::string& auto_reason() const { return auto_reason_; }
  // Structures dropped by validation (0 or 1: the walk stops at a bad one).
  size_t dropped() const { return dropped_; }

  // The table as a `dmidecode --dump-bin` file: the entry point at offset 0,
  // naming 0x20, checksums made right, then table_bytes() at 0x20, so that
  // loading it gives the same structures, version and warnings. The entry
  // point is the one read, sizes and count as announced (a 3.x maximum cut
  // to the bytes there are); for RawSMBIOSData one is made: "_SM3_" from
  // version 3 on, else "_SM_" with its "_DMI_" area (structure count, largest
  // structure), or "_SM3_" naming the 2.x version when the table outgrows
  // that. False with the reason in error when there is no table.
  bool DumpBin(std::string* bytes, std::string* error) const;
  // DumpBin written to `path` through WriteFileAtomically; false with
  // "PATH: reason" in error.
  bool SaveDumpBin(const std::string& path, std::string* error) const;

 private:
  SmbiosLoadResult Refuse(std::string error);
  SmbiosLoadResult LoadRawSmbiosData(const uint8_t* data, size_t size);
  void Walk(const uint8_t* table, size_t size, const SmbiosEntryPoint& ep);
  void Warn(std::string text) { warnings_.push_back(std::move(text)); }

  SmbiosEntryKind kind_ = SmbiosEntryKind::kNone;
  uint8_t major_ = 0;
  uint8_t minor_ = 0;
  uint64_t table_address_ = 0;
  size_t table_offset_ = 0;
  uint32_t announced_size_ = 0;
  std::vector<uint8_t> entry_;  // the entry point's bytes as read; none for RawSMBIOSData
  uint8_t raw_major_ = 0;       // RawSMBIOSData's header, as read
  uint8_t raw_minor_ = 0;
  uint8_t raw_dmi_revision_ = 0;
  std::vector<uint8_t> table_;
  std::vector<std::string> warnings_;
  std::string auto_reason_;
  size_t dropped_ = 0;
  std::vector<SmbiosStructure> structs_;
  std::vector<std::unique_ptr<uint8_t[]>> storage_;
  std::unordered_map<uint16_t, size_t> by_handle_;
};

}  // namespace qelv::host
