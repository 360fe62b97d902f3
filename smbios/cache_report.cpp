// SMBIOSGetCacheInfo: the sub-tree of one cache structure (type 7), and the
// string-set lookup the processor report shares.
#include "smbios/cache_report.h"

#include "base/app.h"
#include "base/host_services.h"
#include "base/log_sink.h"
#include "framework/cstring.h"
#include "infotree/info_item.h"
#include "res/labels.h"

namespace {

// Cache structure fields.
constexpr int kConfiguration = 0x05;
constexpr int kMaximumSize = 0x07;
constexpr int kInstalledSize = 0x09;
constexpr int kCurrentSramType = 0x0D;
constexpr int kCacheSpeed = 0x0F;

// One text per bit of the Current SRAM Type word.
const char kSramTypes[] =
    "Other\0Unknown\0Non-Burst\0Burst\0Pipeline Burst\0Synchronous\0Asynchronous\0"
    "Reserved(B7)\0Reserved(B8)\0Reserved(B9)\0Reserved(B10)\0Reserved(B11)\0"
    "Reserved(B12)\0Reserved(B13)\0Reserved(B14)\0Reserved(B15)\0";

CString Label(UINT id) {
  char buffer[256] = {0};
  LoadLabel(buffer, sizeof(buffer), id);
  return CString(buffer);
}

// Bit 15 selects 64 KB units, bits 0-14 count them.
int CacheSizeKB(DWORD field) {
  // 0x0200 is 512 KB; 0x8010 has bit 15 set and counts 16 units, so 16 * 64 = 1024 KB.
  int units = static_cast<int>(field & 0x7FFF);
  return (field & 0x8000) != 0 ? units * 64 : units;
}

CString KB(int size) {
  CString text;
  text.Format("%d KB", size);
  return text;
}

// The speed byte exists from SMBIOS 2.1 on.
bool HasCacheSpeed() {
  BYTE major = 0;
  BYTE minor = 0;
  CT_GetSMBIOSVersion(&major, &minor);
  return (major >= 2 && minor >= 1) || major > 2;
}

}  // namespace

DWORD GetSMBIOSField(const BYTE* structure, int offset, int width) {
  if (structure == nullptr || offset < 0 || width < 1 || width > 4) return 0;
  // Byte 1 of a structure is its own length. With a length of 15, the speed byte at 0x0F would end
  // at 16 and reads as 0; a field that ends exactly at the length is still read.
  if (offset + width > structure[1]) return 0;
  DWORD value = 0;
  // Starts at the highest byte, so the bytes 00 02 give 0x0200 on any host, with no unaligned word
  // access.
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | structure[offset + i];
  return value;
}

// Counts the NULs passed and returns the start of the text when the count reaches index. Two NULs
// in a row end the set, so an index past the last text gives null, and so does a negative one,
// because the count starts at 0.
const char* GetSMBIOSString(const char* set, int index) {
  if (set == nullptr) return nullptr;
  int counter = 0;
  const char* candidate = set;
  const char* p = set;
  while (p[0] != '\0' || p[1] != '\0') {
    if (counter == index) return candidate;
    if (*p++ == '\0') {
      ++counter;
      candidate = p;
    }
  }
  return nullptr;
}

// Null when the host has no structure with this handle. The new item has no parent yet;
// SMBIOSGetCPUInfo appends it to its socket.
CInfoItem* SMBIOSGetCacheInfo(WORD handle) {
  LogDebugF("QELVCPU:    SMBIOSGetCacheInfo( %04X )", handle);
  CInfoItem* cache = nullptr;
  if (const BYTE* s = CT_GetSMBIOSStructByHandle(handle)) {
    // The word packs several answers. 0x0180, for example, reads as L1 (bits 0-2 hold the level
    // less one), not socketed (bit 3), internal (bits 5-6), enabled (bit 7) and write back (bits
    // 8-9 are 1).
    DWORD config = GetSMBIOSField(s, kConfiguration, 2);
    cache = new CInfoItem();
    CString name;
    name.Format("L%d Cache", static_cast<int>(config & 0x07) + 1);
    cache->SetName(name);

    cache->AddChild(Label(IDS_SIZE), KB(CacheSizeKB(GetSMBIOSField(s, kInstalledSize, 2))));
    cache->AddChild(Label(IDS_MAX_CACHE_SIZE), KB(CacheSizeKB(GetSMBIOSField(s, kMaximumSize, 2))));

    if (HasCacheSpeed()) {
      DWORD speed = GetSMBIOSField(s, kCacheSpeed, 1);
      // 0 stands for an unknown speed and is also what a structure too short for the byte gives;
      // either way the line is left out.
      if (speed != 0) {
        CString text;
        text.Format("%d ns", static_cast<int>(speed));
        cache->AddChild(Label(IDS_CACHE_SPEED), text);
      }
    }

    DWORD sram = GetSMBIOSField(s, kCurrentSramType, 2);
    CString types;
    for (int bit = 0; bit < 16; ++bit) {
      if ((sram & (1u << bit)) == 0) continue;
      if (!types.IsEmpty()) types += ' ';
      // kSramTypes has a text for each of the 16 bits, so the lookup never returns null here. Bits
      // 3 and 5 together (0x0028) give "Burst Synchronous".
      types += GetSMBIOSString(kSramTypes, bit);
    }
    if (sram != 0) cache->AddChild(Label(IDS_CACHE_TYPE), types);

    CInfoItem* configuration = new CInfoItem();
    configuration->SetName(Label(IDS_CACHE_CONFIGURATION));
    configuration->AddChild((config & 0x08) != 0 ? "Socketed" : "Not Socketed", "");
    // Two bits choose the entry, so the table needs all four, the empty ones included; with fewer,
    // a reserved code would index past its end.
    static const char* const kLocations[] = {"Internal", "External", "", ""};
    configuration->AddChild(kLocations[(config & 0x60) >> 5], "");
    configuration->AddChild((config & 0x80) != 0 ? "Enabled" : "Disabled", "");
    static const char* const kModes[] = {"Write Through", "Write Back", "Varies with Memory Address", ""};
    configuration->AddChild(kModes[(config & 0x300) >> 8], "");
    cache->m_children.AddTail(configuration);
  }
  LogDebugF("QELVCPU:    Exit:SMBIOSGetCacheInfo( %04X )", handle);
  return cache;
}
