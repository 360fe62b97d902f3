// The cache sub-tree of one SMBIOS cache structure, built from small
// structures made here, and the string-set lookup.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "infotree/info_item.h"
#include "res/labels.h"
#include "smbios/cache_report.h"
#include "smbios_test_support.h"

namespace smbios_test {
namespace {

// ---- GetSMBIOSString -------------------------------------------------------

struct StringCase {
  const char* set;  // ends in two zero bytes (the literal adds the second)
  // Counts from 0. A negative index, down to INT_MIN, must give null just as one past the last
  // text does.
  int index;
  const char* expected;  // null: no such text
};

// clang-format off
const StringCase kStringCases[] = {
    {"A\0B\0", 0, "A"},
    {"A\0B\0", 1, "B"},
    {"A\0B\0", 2, nullptr},
    {"A\0B\0", -1, nullptr},
    {"A\0B\0", INT_MIN, nullptr},
    {"\0", 0, nullptr},  // the empty set
    {"\0", -1, nullptr},
    {"Microprocessor\0Intel\0", 1, "Intel"},
    {"Socket 370\0", 0, "Socket 370"},
    {"Socket 370\0", 1, nullptr},
};
// clang-format on

TEST(GetSMBIOSString, FindsTheIndexthText) {
  for (const StringCase& c : kStringCases) {
    const char* found = GetSMBIOSString(c.set, c.index);
    if (c.expected == nullptr) {
      // The set prints only up to its first zero byte, so a failure message shows its first text
      // and not the whole set.
      EXPECT_EQ(found, nullptr) << "index " << c.index << " of \"" << c.set << "\"";
    } else {
      ASSERT_NE(found, nullptr) << "index " << c.index << " of \"" << c.set << "\"";
      EXPECT_STREQ(found, c.expected);
    }
  }
}

TEST(GetSMBIOSString, AnswersPointersIntoTheSet) {
  const char set[] = "First\0Second\0";
  // Both sides are char pointers, so this compares addresses and not text: the answer must point
  // into the caller's set. "First" and its zero byte take 6 bytes, which puts the second text at
  // set + 6.
  EXPECT_EQ(GetSMBIOSString(set, 0), set);
  EXPECT_EQ(GetSMBIOSString(set, 1), set + 6);
}

// ---- SMBIOSGetCacheInfo -----------------------------------------------------

constexpr uint16_t kHandle = 0x0710;

struct CacheCase {
  const char* what;
  // Raw words in the order the structure holds them, maximum before installed. In configuration,
  // bits 0-2 are the level less one, bit 3 is socketed, bits 5-6 the location, bit 7 enabled and
  // bits 8-9 the write mode. So 0x02A9 reads as L2, socketed, external, enabled, varying with the
  // address.
  uint16_t configuration, maximum, installed, sram;
  uint8_t speed;
  // Compared as a pair: 3.0 shows the speed although its minor is below 1, and 1.9 does not
  // although its minor is above 1.
  uint8_t major, minor;
  // Expected tree: name, sizes, speed and type texts ("" = no such item),
  // and the four configuration children.
  const char* name;
  // Comes from installed. The top bit selects units of 64 KB, otherwise the unit is 1 KB: 0x8010
  // is 16 * 64 = 1024 KB, while 0x7FFF is 32767 KB.
  const char* size;
  // Comes from maximum by the same rule: 0xFFFF is 32767 * 64 = 2097088 KB, which no longer fits
  // in 16 bits.
  const char* max;
  // Empty when the speed byte is 0 or the version is below 2.1, since no item is expected then.
  const char* speed_text;
  // One word for each set bit of the SRAM type, lowest bit first, joined by single spaces: 0x0030
  // has bits 4 and 5 and gives "Pipeline Burst Synchronous".
  const char* type_text;
  // In the order socketed, location, enabled, write mode. An empty text here still stands for a
  // child: location 0x60 gives a child with an empty name, so the position of the others does not
  // shift.
  const char* config[4];
};

// clang-format off
const CacheCase kCacheCases[] = {
    {"L1 write back", 0x0180, 0x0020, 0x0020, 0x0002, 0, 2, 4, "L1 Cache", "32 KB", "32 KB", "", "Unknown",
     {"Not Socketed", "Internal", "Enabled", "Write Back"}},
    {"L2 disabled write through", 0x0001, 0x0200, 0x0200, 0x0010, 0, 2, 4, "L2 Cache", "512 KB", "512 KB", "",
     "Pipeline Burst", {"Not Socketed", "Internal", "Disabled", "Write Through"}},
    {"64 KB units", 0x0182, 0x8020, 0x8010, 0x0008, 0, 2, 4, "L3 Cache", "1024 KB", "2048 KB", "", "Burst",
     {"Not Socketed", "Internal", "Enabled", "Write Back"}},
    {"64 KB units, none", 0x0182, 0x8000, 0x8000, 0x0008, 0, 2, 4, "L3 Cache", "0 KB", "0 KB", "", "Burst",
     {"Not Socketed", "Internal", "Enabled", "Write Back"}},
    {"largest sizes", 0x0007, 0xFFFF, 0x7FFF, 0x0001, 0, 2, 4, "L8 Cache", "32767 KB", "2097088 KB", "", "Other",
     {"Not Socketed", "Internal", "Disabled", "Write Through"}},
    {"socketed external", 0x02A9, 0x0100, 0x0080, 0x0004, 0, 2, 4, "L2 Cache", "128 KB", "256 KB", "",
     "Non-Burst", {"Socketed", "External", "Enabled", "Varies with Memory Address"}},
    {"location 0x60, unknown mode", 0x03E0, 1, 1, 0x0040, 0, 2, 4, "L1 Cache", "1 KB", "1 KB", "",
     "Asynchronous", {"Not Socketed", "", "Enabled", ""}},
    {"location 0x40", 0x0140, 1, 1, 0x0020, 0, 2, 4, "L1 Cache", "1 KB", "1 KB", "", "Synchronous",
     {"Not Socketed", "", "Disabled", "Write Back"}},
    {"two SRAM types", 0x0180, 8, 8, 0x0030, 0, 2, 4, "L1 Cache", "8 KB", "8 KB", "", "Pipeline Burst Synchronous",
     {"Not Socketed", "Internal", "Enabled", "Write Back"}},
    {"no SRAM type", 0x0180, 8, 8, 0x0000, 0, 2, 4, "L1 Cache", "8 KB", "8 KB", "", "",
     {"Not Socketed", "Internal", "Enabled", "Write Back"}},
    {"reserved SRAM bits", 0x0180, 8, 8, 0x8081, 0, 2, 4, "L1 Cache", "8 KB", "8 KB", "",
     "Other Reserved(B7) Reserved(B15)", {"Not Socketed", "Internal", "Enabled", "Write Back"}},
    {"every SRAM bit", 0x0180, 8, 8, 0xFFFF, 0, 2, 4, "L1 Cache", "8 KB", "8 KB", "",
     "Other Unknown Non-Burst Burst Pipeline Burst Synchronous Asynchronous Reserved(B7) Reserved(B8) "
     "Reserved(B9) Reserved(B10) Reserved(B11) Reserved(B12) Reserved(B13) Reserved(B14) Reserved(B15)",
     {"Not Socketed", "Internal", "Enabled", "Write Back"}},
    // The speed byte counts from SMBIOS 2.1 on.
    {"speed, version 2.0", 0x0180, 8, 8, 0x0002, 10, 2, 0, "L1 Cache", "8 KB", "8 KB", "", "Unknown",
     {"Not Socketed", "Internal", "Enabled", "Write Back"}},
    {"speed, version 2.1", 0x0180, 8, 8, 0x0002, 10, 2, 1, "L1 Cache", "8 KB", "8 KB", "10 ns", "Unknown",
     {"Not Socketed", "Internal", "Enabled", "Write Back"}},
    {"speed 0, version 2.3", 0x0180, 8, 8, 0x0002, 0, 2, 3, "L1 Cache", "8 KB", "8 KB", "", "Unknown",
     {"Not Socketed", "Internal", "Enabled", "Write Back"}},
    {"speed, version 2.3", 0x0180, 8, 8, 0x0002, 15, 2, 3, "L1 Cache", "8 KB", "8 KB", "15 ns", "Unknown",
     {"Not Socketed", "Internal", "Enabled", "Write Back"}},
    {"speed, version 3.0", 0x0180, 8, 8, 0x0002, 10, 3, 0, "L1 Cache", "8 KB", "8 KB", "10 ns", "Unknown",
     {"Not Socketed", "Internal", "Enabled", "Write Back"}},
    {"speed 255, version 3.2", 0x0180, 8, 8, 0x0002, 255, 3, 2, "L1 Cache", "8 KB", "8 KB", "255 ns", "Unknown",
     {"Not Socketed", "Internal", "Enabled", "Write Back"}},
    {"speed, version 1.9", 0x0180, 8, 8, 0x0002, 10, 1, 9, "L1 Cache", "8 KB", "8 KB", "", "Unknown",
     {"Not Socketed", "Internal", "Enabled", "Write Back"}},
};
// clang-format on

Node Expected(const CacheCase& c) {
  Node n{c.name, "", {}};
  n.children.push_back(Item(Label(IDS_SIZE), c.size));
  n.children.push_back(Item(Label(IDS_MAX_CACHE_SIZE), c.max));
  // Speed and type are left out altogether when their text is empty, unlike the sizes, which
  // appear even as "0 KB".
  if (*c.speed_text != '\0') n.children.push_back(Item(Label(IDS_CACHE_SPEED), c.speed_text));
  if (*c.type_text != '\0') n.children.push_back(Item(Label(IDS_CACHE_TYPE), c.type_text));
  Node config{Label(IDS_CACHE_CONFIGURATION), "", {}};
  // Leaves are added without a test for empty text, so there are four of them in each expected
  // tree.
  for (const char* child : c.config) config.children.push_back(Leaf(child));
  n.children.push_back(config);
  return n;
}

// Makes a type 7 structure with one string. The default length 0x13 takes in all the fields set
// here, the last being the speed byte at 0x0F.
Bytes CacheStructure(uint16_t handle, uint16_t configuration, uint16_t maximum, uint16_t installed, uint16_t sram,
                     uint8_t speed, uint8_t length = 0x13) {
  return StructureBuilder(7, length, handle)
      .Byte(0x04, 1)
      .Word(0x05, configuration)
      .Word(0x07, maximum)
      .Word(0x09, installed)
      .Word(0x0B, sram)  // supported types: not reported
      .Word(0x0D, sram)
      .Byte(0x0F, speed)
      .Strings({"Internal Cache"})
      .Build();
}

TEST(SMBIOSGetCacheInfo, BuildsTheCacheSubTree) {
  for (const CacheCase& c : kCacheCases) {
    SCOPED_TRACE(c.what);
    // A new host for each row: the rows share kHandle, so a structure left over from an earlier
    // row could answer the lookup in place of this one.
    FakeHost host(c.major, c.minor);
    host.Add(CacheStructure(kHandle, c.configuration, c.maximum, c.installed, c.sram, c.speed));
    // Declared after host and so destroyed before it; the host outlives the time it is in service.
    ScopedHost served(&host);
    // The caller owns the returned tree, so it goes straight into a unique_ptr.
    std::unique_ptr<CInfoItem> cache(SMBIOSGetCacheInfo(kHandle));
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(ToNode(cache.get()), Expected(c));
    // The attribute is not part of Node, so the tree comparison above would not notice a change in
    // it.
    EXPECT_EQ(cache->m_dwAttribute, 0u);
  }
}

TEST(SMBIOSGetCacheInfo, WithoutTheVersionEntryThereIsNoSpeed) {
  FakeHost host;
  host.Add(CacheStructure(kHandle, 0x0180, 8, 8, 0x0002, 10));
  // The structure has speed 10, which the version 2.1 row above shows as "10 ns". Without a
  // version entry the report must act as for a version that is too old.
  ScopedHost served(&host, /*with_version=*/false);
  std::unique_ptr<CInfoItem> cache(SMBIOSGetCacheInfo(kHandle));
  ASSERT_NE(cache, nullptr);
  // The speed item would be a direct child of the cache item, so looking at one level is enough.
  for (const Node& child : ToNode(cache.get()).children) EXPECT_NE(child.name, Label(IDS_CACHE_SPEED));
}

TEST(SMBIOSGetCacheInfo, LogsEntryAndExitWithTheHandle) {
  FakeHost host;
  host.Add(CacheStructure(0x0ABC, 0x0180, 8, 8, 0x0002, 0));
  ScopedHost served(&host);
  {
    // Each call has a block and a capture of its own, so the lines of the first call cannot appear
    // in the second list.
    LogCapture log;
    std::unique_ptr<CInfoItem> cache(SMBIOSGetCacheInfo(0x0ABC));
    EXPECT_NE(cache, nullptr);
    // The handle is written as four hex digits in capitals with leading zeros, and the pair of
    // lines is the whole log of a successful call.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"QELVCPU:    SMBIOSGetCacheInfo( 0ABC )",
                                                     "QELVCPU:    Exit:SMBIOSGetCacheInfo( 0ABC )"}));
  }
  {
    LogCapture log;
    // No structure has this handle. The result is null, but the exit line must still be logged.
    EXPECT_EQ(SMBIOSGetCacheInfo(0x0007), nullptr);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"QELVCPU:    SMBIOSGetCacheInfo( 0007 )",
                                                     "QELVCPU:    Exit:SMBIOSGetCacheInfo( 0007 )"}));
  }
  // One lookup for each call, whether it finds something or not.
  EXPECT_EQ(host.handles_asked, (std::vector<uint16_t>{0x0ABC, 0x0007}));
}

