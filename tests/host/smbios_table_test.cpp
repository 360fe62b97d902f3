// The SMBIOS table reader: real tables checked against dmidecode's decoding of
// them, and small broken tables built here.
#include "host/smbios_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/real_smbios.h"

namespace qelv::host {
namespace {

using qelv_test::DmiBlock;
using qelv_test::DmidecodeOf;
using qelv_test::DmidecodePath;
using qelv_test::DmiOutput;
using qelv_test::RealSmbiosPath;
using qelv_test::RealSmbiosTable;

using Bytes = std::vector<uint8_t>;

const std::string kDataDir = std::string(QELV_TEST_DATA) + "/smbios/";

// Assembles the value from single bytes, so it works at odd offsets and on a host of either byte
// order. The bytes 00 07 read as 0x0700.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The top byte is widened to uint32_t first, because a value of 0x80 or more shifted left by 24
// does not fit in an int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(Bytes& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Makes bytes [from, from + n) sum to 0 by adjusting the byte at `at`.
void FixSum(Bytes& b, size_t from, size_t n, size_t at) {
  // The byte is cleared before summing, since it may lie inside the summed range and its old value
  // must not count.
  b[at] = 0;
  uint8_t sum = 0;
  for (size_t i = from; i < from + n; ++i) sum = static_cast<uint8_t>(sum + b[i]);
  // The negated sum modulo 256 completes the range to zero: a sum of 0xF0 puts 0x10 here, and 0xF0
  // + 0x10 wraps to 0.
  b[at] = static_cast<uint8_t>(-sum);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string r;
  for (const std::string& l : lines) r += l + "\n";
  return r;
}

// The process id keeps test processes that run at the same time from sharing paths.
std::string TempPath(const std::string& name) {
  return testing::TempDir() + "smbios_table_test_" + std::to_string(::getpid()) + "_" + name;
}

void WriteFile(const std::string& path, const Bytes& b) {
  // Truncation matters where a path is written twice: ArgumentForms replaces a 113-byte image with
  // 64 junk bytes, and no tail of the old image may remain.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// What the module does with a string number: walk the set after the formatted
// area to the n-th text, reading only what the pointer it was given addresses.
const char* ModuleString(const uint8_t* s, unsigned number) {
  // String numbers start at 1; 0 means the field has no text.
  if (number == 0) return nullptr;
  // Byte 1 is the length of the formatted area, header included, so the string set begins right at
  // that offset.
  const uint8_t* p = s + s[1];
  // Two NULs at p end the walk. That covers the empty set, and also a number past the last text: p
  // then stands on the closing NUL and p[1] is the byte after the set, which has to be 0 for the
  // answer to be null.
  for (unsigned n = 1; !(p[0] == 0 && p[1] == 0); ++n) {
    if (n == number) return reinterpret_cast<const char*>(p);
    p += std::strlen(reinterpret_cast<const char*>(p)) + 1;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// dmidecode as the reference for real tables: what its texts mean in the
// structures.

std::string DmiString(const uint8_t* s, unsigned number) {
  // This text and the bad index one below are the words dmidecode prints, so results can be
  // compared with its output directly.
  if (number == 0) return "Not Specified";
  const char* t = ModuleString(s, number);
  if (t == nullptr) return "<BAD INDEX>";
  std::string r(t);
  // Control characters and DEL become dots, as in dmidecode's output. The cast to unsigned char
  // keeps bytes of 0x80 and up from counting as below 32 where char is signed.
  for (char& c : r)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '.';
  return r;
}

unsigned DmiMhz(const std::string& v) {
  unsigned mhz = 0;
  return std::sscanf(v.c_str(), "%u MHz", &mhz) == 1 ? mhz : 0;  // "Unknown" is 0
}

uint16_t DmiCacheHandle(const std::string& v) {
  // If the text does not start with 0x, sscanf stores nothing and h keeps 0xFFFF, which is also
  // what the structure holds for no cache.
  unsigned h = 0xFFFF;  // "Not Provided", "No L1 Cache"
  std::sscanf(v.c_str(), "0x%x", &h);
  return static_cast<uint16_t>(h);
}

// Takes the first four hex bytes of the text, lowest first, to match a Le32 read: "73 06 00 00"
// gives 0x673. A text with fewer than four bytes fails the calling test but still returns a value.
uint32_t DmiIdDword(const std::string& v) {
  unsigned b[4] = {};
  EXPECT_EQ(std::sscanf(v.c_str(), "%x %x %x %x", &b[0], &b[1], &b[2], &b[3]), 4) << v;
  return b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24);
}

std::string DmiStatus(uint8_t status) {
  static const char* const kText[] = {"Unknown", "Enabled",       "Disabled By User", "Disabled By BIOS",
                                      "Idle",    "<OUT OF SPEC>", "<OUT OF SPEC>",    "Other"};
  // Bit 6 says whether the socket is populated, and the low three bits pick the text. So 0x41
  // gives "Populated, Enabled" and 0x44 gives "Populated, Idle"; the mask with 7 keeps the index
  // within the eight entries.
  if (!(status & 0x40)) return "Unpopulated";
  return std::string("Populated, ") + kText[status & 7];
}

class RealTableTest : public testing::TestWithParam<RealSmbiosTable> {};

// Loads one real table and holds it against dmidecode's output for the same table: first version
// and structure list, then the type 4 fields, with lookups by handle and by type instance checked
// along the way. A host without dmidecode fails here rather than skipping.
TEST_P(RealTableTest, MatchesDmidecode) {
  ASSERT_FALSE(DmidecodePath().empty()) << "dmidecode is not installed (Debian package dmidecode)";
  const RealSmbiosTable& rt = GetParam();

  SmbiosTable table;
  SmbiosLoadResult r = table.Load(RealSmbiosPath(rt));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(table.present());
  EXPECT_TRUE(table.warnings().empty()) << Joined(table.warnings());
  EXPECT_EQ(table.dropped(), 0u);

  const DmiOutput dmi = DmidecodeOf(rt);
  ASSERT_FALSE(dmi.blocks.empty());

  uint8_t major = 0, minor = 0;
  EXPECT_TRUE(table.version(&major, &minor));
  // Compares three characters, one digit on either side of the dot; the numeric checks below cover
  // the full values.
  EXPECT_EQ(dmi.version.substr(0, 3), std::to_string(major) + "." + std::to_string(minor));
  EXPECT_EQ(dmi.major, major);
  EXPECT_EQ(dmi.minor, minor);

  // The same structures in the same order.
  ASSERT_EQ(table.count(), dmi.blocks.size());
  std::map<uint16_t, int> type_of_handle;
  for (size_t i = 0; i < dmi.blocks.size(); ++i) {
    const SmbiosStructure& s = table.structures()[i];
    EXPECT_EQ(s.handle, dmi.blocks[i].handle) << i;
    EXPECT_EQ(s.type, dmi.blocks[i].type) << i;
    EXPECT_EQ(s.length, dmi.blocks[i].length) << i;
    // emplace leaves an existing entry alone, so for a repeated handle the map keeps the first
    // type, the same choice StructByHandle makes.
    type_of_handle.emplace(dmi.blocks[i].handle, dmi.blocks[i].type);
  }

  // Counts the type 4 blocks in table order. It serves as the instance number for the lookup and
  // ends up as the socket count.
  int instance = 0;
  int caches = 0;
  for (const DmiBlock& b : dmi.blocks) {
    if (b.type == 7) {
      const uint8_t* c = table.StructByHandle(b.handle);
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c[0], 7);
      ++caches;
    }
    if (b.type != 4) continue;
    SCOPED_TRACE("type 4 instance " + std::to_string(instance));
    // The increment happens in the call, before the early continue below, so a short structure
    // still uses up its instance number.
    const uint8_t* p = table.StructByTypeInstance(4, instance++);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Le16(p + 2), b.handle);
    EXPECT_EQ(DmiString(p, p[0x04]), b.fields.at("Socket Designation"));
    EXPECT_EQ(Le32(p + 0x08), DmiIdDword(b.fields.at("ID")));
    EXPECT_EQ(Le16(p + 0x12), DmiMhz(b.fields.at("External Clock")));
    EXPECT_EQ(Le16(p + 0x16), DmiMhz(b.fields.at("Current Speed")));
    EXPECT_EQ(DmiStatus(p[0x18]), b.fields.at("Status"));
    // The three cache handles fill 0x1A to 0x1F, so a structure shorter than 0x20 does not hold
    // them and dmidecode prints no such fields. Reading them here would compare bytes outside the
    // formatted area.
    if (p[1] < 0x20) {
      EXPECT_EQ(b.fields.count("L1 Cache Handle"), 0u);
      continue;
    }
    const char* const kCacheField[] = {"L1 Cache Handle", "L2 Cache Handle", "L3 Cache Handle"};
    for (int level = 0; level < 3; ++level) {
      // Levels 0, 1 and 2 give offsets 0x1A, 0x1C and 0x1E.
      uint16_t h = Le16(p + 0x1A + 2 * level);
      EXPECT_EQ(h, DmiCacheHandle(b.fields.at(kCacheField[level]))) << level;
      // 0xFFFF means no cache at this level, so there is no structure to resolve.
      if (h == 0xFFFF) continue;
      // A handle the table has resolves to that structure, one it lacks to null.
      const uint8_t* c = table.StructByHandle(h);
      auto it = type_of_handle.find(h);
      if (it == type_of_handle.end()) {
        EXPECT_EQ(c, nullptr);
      } else {
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c[0], it->second);
      }
    }
  }
  EXPECT_EQ(instance, rt.sockets);
  // instance is now one past the last type 4, and caches below is one past the last type 7. A
  // lookup there must miss instead of wrapping or returning a neighbour.
  EXPECT_EQ(table.StructByTypeInstance(4, instance), nullptr);
  EXPECT_EQ(table.StructByTypeInstance(7, caches), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, RealTableTest, testing::ValuesIn(qelv_test::RealSmbiosTables()),
                         qelv_test::RealSmbiosTestName);

// The libsmbios files by hand, from their bytes: dmidecode refuses them as
// they are.
struct HandChecked {
  const char* name;
  uint8_t major, minor;
  // count is the number of structures in the whole table; type4 and type7 are how many of them
  // have those types.
  size_t count, type4, type7;
  uint16_t handle;  // first type 4
  const char* socket;
  uint32_t id;
  uint16_t external, current;
  uint8_t status;
  // Handles of the cache structures, where 0xFFFF stands for no cache at that level.
  uint16_t l1, l2, l3;
};

TEST(SmbiosTableLibsmbios, HandDerivedFields) {
  const HandChecked kCases[] = {
      {"libsmbios-PE1300.dat", 2, 2, 83, 2, 2, 0x0400, "Microprocessor", 0x673, 100, 600, 0x41, 0x0700, 0x0701, 0xFFFF},
      {"libsmbios-PE6450.dat", 2, 3, 139, 4, 4, 0x0400, "Proc_1", 0x673, 100, 550, 0x44, 0x0700, 0x0701, 0xFFFF},
      {"libsmbios-latitude_D610.dat", 2, 3, 60, 1, 2, 0x0400, "Microprocessor", 0x6D8, 133, 1600, 0x41, 0x0700, 0x0701,
       0xFFFF},
  };
  for (const HandChecked& c : kCases) {
    SCOPED_TRACE(c.name);
    SmbiosTable t;
    ASSERT_TRUE(t.LoadFile(kDataDir + c.name).ok);
    // The entry point names physical address 0xE0020, far beyond the image, while the table itself
    // is found at file offset 0x20. Both values stay available.
    EXPECT_EQ(t.table_address(), 0x000E0020u);
    EXPECT_EQ(t.table_offset(), 0x20u);
    uint8_t major = 0, minor = 0;
    t.version(&major, &minor);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(t.count(), c.count);
    size_t n4 = 0, n7 = 0;
    for (const SmbiosStructure& s : t.structures()) {
      // The comparison adds 1 or 0, so these count the structures by type without going through
      // the lookups under test.
      n4 += s.type == 4;
      n7 += s.type == 7;
    }
    EXPECT_EQ(n4, c.type4);
    EXPECT_EQ(n7, c.type7);
    const uint8_t* p = t.StructByTypeInstance(4, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Le16(p + 2), c.handle);
    EXPECT_STREQ(ModuleString(p, p[4]), c.socket);
    EXPECT_EQ(Le32(p + 0x08), c.id);
    EXPECT_EQ(Le16(p + 0x12), c.external);
    EXPECT_EQ(Le16(p + 0x16), c.current);
    EXPECT_EQ(p[0x18], c.status);
    EXPECT_EQ(Le16(p + 0x1A), c.l1);
    EXPECT_EQ(Le16(p + 0x1C), c.l2);
    EXPECT_EQ(Le16(p + 0x1E), c.l3);
    EXPECT_EQ(t.StructByHandle(c.l1)[0], 7);
    EXPECT_EQ(t.StructByHandle(c.l2)[0], 7);
  }
}

// ---------------------------------------------------------------------------
// Small tables built here.

// One structure: type, handle, the formatted bytes after the 4-byte header,
// then its texts (none: the empty set, two NULs).
Bytes Struct(uint8_t type, uint16_t handle, Bytes formatted, std::vector<std::string> texts = {}) {
  // Room for the header, the formatted bytes and the closing NUL, plus a second NUL when there are
  // no texts. Four formatted bytes with the text "A" take 4 + 4 + 1 + 2 = 11 bytes; without texts
  // they take 10.
  size_t size = 4 + formatted.size() + 1 + (texts.empty() ? 1 : 0);
  for (const std::string& t : texts) size += t.size() + 1;
  Bytes b(size, 0);  // the NULs are there already
  b[0] = type;
  // The length byte covers the header and formatted bytes but not the texts. It is one byte wide,
  // so at most 251 formatted bytes can be described.
  b[1] = static_cast<uint8_t>(4 + formatted.size());
  Put16(b, 2, handle);
  size_t at = 4;
  for (uint8_t v : formatted) b[at++] = v;
  for (const std::string& t : texts) {
    for (char ch : t) b[at++] = static_cast<uint8_t>(ch);
    // Steps over the NUL that the zero-filled buffer already holds.
    ++at;
  }
  return b;
}

Bytes Cat(std::vector<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

// A 2.x entry point naming `address`, for `size` bytes and `count` structures.
Bytes Entry2(uint32_t address, uint16_t size, uint16_t count, uint8_t major = 2, uint8_t minor = 4) {
  Bytes ep(0x1F, 0);
  std::memcpy(&ep[0], "_SM_", 4);
  ep[0x05] = 0x1F;
  ep[0x06] = major;
  ep[0x07] = minor;
  Put16(ep, 0x08, 0x100);
  std::memcpy(&ep[0x10], "_DMI_", 5);
  Put16(ep, 0x16, size);
  Put32(ep, 0x18, address);
  Put16(ep, 0x1C, count);
  // The version again, one digit per nibble: 2.4 becomes 0x24. A minor above 15 loses its high
  // bits here, so 0x1F leaves 0xF.
  ep[0x1E] = static_cast<uint8_t>((major << 4) | (minor & 0x0F));
  // The inner sum comes first. Its checksum byte at 0x15 lies inside the outer range, so changing
  // it afterwards would break the outer sum.
  FixSum(ep, 0x10, 0x0F, 0x15);
  FixSum(ep, 0, 0x1F, 0x04);
  return ep;
}

// The 3.x entry point has a 64-bit address, a single checksum and no structure count. Its size is
// an upper bound, so a table may end earlier without being short.
Bytes Entry3(uint64_t address, uint32_t max_size, uint8_t major = 3, uint8_t minor = 2) {
  Bytes ep(0x18, 0);
  std::memcpy(&ep[0], "_SM3_", 5);
  ep[0x06] = 0x18;
  ep[0x07] = major;
  ep[0x08] = minor;
  ep[0x0A] = 1;
  Put32(ep, 0x0C, max_size);
  Put64(ep, 0x10, address);
  FixSum(ep, 0, 0x18, 0x05);
  return ep;
}

// The 15-byte form that starts directly with _DMI_. Its version is a single byte with one digit
// per nibble, so 0x20 is 2.0.
Bytes LegacyEntry(uint32_t address, uint16_t size, uint16_t count, uint8_t bcd) {
  Bytes ep(0x0F, 0);
  std::memcpy(&ep[0], "_DMI_", 5);
  Put16(ep, 0x06, size);
  Put32(ep, 0x08, address);
  Put16(ep, 0x0C, count);
  ep[0x0E] = bcd;
  FixSum(ep, 0, 0x0F, 0x05);
  return ep;
}

// A dump-bin image: the entry point, padding to 0x20, the table.
Bytes Image(Bytes ep, const Bytes& table) {
  // The three entry point forms are 0x1F, 0x18 and 0x0F bytes long, so padding to 0x20 cuts none
  // of them and puts the table at one fixed offset. ep is a copy, and the caller's bytes stay as
  // they were.
  ep.resize(0x20, 0);
  ep.insert(ep.end(), table.begin(), table.end());
  return ep;
}

Bytes Image2(const Bytes& table, uint16_t count) {
  // The address given is the file offset at which Image places the table, so address and position
  // agree. A count of 0 leaves the walk without a limit.
  return Image(Entry2(0x20, static_cast<uint16_t>(table.size()), count), table);
}

// A socket, its L1 cache, the end of the table.
Bytes SmallTable() {
  Bytes cpu(0x24, 0);  // formatted length 0x28
  // Offsets are written as field offset minus 4, because Struct adds the 4-byte header itself.
  cpu[0x04 - 4] = 1;   // Socket Designation: text 1
  Put16(cpu, 0x16 - 4, 2400);
  // Names the cache structure below by its handle; the two handles after it say there is no L2 or
  // L3.
  Put16(cpu, 0x1A - 4, 0x0700);
  Put16(cpu, 0x1C - 4, 0xFFFF);
  Put16(cpu, 0x1E - 4, 0xFFFF);
  Bytes cache(0x0F, 0);  // formatted length 0x13
  // A recognisable value, read back in a later test by following the socket's L1 handle.
  Put16(cache, 0x05 - 4, 0x0180);
  return Cat({Struct(4, 0x0400, cpu, {"CPU1", "Intel"}), Struct(7, 0x0700, cache, {"L1"}), Struct(127, 0xFEFF, {})});
}

// Loads an image and hands the table back by value. The result is optional, for tests that judge
// the table alone.
SmbiosTable LoadImage(const Bytes& image, SmbiosLoadResult* result = nullptr) {
  SmbiosTable t;
  SmbiosLoadResult r = t.LoadDumpImage(image.data(), image.size());
  if (result != nullptr) *result = r;
  return t;
}

TEST(SmbiosTableSmall, WellFormedTableAnswersEveryLookup) {
  SmbiosLoadResult r;
  SmbiosTable t = LoadImage(Image2(SmallTable(), 3), &r);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(t.warnings().empty()) << Joined(t.warnings());
  ASSERT_EQ(t.count(), 3u);
  EXPECT_EQ(t.kind(), SmbiosEntryKind::kSmbios2);

  const uint8_t* cpu = t.StructByTypeInstance(4, 0);
  ASSERT_NE(cpu, nullptr);
  EXPECT_EQ(cpu[1], 0x28);
  EXPECT_STREQ(ModuleString(cpu, cpu[4]), "CPU1");
  EXPECT_STREQ(ModuleString(cpu, 2), "Intel");
  // After "Intel" the walk stands on the closing NUL and also looks at the byte behind it. Null
  // here needs that byte to be zero, although in the image the next structure follows directly.
  EXPECT_EQ(ModuleString(cpu, 3), nullptr);
  EXPECT_EQ(t.StructByHandle(0x0700), t.StructByTypeInstance(7, 0));
  // Goes from the socket's L1 handle to the cache structure and reads its word at offset 5, the
  // path a consumer of the table takes.
  EXPECT_EQ(Le16(t.StructByHandle(Le16(cpu + 0x1A)) + 5), 0x0180);

  const SmbiosStructure& s = t.structures()[0];
  EXPECT_EQ(s.data, cpu);
  EXPECT_EQ(s.size, 0x28u + 12);  // "CPU1\0Intel\0\0"
  EXPECT_STREQ(s.String(1), "CPU1");
  EXPECT_STREQ(s.String(2), "Intel");
  EXPECT_EQ(s.String(3), nullptr);
  EXPECT_EQ(s.String(0), nullptr);
  EXPECT_EQ(s.Word(0x16), 2400);
  // The byte at 0x27 is the last formatted one and 0x28 is already the 'C' of "CPU1"; a plain read
  // would give 0x4300.
  EXPECT_EQ(s.Word(0x27), 0);                       // straddles the end of the formatted area
  EXPECT_EQ(t.structures()[2].String(1), nullptr);  // empty set

  // Starts from values the table does not have, so outputs left unwritten would show.
  uint8_t major = 9, minor = 9;
  EXPECT_TRUE(t.version(&major, &minor));
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 4);
}

TEST(SmbiosTableSmall, LookupsThatMissAnswerNull) {
  SmbiosTable t = LoadImage(Image2(SmallTable(), 3));
  ASSERT_EQ(t.count(), 3u);
  EXPECT_EQ(t.StructByTypeInstance(4, 1), nullptr);
  // A negative instance must miss, and so must the huge one below, without being used as an index.
  EXPECT_EQ(t.StructByTypeInstance(4, -1), nullptr);
  EXPECT_EQ(t.StructByTypeInstance(4, 1 << 30), nullptr);
  EXPECT_EQ(t.StructByTypeInstance(17, 0), nullptr);
  EXPECT_EQ(t.StructByHandle(0xFFFF), nullptr);
  EXPECT_EQ(t.StructByHandle(0x0701), nullptr);

  SmbiosTable empty;
  EXPECT_FALSE(empty.present());
  EXPECT_EQ(empty.StructByTypeInstance(4, 0), nullptr);
  EXPECT_EQ(empty.StructByHandle(0), nullptr);
  // A table with nothing loaded reports false and still sets both outputs to 0, so a caller that
  // ignores the result sees zeros.
  uint8_t major = 7, minor = 7;
  EXPECT_FALSE(empty.version(&major, &minor));
  EXPECT_EQ(major, 0);
  EXPECT_EQ(minor, 0);
}

TEST(SmbiosTableSmall, DuplicateHandleAnswersTheFirst) {
  // The two caches share a handle and differ in their fill byte, which shows which one a lookup
  // returned.
  Bytes table =
      Cat({Struct(7, 0x0700, Bytes(0x0F, 0x11)), Struct(7, 0x0700, Bytes(0x0F, 0x22)), Struct(127, 0xFEFF, {})});
  SmbiosTable t = LoadImage(Image2(table, 3));
  ASSERT_EQ(t.count(), 3u);
  const uint8_t* first = t.StructByTypeInstance(7, 0);
  const uint8_t* second = t.StructByTypeInstance(7, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(t.StructByHandle(0x0700), first);
  EXPECT_EQ(first[4], 0x11);
  EXPECT_EQ(second[4], 0x22);
}

// Each broken table: what is still served, and that the rest is dropped with
// a warning rather than passed on.
struct Broken {
  const char* what;
  Bytes table;
  // The table is shortened to this many bytes while the entry point goes on announcing the full
  // size.
  size_t cut_at;  // 0: the file holds the whole table
  size_t kept;
};

TEST(SmbiosTableSmall, BrokenStructuresAreDroppedAndTheWalkStops) {
  const Bytes good = Struct(1, 0x0100, Bytes(4, 0), {"A"});
  // Built well-formed and then given a bad length byte, so the length is the one fault in the
  // structure.
  Bytes short_len = Struct(2, 0x0200, Bytes(4, 0));
  short_len[1] = 3;
  Bytes zero_len = Struct(2, 0x0200, Bytes(4, 0));
  zero_len[1] = 0;
  Bytes long_len = Struct(2, 0x0200, Bytes(4, 0), {"B"});
  long_len[1] = 0x40;
  // Type 4, length 8, handle 0x0400, then "CPU", one NUL and an X: the bytes run out before two
  // NULs in a row. The next one ends right at its formatted area.
  Bytes unterminated = {4, 8, 0, 4, 1, 0, 0, 0, 'C', 'P', 'U', 0, 'X'};
  Bytes no_set = {4, 8, 0, 4, 1, 0, 0, 0};
  // A sound structure behind the broken ones. It must not be served either, since a bad length
  // leaves nothing to tell where the next structure begins.
  const Bytes after = Struct(3, 0x0300, Bytes(4, 0));
  const Broken kCases[] = {
      {"length below 4", Cat({good, short_len, after}), 0, 1},
      {"length 0", Cat({good, zero_len, after}), 0, 1},
      {"length past the end", Cat({good, long_len}), 0, 1},
      {"string set not terminated", Cat({good, unterminated}), 0, 1},
      {"no string set at all", Cat({good, no_set}), 0, 1},
      {"table cut inside a structure", Cat({good, after}), 20, 1},
  };
  for (const Broken& c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes table = c.table;
    // Taken before the cut below, so the entry point still announces the uncut size. The cut case
    // holds 11 + 10 = 21 bytes and keeps 20, which removes just the last NUL of the second
    // structure.
    uint16_t announced = static_cast<uint16_t>(table.size());
    if (c.cut_at != 0) table.resize(c.cut_at);  // the file ends early
    SmbiosLoadResult r;
    SmbiosTable t = LoadImage(Image(Entry2(0x20, announced, 0), table), &r);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(t.count(), c.kept);
    // Counts the structure at which the walk stopped, not those behind it: the cases with a
    // further structure also give 1.
    EXPECT_EQ(t.dropped(), 1u);
    EXPECT_FALSE(t.warnings().empty());
    EXPECT_NE(t.StructByHandle(0x0100), nullptr);
    EXPECT_EQ(t.StructByHandle(0x0200), nullptr);
    EXPECT_EQ(t.StructByHandle(0x0300), nullptr);
    EXPECT_EQ(t.StructByTypeInstance(4, 0), nullptr);
  }
}

// The warning lines, word for word, and what is still served before the
// fault: the structures as built, byte for byte.
TEST(SmbiosTableSmall, WarningsNameWhatWasWrongAndWhere) {
  const Bytes good = Struct(1, 0x0100, Bytes(4, 0), {"A"});  // 11 bytes
  const Bytes after = Struct(3, 0x0300, Bytes(4, 0));        // 10 bytes
  Bytes short_len = Struct(2, 0x0200, Bytes(4, 0));
  short_len[1] = 3;
  Bytes long_len = Struct(2, 0x0200, Bytes(4, 0), {"B"});
  long_len[1] = 0x40;
  const Bytes unterminated = {4, 8, 0, 4, 1, 0, 0, 0, 'C', 'P', 'U', 0, 'X'};
  struct Case {
    const char* what;
    Bytes image;
    std::vector<std::string> warnings;
    Bytes kept;  // the structures served, in order
  };
  const Bytes two = Cat({good, after});
  Bytes cut_between = Image(Entry2(0x20, 31, 0), two);  // a third structure of 10 bytes is missing
  // Fifteen bytes are the 11 of the first structure and the bare 4-byte header of the second. Type
  // and handle can still be named in the warning, but its length of 8 would reach offset 19, past
  // the end at 15.
  Bytes cut_inside = Image(Entry2(0x20, 21, 0), Bytes(two.begin(), two.begin() + 15));
  Bytes legacy_cut = Image(LegacyEntry(0x20, 40, 0, 0x20), two);
  // The offsets in the texts follow from the sizes above: the fault starts at 11 = 0xB, and the
  // tables end at 11 + 11 = 0x16 or 11 + 13 = 0x18. The last two cases belong together: stopping
  // short of the count gives a warning when the bytes run out, but none when type 127 ended the
  // walk.
  const Case kCases[] = {
      {"table cut between structures",
       cut_between,
       {"SMBIOS table holds 21 of the 31 bytes its entry point announces; read to its end"},
       two},
      {"legacy table cut",
       legacy_cut,
       {"SMBIOS table holds 21 of the 40 bytes its entry point announces; read to its end"},
       two},
      {"table cut inside a structure",
       cut_inside,
       {"SMBIOS table holds 15 of the 21 bytes its entry point announces; read to its end",
        "SMBIOS structure at table offset 0xB (type 3, handle 0x0300) has length 8, which runs past the table's end "
        "at 0xF; it and what follows are dropped"},
       good},
      {"length below 4",
       Image2(Cat({good, short_len, after}), 0),
       {"SMBIOS structure at table offset 0xB (type 2, handle 0x0200) has length 3, less than its 4-byte header; it "
        "and what follows are dropped"},
       good},
      {"length past the end",
       Image2(Cat({good, long_len}), 0),
       {"SMBIOS structure at table offset 0xB (type 2, handle 0x0200) has length 64, which runs past the table's end "
        "at 0x16; it and what follows are dropped"},
       good},
      {"string set without a double NUL",
       Image2(Cat({good, unterminated}), 0),
       {"SMBIOS structure at table offset 0xB (type 4, handle 0x0400) has no double NUL ending its strings before "
        "the table's end at 0x18; it and what follows are dropped"},
       good},
      {"fewer structures than announced",
       Image2(two, 3),
       {"SMBIOS table ends after 2 of the 3 structures its entry point announces"},
       two},
      {"a count reached at type 127 is no problem",
       Image2(Cat({good, Struct(127, 0xFEFF, {})}), 5),
       {},
       Cat({good, Struct(127, 0xFEFF, {})})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SmbiosLoadResult r;
    SmbiosTable t = LoadImage(c.image, &r);
    ASSERT_TRUE(r.ok) << r.error;
    // Compares the whole list, so an extra warning or a different order fails too.
    EXPECT_EQ(t.warnings(), c.warnings);
    Bytes kept;
    // size includes the string set, so the served structures laid end to end must equal the
    // original bytes.
    for (const SmbiosStructure& s : t.structures()) kept.insert(kept.end(), s.data, s.data + s.size);
    EXPECT_EQ(kept, c.kept);
  }
}

TEST(SmbiosTableSmall, WarningsOfASysfsPair) {
  const Bytes table = Cat({Struct(1, 0x0100, Bytes(4, 0), {"A"}), Struct(3, 0x0300, Bytes(4, 0))});
  // The address is of no use in a pair, because the table comes in its own buffer. The announced
  // 100 bytes are still held against the 21 given.
  const Bytes ep = Entry2(0xF0000, 100, 0);
  SmbiosTable t;
  ASSERT_TRUE(t.LoadPair(ep.data(), ep.size(), table.data(), table.size()).ok);
  EXPECT_EQ(t.warnings(), std::vector<std::string>{
                              "SMBIOS table holds 21 of the 100 bytes its entry point announces; read to its end"});
  EXPECT_EQ(t.count(), 2u);
  // A new load forgets them.
  ASSERT_TRUE(t.LoadPair(ep.data(), ep.size(), table.data(), 0).ok);
  EXPECT_EQ(t.warnings().size(), 1u);
  const Bytes clean = Image2(SmallTable(), 3);
  ASSERT_TRUE(t.LoadDumpImage(clean.data(), clean.size()).ok);
  EXPECT_TRUE(t.warnings().empty());
}

TEST(SmbiosTableSmall, WalkEndsAtEndOfTableCountOrType127) {
  const Bytes a = Struct(1, 1, Bytes(4, 0));
  const Bytes b = Struct(2, 2, Bytes(4, 0));
  const Bytes eot = Struct(127, 0xFEFF, {});
  struct Case {
    const char* what;
    Bytes image;
    size_t kept;
  };
  // Each case ends the walk in a different regular way, so none may warn. Two stray bytes cannot
  // hold a 4-byte header and count as padding, a count of 1 stops before the second structure, and
  // a 3.x table may stay below its announced 0x1000 bytes.
  const Case kCases[] = {
      {"no type 127", Image2(Cat({a, b}), 0), 2},
      {"no type 127, trailing bytes too short for a header", Image2(Cat({a, b, {0, 0}}), 0), 2},
      {"after type 127", Image2(Cat({a, eot, b}), 0), 2},
      {"announced count", Image2(Cat({a, b, eot}), 1), 1},
      {"3.x without type 127", Image(Entry3(0x20, static_cast<uint32_t>(a.size() + b.size())), Cat({a, b})), 2},
      {"3.x table shorter than its maximum", Image(Entry3(0x20, 0x1000), Cat({a, b, eot})), 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SmbiosLoadResult r;
    SmbiosTable t = LoadImage(c.image, &r);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(t.count(), c.kept);
    EXPECT_TRUE(t.warnings().empty()) << Joined(t.warnings());
    EXPECT_EQ(t.dropped(), 0u);
  }
}

TEST(SmbiosTableSmall, ShortTableIsServedAsFarAsItGoes) {
  // The table is 52 + 23 + 6 = 81 bytes and 181 are announced. The walk reaches type 127 within
  // the 81, so the shortage costs a warning but no structure.
  Bytes table = SmallTable();
  // Announce more than there is: every structure is there, with a note.
  SmbiosTable t = LoadImage(Image(Entry2(0x20, static_cast<uint16_t>(table.size() + 100), 0), table));
  EXPECT_EQ(t.count(), 3u);
  EXPECT_EQ(t.warnings().size(), 1u) << Joined(t.warnings());
  EXPECT_EQ(t.dropped(), 0u);
}

TEST(SmbiosTableSmall, EntryPointsThatAreRefused) {
  const Bytes table = SmallTable();
  const uint16_t size = static_cast<uint16_t>(table.size());
  Bytes bad_sum = Image2(table, 0);
  // Offset 0x08 lies outside the inner range, which starts at 0x10, so the outer checksum alone is
  // off.
  bad_sum[0x08] ^= 1;
  Bytes bad_mid_sum = Image2(table, 0);
  bad_mid_sum[0x16] ^= 1;
  FixSum(bad_mid_sum, 0, 0x1F, 0x04);  // outer sum right, intermediate wrong
  Bytes bad_mid_anchor = Image2(table, 0);
  bad_mid_anchor[0x10] = 'X';
  // Both sums are made right again, inner before outer, which leaves the altered anchor as the one
  // reason to refuse.
  FixSum(bad_mid_anchor, 0x10, 0x0F, 0x15);
  FixSum(bad_mid_anchor, 0, 0x1F, 0x04);
  Bytes bad_len = Image2(table, 0);
  bad_len[0x05] = 0x10;
  // Summed over the 0x10 bytes the entry point now claims, so the checksum holds for that length
  // and the length itself has to be rejected.
  FixSum(bad_len, 0, 0x10, 0x04);
  Bytes bad_sum3 = Image(Entry3(0x20, size), table);
  bad_sum3[0x0C] ^= 1;
  Bytes bad_legacy = Image(LegacyEntry(0x20, size, 0, 0x20), table);
  bad_legacy[0x0E] ^= 1;
  Bytes no_anchor = Image2(table, 0);
  // The inner _DMI_ at 0x10 is still there with its sum intact, and it must not be accepted as a
  // legacy entry point.
  no_anchor[0] = '-';
  Bytes cut_ep = Entry2(0x20, size, 0);
  // Keeps 0x18 of the 0x1F bytes, so the file ends inside the entry point.
  cut_ep.resize(0x18);
  // The address lies outside the file and nothing follows the entry point.
  Bytes no_table = Entry2(0xE0020, size, 0);
  Bytes no_table_padded = Image(Entry3(0xE0020, size), {});
  struct Case {
    const char* what;
    Bytes image;
  };
  const Case kCases[] = {
      {"empty file", {}},
      {"2.x checksum", bad_sum},
      {"2.x intermediate checksum", bad_mid_sum},
      {"2.x intermediate anchor", bad_mid_anchor},
      {"2.x entry point length", bad_len},
      {"3.x checksum", bad_sum3},
      {"legacy checksum", bad_legacy},
      {"no anchor", no_anchor},
      {"entry point cut short", cut_ep},
      {"no table", no_table},
      {"no table after padding", no_table_padded},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SmbiosLoadResult r;
    SmbiosTable t = LoadImage(c.image, &r);
    EXPECT_FALSE(r.ok);
    // A refusal has to come with a reason, and the table must be left empty for the lookups.
    EXPECT_NE(r.error, "");
    EXPECT_FALSE(t.present());
    EXPECT_EQ(t.count(), 0u);
    EXPECT_EQ(t.StructByTypeInstance(4, 0), nullptr);
  }
}

TEST(SmbiosTableSmall, EntryPointKindsAndWhereTheTableIs) {
  const Bytes table = SmallTable();
  const uint16_t size = static_cast<uint16_t>(table.size());
  // Filler occupies 0x20 to 0x3F and the table starts at 0x40. A loader that went to 0x20 without
  // looking at the address would read 0xEE bytes as a structure.
  Bytes far_table = Image(Entry2(0x40, size, 0), Bytes(0x20, 0xEE));
  far_table.insert(far_table.end(), table.begin(), table.end());
  struct Case {
    const char* what;
    Bytes image;
    SmbiosEntryKind kind;
    uint8_t major, minor;
    size_t offset;
  };
  // Where the address lies within the file, the table is read there; where it is a physical
  // address beyond the file, the table is taken from 0x20. The shifted 3.x address is 0x7BAE00000,
  // which needs more than 32 bits.
  const Case kCases[] = {
      {"2.x at 0x20", Image2(table, 3), SmbiosEntryKind::kSmbios2, 2, 4, 0x20},
      {"2.x physical address", Image(Entry2(0xE0020, size, 3), table), SmbiosEntryKind::kSmbios2, 2, 4, 0x20},
      {"2.x at the address it names", far_table, SmbiosEntryKind::kSmbios2, 2, 4, 0x40},
      {"2.31 reads as 2.3", Image(Entry2(0x20, size, 3, 2, 0x1F), table), SmbiosEntryKind::kSmbios2, 2, 3, 0x20},
      {"3.x", Image(Entry3(0x20, size), table), SmbiosEntryKind::kSmbios3, 3, 2, 0x20},
      {"3.x physical address", Image(Entry3(0x7BAE0000ull << 4, size), table), SmbiosEntryKind::kSmbios3, 3, 2, 0x20},
      {"legacy 2.0", Image(LegacyEntry(0xF0000, size, 3, 0x20), table), SmbiosEntryKind::kLegacy, 2, 0, 0x20},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SmbiosLoadResult r;
    SmbiosTable t = LoadImage(c.image, &r);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(t.kind(), c.kind);
    uint8_t major = 0, minor = 0;
    EXPECT_TRUE(t.version(&major, &minor));
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(t.table_offset(), c.offset);
    EXPECT_EQ(t.count(), 3u);
    EXPECT_TRUE(t.warnings().empty()) << Joined(t.warnings());
  }
}

TEST(SmbiosTableSmall, ShortStructureReadsAsZerosPastItsEnd) {
  // A type 4 of length 4: the module still reads its fields at fixed offsets.
  Bytes table = Cat({Struct(4, 0x0400, {}, {"S"}), Struct(127, 0xFEFF, {})});
  SmbiosTable t = LoadImage(Image2(table, 0));
  const uint8_t* p = t.StructByTypeInstance(4, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[1], 4);
  EXPECT_STREQ(ModuleString(p, 1), "S");
  // The structure is 4 header bytes plus "S" and two NULs, 7 in all. From there to kSmbiosMinBlock
  // the block must read as zero; in the image byte 7 is the type 127 of the next structure, which
  // must not show through.
  for (size_t i = 7; i < kSmbiosMinBlock; ++i) EXPECT_EQ(p[i], 0) << i;
  EXPECT_EQ(t.structures()[0].Word(0x16), 0);
}

TEST(SmbiosTableSmall, PointersOutliveMovesOfTheTable) {
  SmbiosTable t = LoadImage(Image2(SmallTable(), 3));
  // Fetched before the move: a pointer already handed out must stay valid, and the moved-to table
  // must return the same one.
  const uint8_t* cpu = t.StructByTypeInstance(4, 0);
  SmbiosTable moved(std::move(t));
  EXPECT_EQ(moved.StructByTypeInstance(4, 0), cpu);
  EXPECT_EQ(moved.StructByHandle(0x0400), cpu);
  EXPECT_EQ(cpu[0], 4);
}

TEST(SmbiosTableFiles, ArgumentForms) {
  const std::string dir = TempPath("pair");
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  const Bytes table = SmallTable();

  // One table object goes through all the loads below, so each also has to replace what the
  // previous one left.
  SmbiosTable t;
  SmbiosLoadResult r = t.Load(dir);
  EXPECT_FALSE(r.ok);
  // rfind with position 0 is a prefix test. The error starts with the name of the file in the
  // directory that could not be read.
  EXPECT_EQ(r.error.rfind("smbios_entry_point: ", 0), 0u) << r.error;

  WriteFile(dir + "/smbios_entry_point", Entry3(0x7BAE0000, 0x1000));
  r = t.Load(dir);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("DMI: ", 0), 0u) << r.error;

  WriteFile(dir + "/DMI", table);
  r = t.Load(dir);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(t.count(), 3u);
  // In a directory the table is a file of its own, so it starts at offset 0 and not behind an
  // entry point.
  EXPECT_EQ(t.table_offset(), 0u);

  const std::string file = TempPath("dump.bin");
  WriteFile(file, Image2(table, 3));
  r = t.Load(file);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(t.count(), 3u);

  // Asking for no table is a success, and it also clears the three structures loaded just before.
  r = t.Load("none");
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(t.present());

  r = t.Load(dir + "/missing");
  EXPECT_FALSE(r.ok);
  // For a path that does not exist the error is the plain system text, without a file name in
  // front.
  EXPECT_EQ(r.error, std::strerror(ENOENT));

  Bytes junk(0x40, 'x');
  WriteFile(file, junk);
  r = t.Load(file);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("no SMBIOS entry point", 0), 0u) << r.error;

  // Whatever this machine allows, auto answers; when it finds nothing, it
  // says why, and that is no warning.
  EXPECT_TRUE(t.Load("auto").ok);
  if (!t.present()) {
    EXPECT_EQ(t.auto_reason().rfind(std::string(SmbiosTable::kSysfsDir) + ": ", 0), 0u) << t.auto_reason();
    EXPECT_TRUE(t.warnings().empty());
  }

  // The files go first, because rmdir removes only an empty directory.
  std::remove(file.c_str());
  std::remove((dir + "/DMI").c_str());
  std::remove((dir + "/smbios_entry_point").c_str());
  ::rmdir(dir.c_str());
}

TEST(SmbiosTableFiles, RefusedLoadEmptiesTheTable) {
  SmbiosTable t = LoadImage(Image2(SmallTable(), 3));
  ASSERT_EQ(t.count(), 3u);
  Bytes junk(0x40, 'x');
  // The junk has no anchor, so the load is refused. The structures of the earlier load must go
  // with it, or lookups would answer from a table the caller no longer asked for.
  EXPECT_FALSE(t.LoadDumpImage(junk.data(), junk.size()).ok);
  EXPECT_FALSE(t.present());
  EXPECT_EQ(t.count(), 0u);
  EXPECT_EQ(t.StructByHandle(0x0400), nullptr);
}

}  // namespace
}  // namespace qelv::host
