/*
 * Walks the headers of a PE or NE executable to its version resource and reads the bytes of one
 * language. FindVersionResources picks the walk by the signature: FindPe goes through PeImage and
 * three directory levels, FindNe through a flat table, and both leave file offsets and sizes in
 * VersionResources. ReadVersionResource then lets PreferredEntry choose a language and copies that
 * entry. File access goes through ByteSource, whose bounds check backs up the range checks made
 * along the way.
 */
#include "platform/pe_resources.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

namespace qelv::pe {

// Comparing len with what is left after offset avoids the sum offset + len, which could wrap
// around. The same form recurs in the checks below.
bool MemorySource::Read(uint64_t offset, void* out, size_t len) const {
  if (offset > size_ || len > size_ - offset) return false;
  if (len != 0) std::memcpy(out, data_ + offset, len);
  return true;
}

// pread may deliver fewer bytes than asked, so the loop goes on from done until len is reached. On
// false, out may already be partly filled.
bool FileSource::Read(uint64_t offset, void* out, size_t len) const {
  if (offset > size_ || len > size_ - offset) return false;
  size_t done = 0;
  while (done < len) {
    ssize_t n = pread(fd_, static_cast<char*>(out) + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // shorter than it said, or unreadable
    done += static_cast<size_t>(n);
  }
  return true;
}

namespace {

constexpr WORD kRtVersion = 16;
constexpr WORD kVersionName = 1;  // VS_VERSION_INFO
// In a directory entry's target this bit marks a further directory, in its name a string instead
// of a number; the other 31 bits are an offset or an id.
constexpr uint32_t kHighBit = 0x80000000u;

// Built from single bytes, so neither the alignment of p nor the host's byte order matters.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

struct Section {
  uint32_t virtual_address;
  uint32_t raw_size;
  uint64_t raw_offset;
};

// The sections of a PE image and the way from an RVA to the file.
class PeImage {
 public:
  explicit PeImage(const ByteSource& file) : file_(file) {}

  // Reads the headers; ERROR_SUCCESS and the resource directory's RVA, or
  // the error for the file.
  DWORD Open(uint64_t pe_offset, uint32_t* resource_rva);

  // The file offset of [rva, rva + len) when all of it lies in the raw data
  // of one section (or in the headers) and in the file. *end is where that
  // section's data ends in the file.
  bool Locate(uint32_t rva, uint32_t len, uint64_t* offset, uint64_t* end) const;

 private:
  const ByteSource& file_;
  std::vector<Section> sections_;
  uint32_t size_of_headers_ = 0;
};

DWORD PeImage::Open(uint64_t pe_offset, uint32_t* resource_rva) {
  uint8_t coff[20];
  if (!file_.Read(pe_offset + 4, coff, sizeof coff)) return ERROR_BAD_EXE_FORMAT;
  uint16_t section_count = Le16(coff + 2);
  uint16_t optional_size = Le16(coff + 16);
  uint64_t optional = pe_offset + 24;
  // 240 bytes hold the PE32+ optional header with 16 data directories (112 + 16 * 8). A longer
  // header is read only this far, while the section table is still found by the full
  // optional_size.
  uint8_t opt[240] = {};
  size_t opt_len = optional_size < sizeof opt ? optional_size : sizeof opt;
  if (opt_len < 2 || !file_.Read(optional, opt, opt_len)) return ERROR_BAD_EXE_FORMAT;
  size_t count_at, dirs_at;
  switch (Le16(opt)) {
    case 0x10B:  // PE32
      count_at = 92, dirs_at = 96;
      break;
    case 0x20B:  // PE32+
      count_at = 108, dirs_at = 112;
      break;
    default:
      return ERROR_BAD_EXE_FORMAT;
  }
  if (opt_len < count_at + 4) return ERROR_BAD_EXE_FORMAT;
  // These two fields lie at the same offsets in PE32 and PE32+, so they need no case of their own.
  uint32_t file_alignment = Le32(opt + 36);
  size_of_headers_ = Le32(opt + 60);
  // The resource directory is the third data directory.
  if (Le32(opt + count_at) < 3 || opt_len < dirs_at + 24) return ERROR_RESOURCE_DATA_NOT_FOUND;
  *resource_rva = Le32(opt + dirs_at + 16);
  // The directory's size only has to be nonzero; the walk is bounded by the end of the section's
  // data instead.
  if (*resource_rva == 0 || Le32(opt + dirs_at + 20) == 0) return ERROR_RESOURCE_DATA_NOT_FOUND;

  uint64_t table = optional + optional_size;
  uint64_t table_len = uint64_t{section_count} * 40;
  // Checked before the buffer is allocated, so a false section count cannot ask for more memory
  // than the file has bytes.
  if (table > file_.Size() || table_len > file_.Size() - table) return ERROR_BAD_EXE_FORMAT;
  std::vector<uint8_t> raw(table_len);
  if (!file_.Read(table, raw.data(), raw.size())) return ERROR_BAD_EXE_FORMAT;
  sections_.reserve(section_count);
  for (size_t i = 0; i < section_count; ++i) {
    const uint8_t* s = raw.data() + i * 40;
    uint64_t pointer = Le32(s + 20);
    // The loader reads a section from the 512-byte sector its pointer is in.
    if (file_alignment >= 0x200) pointer &= ~uint64_t{0x1FF};
    sections_.push_back({Le32(s + 12), Le32(s + 16), pointer});
  }
  return ERROR_SUCCESS;
}

// With a section at RVA 0x3000, raw size 0x600 and raw offset 0x800, RVA 0x3010 and length 0x20
// give offset 0x810 and end 0xE00. The sum is taken in 64 bits because rva + len can exceed 32.
// The first section that covers the range decides, even if the file then proves too short.
bool PeImage::Locate(uint32_t rva, uint32_t len, uint64_t* offset, uint64_t* end) const {
  uint64_t last = uint64_t{rva} + len;
  for (const Section& s : sections_) {
    if (rva >= s.virtual_address && last <= uint64_t{s.virtual_address} + s.raw_size) {
      *offset = s.raw_offset + (rva - s.virtual_address);
      *end = s.raw_offset + s.raw_size;
      // A truncated file can end before the section does, even before *offset, hence the order of
      // the tests in the next line.
      if (*end > file_.Size()) *end = file_.Size();
      return *offset <= *end && len <= *end - *offset;
    }
  }
  // The headers are mapped at the start of the image, so there an RVA equals its file offset.
  if (last <= size_of_headers_) {
    *offset = rva;
    *end = size_of_headers_ < file_.Size() ? size_of_headers_ : file_.Size();
    return last <= *end;
  }
  return false;
}

struct DirEntry {
  uint32_t name;
  uint32_t target;
};

// One resource directory: its entries, which must lie in [base, end).
bool ReadDirectory(const ByteSource& file, uint64_t base, uint64_t end, uint32_t offset,
                   std::vector<DirEntry>* entries) {
  // The 16-byte head ends with two counts, of named and of numbered entries; 8 bytes for each
  // entry follow it.
  uint8_t head[16];
  uint64_t at = base + offset;
  if (at > end || end - at < sizeof head || !file.Read(at, head, sizeof head)) return false;
  size_t count = size_t{Le16(head + 12)} + Le16(head + 14);
  if (count * 8 > end - at - sizeof head) return false;
  std::vector<uint8_t> raw(count * 8);
  if (!file.Read(at + sizeof head, raw.data(), raw.size())) return false;
  entries->clear();
  for (size_t i = 0; i < count; ++i) entries->push_back({Le32(&raw[i * 8]), Le32(&raw[i * 8 + 4])});
  return true;
}

DWORD FindPe(const ByteSource& file, uint64_t pe_offset, VersionResources* out) {
  PeImage image(file);
  uint32_t rva = 0;
  if (DWORD e = image.Open(pe_offset, &rva); e != ERROR_SUCCESS) return e;
  uint64_t base, end;
  // Only the root directory's 16-byte head is located here. base then anchors the offsets inside
  // the tree, and end limits them.
  if (!image.Locate(rva, 16, &base, &end)) return ERROR_BAD_FORMAT;

  std::vector<DirEntry> types, names, languages;
  if (!ReadDirectory(file, base, end, 0, &types)) return ERROR_BAD_FORMAT;
  const DirEntry* type = nullptr;
  for (const DirEntry& e : types) {
    if (e.name == kRtVersion) {
      type = &e;
      break;
    }
  }
  if (type == nullptr) return ERROR_RESOURCE_TYPE_NOT_FOUND;
  // Three levels (type, name, language), each a directory but the last;
  // one that points back to a directory above loops.
  uint32_t names_at = type->target & ~kHighBit;
  // Offset 0 is the root directory itself, so a target of 0 would lead back up.
  if ((type->target & kHighBit) == 0 || names_at == 0) return ERROR_BAD_FORMAT;
  if (!ReadDirectory(file, base, end, names_at, &names)) return ERROR_BAD_FORMAT;
  if (names.empty()) return ERROR_RESOURCE_TYPE_NOT_FOUND;
  // The first name stands in when none has the number 1.
  const DirEntry* name = &names[0];
  for (const DirEntry& e : names) {
    if (e.name == kVersionName) {
      name = &e;
      break;
    }
  }
  uint32_t languages_at = name->target & ~kHighBit;
  if ((name->target & kHighBit) == 0 || languages_at == 0 || languages_at == names_at) return ERROR_BAD_FORMAT;
  if (!ReadDirectory(file, base, end, languages_at, &languages)) return ERROR_BAD_FORMAT;
  if (languages.empty()) return ERROR_RESOURCE_TYPE_NOT_FOUND;

  // From here on out is being filled; an error on a later language leaves it incomplete, so it
  // counts only with ERROR_SUCCESS.
  out->format = Format::kPe;
  out->entries.clear();
  for (const DirEntry& e : languages) {
    if ((e.target & kHighBit) != 0 || (e.name & kHighBit) != 0) return ERROR_BAD_FORMAT;
    uint8_t data[16];
    uint64_t at = base + e.target;
    if (at > end || end - at < sizeof data || !file.Read(at, data, sizeof data)) return ERROR_BAD_FORMAT;
    // The size is cut before Locate, so only the bytes that are kept have to lie in the file. The
    // data's address is an RVA, unlike the offsets of the tree, and may fall in another section.
    uint32_t size = Le32(data + 4);
    // Past 64 KiB a version resource holds only padding.
    if (size > kMaxVersionResource) size = kMaxVersionResource;
    uint64_t offset, data_end;
    if (!image.Locate(Le32(data), size, &offset, &data_end)) return ERROR_BAD_FORMAT;
    out->entries.push_back({static_cast<WORD>(e.name), offset, size});
  }
  return ERROR_SUCCESS;
}

// The table is a shift count followed by blocks, one per type: an 8-byte head, then 12 bytes per
// resource. A type of 0 ends it. The position grows by at least 8 on each pass, so the loop ends
// at the latest at end.
DWORD FindNe(const ByteSource& file, uint64_t ne_offset, VersionResources* out) {
  uint8_t head[64];
  if (!file.Read(ne_offset, head, sizeof head)) return ERROR_BAD_EXE_FORMAT;
  uint16_t table_at = Le16(head + 0x24);
  uint16_t names_at = Le16(head + 0x26);
  if (table_at == names_at) return ERROR_RESOURCE_DATA_NOT_FOUND;
  // The table ends where the resident names begin; its offset is a word,
  // so it never reaches past 64 KiB from the header.
  uint64_t at = ne_offset + table_at;
  uint64_t end = names_at > table_at ? ne_offset + names_at : ne_offset + 0x10000;
  if (end > file.Size()) end = file.Size();
  uint8_t word[2];
  if (at + 2 > end || !file.Read(at, word, 2)) return ERROR_BAD_FORMAT;
  // Offsets and lengths are counted in units of 1 << shift: with shift 4, 0x120 stands for file
  // offset 0x1200.
  unsigned shift = Le16(word);
  if (shift > 16) return ERROR_BAD_FORMAT;
  at += 2;
  for (;;) {
    uint8_t info[8];
    // Two bytes are read first because the closing 0 is a lone word and may be the last thing in
    // the table.
    if (at + 2 > end || !file.Read(at, info, 2)) return ERROR_BAD_FORMAT;
    uint16_t type = Le16(info);
    if (type == 0) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    if (at + 8 > end || !file.Read(at, info, 8)) return ERROR_BAD_FORMAT;
    uint16_t count = Le16(info + 2);
    at += 8;
    if (uint64_t{count} * 12 > end - at) return ERROR_BAD_FORMAT;
    // Numbered types and names carry the bit 0x8000 here, so type 16 appears as 0x8010 and name 1
    // as 0x8001.
    if (type != (0x8000 | kRtVersion)) {
      at += uint64_t{count} * 12;
      continue;
    }
    if (count == 0) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    std::vector<uint8_t> raw(size_t{count} * 12);
    if (!file.Read(at, raw.data(), raw.size())) return ERROR_BAD_FORMAT;
    const uint8_t* chosen = raw.data();
    for (size_t i = 0; i < count; ++i) {
      if (Le16(&raw[i * 12 + 6]) == (0x8000 | kVersionName)) {
        chosen = &raw[i * 12];
        break;
      }
    }
    uint64_t offset = uint64_t{Le16(chosen)} << shift;
    uint64_t size = uint64_t{Le16(chosen + 2)} << shift;
    if (size > kMaxVersionResource) size = kMaxVersionResource;
    if (offset > file.Size() || size > file.Size() - offset || size == 0) return ERROR_BAD_FORMAT;
    out->format = Format::kNe;
    out->entries.assign(1, {0, offset, static_cast<uint32_t>(size)});
    return ERROR_SUCCESS;
  }
}

}  // namespace

// The word at 0x3C of the DOS header gives the place of the new header. A plain DOS program has
// neither signature there and ends in ERROR_BAD_EXE_FORMAT.
DWORD FindVersionResources(const ByteSource& file, VersionResources* out) {
  uint8_t dos[64];
  if (!file.Read(0, dos, sizeof dos) || Le16(dos) != 0x5A4D) return ERROR_BAD_EXE_FORMAT;
  uint64_t header = Le32(dos + 0x3C);
  uint8_t magic[4];
  if (!file.Read(header, magic, sizeof magic)) return ERROR_BAD_EXE_FORMAT;
  if (Le32(magic) == 0x00004550) return FindPe(file, header, out);
  if (Le16(magic) == 0x454E) return FindNe(file, header, out);
  return ERROR_BAD_EXE_FORMAT;
}

// The outer loop runs over the languages, so their rank outweighs the file's order: for 0x0409,
// 0x0411 the answer is 1. The list must not be empty, as 0 would then be no valid index.
size_t PreferredEntry(const std::vector<ResourceEntry>& entries) {
  // As Windows' loader on a Japanese system: neutral, the user's and the
  // system's defaults, Japanese, Japanese of no region, US English.
  static const WORD kOrder[] = {0x0000, 0x0400, 0x0800, 0x0411, 0x0011, 0x0409};
  for (WORD language : kOrder) {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].language == language) return i;
    }
  }
  size_t lowest = 0;
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].language < entries[lowest].language) lowest = i;
  }
  return lowest;
}

DWORD ReadVersionResource(const ByteSource& file, std::string* bytes, Format* format) {
  VersionResources found;
  if (DWORD e = FindVersionResources(file, &found); e != ERROR_SUCCESS) return e;
  // Success above implies at least one entry, which PreferredEntry relies on.
  const ResourceEntry& entry = found.entries[PreferredEntry(found.entries)];
  std::string data(entry.size, '\0');
  if (!file.Read(entry.offset, data.data(), data.size())) return ERROR_BAD_FORMAT;
  // The outputs change only after the read has succeeded; on an error the caller's values stay as
  // they were.
  bytes->swap(data);
  *format = found.format;
  return ERROR_SUCCESS;
}

}  // namespace qelv::pe