TEST(SMBIOSGetCacheInfo, NoHostServiceGivesNull) {
  // With no host at all there is nobody to ask; the call must return null and not use the missing
  // service.
  ScopedHost served(nullptr);
  EXPECT_EQ(SMBIOSGetCacheInfo(kHandle), nullptr);
}

// Whatever structure the handle names is read as a cache structure.
TEST(SMBIOSGetCacheInfo, TheStructureTypeIsNotChecked) {
  FakeHost host;
  Bytes other = CacheStructure(kHandle, 0x0181, 0x0100, 0x0100, 0x0008, 0);
  // Byte 0 is the structure type; this replaces the 7 written by the builder.
  other[0] = 0x99;
  host.Add(other);
  ScopedHost served(&host);
  std::unique_ptr<CInfoItem> cache(SMBIOSGetCacheInfo(kHandle));
  ASSERT_NE(cache, nullptr);
  // The name still follows from the configuration word: the low bits of 0x0181 are 1, hence level
  // 2.
  EXPECT_EQ(cache->m_strName, "L2 Cache");
}

// A structure shorter than a field has no such field: it reads as 0, never
// as the bytes of the string set that follows (here all 0xFF).
struct ShortCase {
  // A field counts only if its last byte lies below the length. The configuration word takes bytes
  // 5 and 6, so length 0x06 cuts it and 0x07 is the first to hold it.
  uint8_t length;
  // A missing configuration reads as 0, which still decodes to a full item: L1, not socketed,
  // internal, disabled, write through. From 0x07 on, the word 0x01A9 gives L2, socketed, external,
  // enabled, write back.
  const char* name;
  // Installed ends at byte 0x0A and maximum at 0x08, so at length 0x09 the maximum is already 512
  // KB while the size is still 0 KB.
  const char* size;
  const char* max;
  // The speed byte lies after the SRAM type word: length 0x0F adds the type, and 0x10 adds the
  // speed.
  const char* speed_text;
  const char* type_text;
  const char* config[4];
};

// clang-format off
const ShortCase kShortCases[] = {
    {0x04, "L1 Cache", "0 KB", "0 KB", "", "", {"Not Socketed", "Internal", "Disabled", "Write Through"}},
    {0x06, "L1 Cache", "0 KB", "0 KB", "", "", {"Not Socketed", "Internal", "Disabled", "Write Through"}},
    {0x07, "L2 Cache", "0 KB", "0 KB", "", "", {"Socketed", "External", "Enabled", "Write Back"}},
    {0x08, "L2 Cache", "0 KB", "0 KB", "", "", {"Socketed", "External", "Enabled", "Write Back"}},
    {0x09, "L2 Cache", "0 KB", "512 KB", "", "", {"Socketed", "External", "Enabled", "Write Back"}},
    {0x0B, "L2 Cache", "256 KB", "512 KB", "", "", {"Socketed", "External", "Enabled", "Write Back"}},
    {0x0E, "L2 Cache", "256 KB", "512 KB", "", "", {"Socketed", "External", "Enabled", "Write Back"}},
    {0x0F, "L2 Cache", "256 KB", "512 KB", "", "Synchronous",
     {"Socketed", "External", "Enabled", "Write Back"}},
    {0x10, "L2 Cache", "256 KB", "512 KB", "7 ns", "Synchronous",
     {"Socketed", "External", "Enabled", "Write Back"}},
};
// clang-format on

TEST(SMBIOSGetCacheInfo, ShortStructuresReadOnlyTheirOwnFields) {
  for (const ShortCase& c : kShortCases) {
    SCOPED_TRACE(testing::Message() << "length " << int(c.length));
    // Version 2.4 allows a speed, so where the speed is absent the reason is the length and not
    // the version.
    FakeHost host(2, 4);
    // The same fields are given for every length. The string of 40 bytes reaches past offset 0x0F
    // even when it starts at 0x04, so any field read beyond the end would come out nonzero and
    // show up.
    host.Add(StructureBuilder(7, c.length, kHandle)
                 .Word(0x05, 0x01A9)
                 .Word(0x07, 0x0200)
                 .Word(0x09, 0x0100)
                 .Word(0x0D, 0x0020)
                 .Byte(0x0F, 7)
                 .Strings({std::string(40, '\xFF')})
                 .Build());
    ScopedHost served(&host);
    std::unique_ptr<CInfoItem> cache(SMBIOSGetCacheInfo(kHandle));
    ASSERT_NE(cache, nullptr);
    // Expected uses only the texts of a case, so the name, raw words, speed and version can stay
    // empty or 0 here.
    CacheCase as_case{"",          0,
                      0,           0,
                      0,           0,
                      0,           0,
                      c.name,      c.size,
                      c.max,       c.speed_text,
                      c.type_text, {c.config[0], c.config[1], c.config[2], c.config[3]}};
    EXPECT_EQ(ToNode(cache.get()), Expected(as_case));
  }
}

TEST(GetSMBIOSField, ReadsOnlyInsideTheFormattedArea) {
  // The formatted area is bytes 0 to 0x0A, and the word at 0x09 fills its last two. It is stored
  // low byte first: 0x34 at 0x09 and 0x12 at 0x0A.
  Bytes s = StructureBuilder(7, 0x0B, 1).Word(0x09, 0x1234).Strings({"\xFF\xFF\xFF\xFF"}).Build();
  EXPECT_EQ(GetSMBIOSField(s.data(), 0x09, 2), 0x1234u);
  EXPECT_EQ(GetSMBIOSField(s.data(), 0x09, 1), 0x34u);
  EXPECT_EQ(GetSMBIOSField(s.data(), 0x0A, 1), 0x12u);
  EXPECT_EQ(GetSMBIOSField(s.data(), 0x0A, 2), 0u);  // runs one byte into the strings
  EXPECT_EQ(GetSMBIOSField(s.data(), 0x0B, 1), 0u);
  // Bytes 0x08 to 0x0B go one past the end. The whole field then reads as 0; the three bytes
  // inside are not returned as a partial value.
  EXPECT_EQ(GetSMBIOSField(s.data(), 0x08, 4), 0u);
  // The last four bytes that fit: two zeros, then 0x34 and 0x12, which makes 0x12340000.
  EXPECT_EQ(GetSMBIOSField(s.data(), 0x07, 4), 0x12340000u);
  // Offset 1 holds the structure's own length.
  EXPECT_EQ(GetSMBIOSField(s.data(), 0x01, 1), 0x0Bu);
  // A negative offset and a null structure count as missing fields and read as 0 too.
  EXPECT_EQ(GetSMBIOSField(s.data(), -1, 1), 0u);
  EXPECT_EQ(GetSMBIOSField(nullptr, 0x01, 1), 0u);
}

}  // namespace
}  // namespace smbios_test
