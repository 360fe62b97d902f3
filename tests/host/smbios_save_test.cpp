// Saving the table read as a dump-bin file, and reading Windows'
// RawSMBIOSData: checked on every real table (and by dmidecode, when it is
// installed) and on small tables built here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/smbios_table.h"
#include "support/real_smbios.h"

namespace qelv::host {
namespace {

using qelv_test::DmidecodeOf;
using qelv_test::DmidecodePath;
using qelv_test::DmiOutput;
using qelv_test::RealSmbiosPath;
using qelv_test::RealSmbiosTable;
using qelv_test::RunDmidecode;
using qelv_test::SmbiosForm;

using Bytes = std::vector<uint8_t>;

// The refusal tests compare whole error messages, so this text has to match the loader's wording
// to the letter. Both expected messages there are built on it as their beginning.
const char kNoEntryPoint[] = "no SMBIOS entry point (\"_SM_\", \"_SM3_\" or \"_DMI_\") at offset 0";

// The process id keeps test processes that run at the same time from writing the same file. A
// slash in a table's name would point into a folder that need not exist, so it becomes an
// underscore.
std::string TempPath(const std::string& name) {
  std::string n = name;
  for (char& c : n)
    if (c == '/') c = '_';
  return testing::TempDir() + "smbios_save_test_" + std::to_string(::getpid()) + "_" + n;
}

using qelv_test::ReadBytes;
using qelv_test::WriteBytes;

// Takes the half-open range [from, to). Both must lie within b, as nothing is checked here.
Bytes Slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + from, b.begin() + to); }

// Only the top byte needs the cast: 0x80 or more shifted left by 24 does not fit a signed int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Builds an 8-byte header (a zero byte, major, minor, DMI revision, little-endian length) with the
// table behind it. length_delta makes the announced length wrong on purpose and may wrap: for 81
// bytes of table, static_cast<uint32_t>(-1) announces 80.
Bytes Raw(uint8_t major, uint8_t minor, const Bytes& table, uint8_t dmi_revision = 0, uint32_t length_delta = 0) {
  Bytes b(8 + table.size(), 0);
  b[1] = major;
  b[2] = minor;
  b[3] = dmi_revision;
  const uint32_t length = static_cast<uint32_t>(table.size()) + length_delta;
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(length >> (8 * i));
  std::copy(table.begin(), table.end(), b.begin() + 8);
  return b;
}

// What the module is served: every structure's bytes, in order.
Bytes Served(const SmbiosTable& t) {
  // Bytes of the table that belong to no structure, such as a dropped tail, are not in the result,
  // so this can be shorter than the table that was read.
  Bytes r;
  for (const SmbiosStructure& s : t.structures()) r.insert(r.end(), s.data, s.data + s.size);
  return r;
}

// The same structures, versions and warnings, by every road the module takes.
void ExpectSameTable(const SmbiosTable& a, const SmbiosTable& b) {
  // The out values are compared even when version() answers false, hence the zeros they start
  // from.
  uint8_t a_major = 0, a_minor = 0, b_major = 0, b_minor = 0;
  EXPECT_EQ(a.version(&a_major, &a_minor), b.version(&b_major, &b_minor));
  EXPECT_EQ(a_major, b_major);
  EXPECT_EQ(a_minor, b_minor);
  // Fatal, because the loop indexes both lists by a's count. An ASSERT leaves just this helper,
  // and the calling test goes on.
  ASSERT_EQ(a.count(), b.count());
  for (size_t i = 0; i < a.count(); ++i) {
    const SmbiosStructure& x = a.structures()[i];
    const SmbiosStructure& y = b.structures()[i];
    EXPECT_EQ(x.type, y.type) << i;
    EXPECT_EQ(x.length, y.length) << i;
    EXPECT_EQ(x.handle, y.handle) << i;
    // Offsets count from the start of the table, not of the file. They must agree even where one
    // table lay at 8 or 0x40 and the other at 0x20.
    EXPECT_EQ(x.offset, y.offset) << i;
    ASSERT_EQ(x.size, y.size) << i;
    // A structure shorter than kSmbiosMinBlock is compared over that whole minimum, so the bytes
    // served behind its end have to be the same too.
    EXPECT_EQ(std::memcmp(x.data, y.data, x.size < kSmbiosMinBlock ? kSmbiosMinBlock : x.size), 0) << i;
    EXPECT_EQ(b.StructByHandle(y.handle), b.StructByHandle(x.handle));
  }
  EXPECT_EQ(Served(a), Served(b));
  EXPECT_EQ(a.warnings(), b.warnings());
  EXPECT_EQ(a.dropped(), b.dropped());
}

std::string Dump(const SmbiosTable& t) {
  std::string bytes, error;
  // An ASSERT cannot be used in a function that returns a value. After a failure the caller still
  // gets the string and must cope with it being short or empty.
  EXPECT_TRUE(t.DumpBin(&bytes, &error)) << error;
  return bytes;
}

SmbiosTable Reload(const std::string& bytes) {
  SmbiosTable t;
  // A failed load is recorded here, and the table is returned all the same, so the caller's
  // comparison then fails as well.
  SmbiosLoadResult r = t.LoadDumpImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_TRUE(r.ok) << r.error;
  return t;
}

// dmidecode's whole output (standard output and error apart) on a dump-bin
// file, less the line that names the file.
struct DmidecodeText {
  std::string out, err;
};

std::string ReadText(const std::string& path) {
  Bytes b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

// popen hands over standard output alone, so standard error goes through a file beside the dump
// and is read after pclose, when the command has ended. If popen fails, both texts stay empty,
// which the caller catches by looking for "present." in the reference output.
DmidecodeText RunDmidecodeText(const std::string& dump_bin) {
  const std::string err = dump_bin + ".err";
  const std::string cmd = DmidecodePath() + " --from-dump '" + dump_bin + "' 2>'" + err + "'";
  DmidecodeText r;
  FILE* f = ::popen(cmd.c_str(), "r");
  if (f == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) r.out.append(buf, n);
  ::pclose(f);
  r.err = ReadText(err);
  std::remove(err.c_str());
  const std::string reading = "Reading SMBIOS/DMI data from file ";
  size_t at = r.out.find(reading);
  // Cuts from the phrase through its newline: with the phrase at 20 and the newline at 60, 41
  // characters go. The two files compared have different names, so this line would always differ.
  if (at != std::string::npos) r.out.erase(at, r.out.find('\n', at) + 1 - at);
  return r;
}

// The original in the form dmidecode reads, as the test support makes it.
Bytes OriginalDumpBin(const RealSmbiosTable& rt) {
  // Three layouts end up as one: a dump-bin file is taken as it is, a sysfs folder gives entry
  // point and table as two files, and in the remaining form the entry point is the first 0x1F
  // bytes and the table starts at 0x20.
  const std::string path = RealSmbiosPath(rt);
  if (rt.form == SmbiosForm::kDumpBin) return ReadBytes(path);
  if (rt.form == SmbiosForm::kSysfsDir)
    return qelv_test::DumpBinOf(ReadBytes(path + "/smbios_entry_point"), ReadBytes(path + "/DMI"));
  const Bytes file = ReadBytes(path);
  return qelv_test::DumpBinOf(Slice(file, 0, 0x1F), Slice(file, 0x20, file.size()));
}

class RealTableSave : public testing::TestWithParam<RealSmbiosTable> {};

TEST_P(RealTableSave, ReloadGivesTheSameTableAndAResaveTheSameBytes) {
  const RealSmbiosTable& rt = GetParam();
  SmbiosTable original;
  SmbiosLoadResult r = original.Load(RealSmbiosPath(rt));
  ASSERT_TRUE(r.ok) << r.error;

  const std::string path = TempPath(std::string(rt.name) + ".bin");
  std::string error;
  ASSERT_TRUE(original.SaveDumpBin(path, &error)) << error;
  const Bytes saved = ReadBytes(path);
  // Fatal, since the next line reads four bytes at up to 0x18 and the rest of the test needs a
  // table behind the entry point.
  ASSERT_GT(saved.size(), 0x20u);
  // "_SM3_" has its closing underscore at 0x04, where "_SM_" keeps its checksum. That picks the
  // place of the table address: 0x10 in the 3.x entry point, 0x18 in the 2.x one.
  EXPECT_EQ(Le32(saved.data() + (saved[0x04] == '_' ? 0x10 : 0x18)), 0x20u);

  SmbiosTable reloaded;
  r = reloaded.Load(path);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(reloaded.kind(), original.kind());
  EXPECT_EQ(reloaded.table_offset(), 0x20u);
  EXPECT_EQ(reloaded.table_address(), 0x20u);
  // The original table may have been somewhere else in its file. The move to 0x20 must change its
  // place and address, not its bytes.
  EXPECT_EQ(reloaded.table_bytes(), original.table_bytes());
  ExpectSameTable(original, reloaded);

  // Stable: the save of the reloaded table is the same file.
  const std::string again = TempPath(std::string(rt.name) + ".again.bin");
  ASSERT_TRUE(reloaded.SaveDumpBin(again, &error)) << error;
  EXPECT_EQ(ReadBytes(again), saved);
  // A dump-bin file comes back as it was.
  if (rt.form == SmbiosForm::kDumpBin) {
    EXPECT_EQ(saved, ReadBytes(RealSmbiosPath(rt)));
  }
  std::remove(path.c_str());
  std::remove(again.c_str());
}

TEST_P(RealTableSave, DmidecodeReadsTheSaveAsTheOriginal) {
  if (DmidecodePath().empty()) GTEST_SKIP() << "dmidecode is not installed (Debian package dmidecode)";
  const RealSmbiosTable& rt = GetParam();
  SmbiosTable original;
  ASSERT_TRUE(original.Load(RealSmbiosPath(rt)).ok);
  const std::string saved = TempPath(std::string(rt.name) + ".bin");
  const std::string reference = TempPath(std::string(rt.name) + ".reference.bin");
  std::string error;
  ASSERT_TRUE(original.SaveDumpBin(saved, &error)) << error;
  WriteBytes(reference, OriginalDumpBin(rt));
  DmidecodeText want = RunDmidecodeText(reference);
  DmidecodeText got = RunDmidecodeText(saved);
  // Without this, two runs that both printed nothing would compare equal and the test would pass
  // on no evidence.
  ASSERT_NE(want.out.find("present."), std::string::npos) << want.out << want.err;
  EXPECT_EQ(got.out, want.out);
  EXPECT_EQ(got.err, want.err);
  std::remove(saved.c_str());
  std::remove(reference.c_str());
}

// Each real table's structures behind a RawSMBIOSData header, read as a
// --smbios FILE; then saved, with an entry point made for it.
TEST_P(RealTableSave, RawSmbiosDataReadsAsTheOriginal) {
  const RealSmbiosTable& rt = GetParam();
  SmbiosTable original;
  ASSERT_TRUE(original.Load(RealSmbiosPath(rt)).ok);
  uint8_t major = 0, minor = 0;
  // The header made below needs a version, so a table that reports none cannot go through this
  // test.
  ASSERT_TRUE(original.version(&major, &minor));
  const std::string path = TempPath(std::string(rt.name) + ".rsmb");
  // Only the served structures go behind the header, so the announced size is their sum and not
  // the original's table size.
  WriteBytes(path, Raw(major, minor, Served(original)));

  SmbiosTable raw;
  SmbiosLoadResult r = raw.Load(path);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(raw.kind(), SmbiosEntryKind::kRawSmbiosData);
  EXPECT_TRUE(raw.present());
  EXPECT_EQ(raw.table_offset(), 8u);
  EXPECT_EQ(raw.announced_size(), Served(original).size());
  // ExpectSameTable compares warnings too, so together with this line each real table must itself
  // load without a warning.
  EXPECT_TRUE(raw.warnings().empty());
  ExpectSameTable(original, raw);

  const std::string saved = TempPath(std::string(rt.name) + ".rsmb.bin");
  std::string error;
  ASSERT_TRUE(raw.SaveDumpBin(saved, &error)) << error;
  const Bytes image = ReadBytes(saved);
  ASSERT_GE(image.size(), 0x20u);
  // Holds for 2.x tables whose size fits 16 bits. A larger one is saved with "_SM3_", as
  // LargeTwoTableGetsAThreeEntryPoint shows, so adding such a real table would need another
  // expectation here and for kind() below.
  EXPECT_EQ(std::memcmp(image.data(), major >= 3 ? "_SM3_" : "_SM_", major >= 3 ? 5 : 4), 0);
  SmbiosTable reloaded;
  r = reloaded.Load(saved);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(reloaded.kind(), major >= 3 ? SmbiosEntryKind::kSmbios3 : SmbiosEntryKind::kSmbios2);
  ExpectSameTable(original, reloaded);

  if (!DmidecodePath().empty()) {
    // The entry point was made from the header and need not equal the original's, so the version
    // and the decoded blocks are compared instead of dmidecode's whole text.
    const DmiOutput want = DmidecodeOf(rt);
    const DmiOutput got = RunDmidecode(saved);
    EXPECT_EQ(got.major, want.major);
    EXPECT_EQ(got.minor, want.minor);
    ASSERT_EQ(got.blocks.size(), want.blocks.size());
    for (size_t i = 0; i < want.blocks.size(); ++i) {
      EXPECT_EQ(got.blocks[i].handle, want.blocks[i].handle) << i;
      EXPECT_EQ(got.blocks[i].type, want.blocks[i].type) << i;
      EXPECT_EQ(got.blocks[i].length, want.blocks[i].length) << i;
      EXPECT_EQ(got.blocks[i].fields, want.blocks[i].fields) << i;
    }
  }
  std::remove(path.c_str());
  std::remove(saved.c_str());
}

// Runs every RealTableSave test once for each table the support code lists. A new real table is
// covered by adding it there.
INSTANTIATE_TEST_SUITE_P(Files, RealTableSave, testing::ValuesIn(qelv_test::RealSmbiosTables()),
                         qelv_test::RealSmbiosTestName);

// ---------------------------------------------------------------------------
// Small tables built here.

// One structure: type, handle, the formatted bytes after the 4-byte header,
// then its texts (none: the empty set).
Bytes Struct(uint8_t type, uint16_t handle, size_t formatted, std::vector<std::string> texts = {}) {
  // The length byte counts the header as well, so formatted can be at most 251. The handle is
  // stored low byte first.
  Bytes b = {type, static_cast<uint8_t>(4 + formatted), static_cast<uint8_t>(handle),
             static_cast<uint8_t>(handle >> 8)};
  // The four header bytes stay as they are; only the added ones get the filler, which is not zero
  // and so cannot pass for the end of a string set.
  b.resize(4 + formatted, 0x5A);
  for (const std::string& t : texts) {
    b.insert(b.end(), t.begin(), t.end());
    b.push_back(0);
  }
  // A string set ends with two NULs. The last text brings the first of them; with no texts, both
  // have to be written here.
  if (texts.empty()) b.push_back(0);
  b.push_back(0);
  return b;
}

Bytes Cat(std::vector<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

Bytes SmallTable() {
  // The sizes are 52, 23 and 6 bytes, 81 in all. Type 127 is the end-of-table structure and is
  // counted like the others, which is why tests expect three.
  return Cat({Struct(4, 0x0400, 0x24, {"CPU1", "Intel"}), Struct(7, 0x0700, 0x0F, {"L1"}), Struct(127, 0xFEFF, 0)});
}

// Checks nothing itself, because some tests feed it images that must be refused. Pass result to
// see how the load went.
SmbiosTable LoadBytes(const Bytes& b, SmbiosLoadResult* result = nullptr) {
  SmbiosTable t;
  SmbiosLoadResult r = t.LoadDumpImage(b.data(), b.size());
  if (result != nullptr) *result = r;
  return t;
}

TEST(SmbiosRawData, RefusedWhenTheHeaderIsInconsistent) {
  const Bytes table = SmallTable();
  // The message depends on how much of the header fits. If just one of version and length is
  // right, the bytes count as a RawSMBIOSData header and the wrong part is named. If both are
  // wrong, as with version 9 announcing 86 bytes for 81, or if there are fewer than 8 bytes, it is
  // no header at all.
  const std::string inconsistent =
      std::string(kNoEntryPoint) + ", and the RawSMBIOSData header there is inconsistent: ";
  const std::string neither = std::string(kNoEntryPoint) + " nor a RawSMBIOSData header";
  const std::string held = std::to_string(table.size());
  struct Case {
    const char* what;
    Bytes bytes;
    std::string error;
  };
  const Case kCases[] = {
      {"length one more than the file holds", Raw(3, 2, table, 0, 1),
       inconsistent + "it announces " + std::to_string(table.size() + 1) + " bytes of table, the file holds " + held +
           " after it"},
      {"length one less", Raw(2, 7, table, 0, static_cast<uint32_t>(-1)),
       inconsistent + "it announces " + std::to_string(table.size() - 1) + " bytes of table, the file holds " + held +
           " after it"},
      {"version 4", Raw(4, 0, table), inconsistent + "it names SMBIOS version 4.0 (2.x or 3.x expected)"},
      {"version 1", Raw(1, 0, table), inconsistent + "it names SMBIOS version 1.0 (2.x or 3.x expected)"},
      {"neither version nor length", Raw(9, 0, table, 0, 5), neither},
      {"shorter than the header", {0, 3, 0, 0, 0, 0, 0}, neither},
      {"empty", {}, neither},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SmbiosLoadResult r;
    SmbiosTable t = LoadBytes(c.bytes, &r);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    // A refused image must leave the table empty, not partly filled.
    EXPECT_FALSE(t.present());
    EXPECT_EQ(t.count(), 0u);
  }
}

TEST(SmbiosRawData, VersionComesFromTheHeader) {
  struct Case {
    uint8_t major, minor;
    uint8_t want_minor;
  };
  // The known BIOS misreports read as dmidecode reads them.
  const Case kCases[] = {{2, 4, 4}, {2, 0x1F, 3}, {2, 0x21, 3}, {2, 0x33, 6}, {3, 0, 0}, {3, 7, 7}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    SmbiosLoadResult r;
    SmbiosTable t = LoadBytes(Raw(c.major, c.minor, SmallTable()), &r);
    ASSERT_TRUE(r.ok) << r.error;
    uint8_t major = 0, minor = 0;
    EXPECT_TRUE(t.version(&major, &minor));
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.want_minor);
    EXPECT_EQ(t.count(), 3u);
    // A RawSMBIOSData header carries no table address, so it reads as 0.
    EXPECT_EQ(t.table_address(), 0u);
    // The save's entry point gives the same version back.
    SmbiosTable again = Reload(Dump(t));
    ExpectSameTable(t, again);
  }
}

TEST(SmbiosRawData, EntryPointsMadeForTheSave) {
  const Bytes table = SmallTable();
  // 2.x: "_SM_" with the count, the largest structure, DmiRevision as the
  // BCD revision.
  SmbiosTable two = LoadBytes(Raw(2, 8, table, 0x28));
  std::string image = Dump(two);
  ASSERT_EQ(image.size(), 0x20 + table.size());
  const uint8_t* ep = reinterpret_cast<const uint8_t*>(image.data());
  EXPECT_EQ(std::memcmp(ep, "_SM_", 4), 0);
  EXPECT_EQ(ep[0x05], 0x1F);
  EXPECT_EQ(ep[0x06], 2);
  EXPECT_EQ(ep[0x07], 8);
  EXPECT_EQ(ep[0x08] | (ep[0x09] << 8), 0x28 + 12);  // the processor: "CPU1\0Intel\0\0"
  EXPECT_EQ(std::memcmp(ep + 0x10, "_DMI_", 5), 0);
  // The cast keeps both sides signed, as the two bytes combine to an int.
  EXPECT_EQ(ep[0x16] | (ep[0x17] << 8), static_cast<int>(table.size()));
  EXPECT_EQ(Le32(ep + 0x18), 0x20u);
  EXPECT_EQ(ep[0x1C] | (ep[0x1D] << 8), 3);
  EXPECT_EQ(ep[0x1E], 0x28);
  // The 2.x entry point is 0x1F bytes long; this one byte fills the gap up to the table at 0x20.
  EXPECT_EQ(ep[0x1F], 0);
  EXPECT_EQ(Bytes(image.begin() + 0x20, image.end()), table);
  SmbiosTable two_again = Reload(image);
  EXPECT_EQ(two_again.kind(), SmbiosEntryKind::kSmbios2);
  ExpectSameTable(two, two_again);

  // 3.x: "_SM3_" naming the bytes there are.
  SmbiosTable three = LoadBytes(Raw(3, 4, table));
  image = Dump(three);
  ASSERT_EQ(image.size(), 0x20 + table.size());
  // Assigning to image may have moved its storage, so the pointer taken from the first save can no
  // longer be used.
  ep = reinterpret_cast<const uint8_t*>(image.data());
  EXPECT_EQ(std::memcmp(ep, "_SM3_", 5), 0);
  EXPECT_EQ(ep[0x06], 0x18);
  EXPECT_EQ(ep[0x07], 3);
  EXPECT_EQ(ep[0x08], 4);
  EXPECT_EQ(ep[0x0A], 1);
  EXPECT_EQ(Le32(ep + 0x0C), table.size());
  EXPECT_EQ(Le32(ep + 0x10), 0x20u);
  // The 3.x table address has 64 bits, and this is its upper half.
  EXPECT_EQ(Le32(ep + 0x14), 0u);
  // The entry point ends at 0x18, and the eight bytes up to the table must be zero.
  for (size_t i = 0x18; i < 0x20; ++i) EXPECT_EQ(ep[i], 0) << i;
  SmbiosTable three_again = Reload(image);
  EXPECT_EQ(three_again.kind(), SmbiosEntryKind::kSmbios3);
  ExpectSameTable(three, three_again);
}

TEST(SmbiosRawData, LargeTwoTableGetsAThreeEntryPoint) {
  // More than a 2.x entry point's 16-bit length can name.
  std::vector<Bytes> parts;
  // Each structure takes 9 formatted bytes, 91 for the text with its NUL and one closing NUL, 101
  // together. 700 of them and the 6-byte end make 70706, above 65535. The loop variable gives
  // every structure its own handle.
  for (uint16_t h = 0; h < 700; ++h) parts.push_back(Struct(8, h, 0x05, {std::string(90, 'p')}));
  parts.push_back(Struct(127, 0xFEFF, 0));
  const Bytes table = Cat(parts);
  ASSERT_GT(table.size(), 0xFFFFu);
  SmbiosTable t = LoadBytes(Raw(2, 0x1F, table));
  ASSERT_EQ(t.count(), 701u);
  const std::string image = Dump(t);
  EXPECT_EQ(image.compare(0, 5, "_SM3_"), 0);
  SmbiosTable again = Reload(image);
  EXPECT_EQ(again.kind(), SmbiosEntryKind::kSmbios3);
  ExpectSameTable(t, again);  // 2.3, the corrected version
}

TEST(SmbiosRawData, DamagedTableWarnsAndItsSaveWarnsTheSame) {
  // Type 4, length 8, handle 0x0400, then a string set with a single NUL before "X" and no double
  // NUL up to the end.
  Bytes unterminated = {4, 8, 0, 4, 1, 0, 0, 0, 'C', 'P', 'U', 0, 'X'};
  const Bytes good = Struct(1, 0x0100, 4, {"A"});
  // One round for each kind of entry point the save can make.
  for (uint8_t major : {2, 3}) {
    SCOPED_TRACE(major);
    SmbiosLoadResult r;
    SmbiosTable t = LoadBytes(Raw(major, 1, Cat({good, unterminated})), &r);
    ASSERT_TRUE(r.ok) << r.error;
    // The sound structure takes 11 bytes, so the damaged one starts at 0xB; its 13 bytes bring the
    // end to 0x18.
    EXPECT_EQ(t.warnings(), std::vector<std::string>{
                                "SMBIOS structure at table offset 0xB (type 4, handle 0x0400) has no double NUL ending "
                                "its strings before the table's end at 0x18; it and what follows are dropped"});
    EXPECT_EQ(t.count(), 1u);
    EXPECT_EQ(Served(t), good);
    // The reload can give the same warning, offsets included, only if the save holds all 24 bytes
    // and not just the structure that was kept.
    ExpectSameTable(t, Reload(Dump(t)));
  }
}

TEST(SmbiosRawData, EmptyTable) {
  SmbiosLoadResult r;
  SmbiosTable t = LoadBytes(Raw(3, 0, {}), &r);
  ASSERT_TRUE(r.ok) << r.error;
  // A table with no structures is still present, unlike one whose load was refused.
  EXPECT_TRUE(t.present());
  EXPECT_EQ(t.count(), 0u);
  const std::string image = Dump(t);
  EXPECT_EQ(image.size(), 0x20u);
  SmbiosTable again = Reload(image);
  EXPECT_TRUE(again.present());
  ExpectSameTable(t, again);
}

// ---------------------------------------------------------------------------
// Saves of tables read with an entry point.

Bytes Entry2(uint32_t address, uint16_t size, uint16_t count) {
  Bytes ep(0x1F, 0);
  std::memcpy(&ep[0], "_SM_", 4);
  ep[0x05] = 0x1F;
  ep[0x06] = 2;
  ep[0x07] = 4;
  std::memcpy(&ep[0x10], "_DMI_", 5);
  ep[0x16] = static_cast<uint8_t>(size);
  ep[0x17] = static_cast<uint8_t>(size >> 8);
  for (int i = 0; i < 4; ++i) ep[0x18 + i] = static_cast<uint8_t>(address >> (8 * i));
  ep[0x1C] = static_cast<uint8_t>(count);
  ep[0x1D] = static_cast<uint8_t>(count >> 8);
  // The order matters. The inner checksum covers 0x10 to 0x1E and the outer one all 0x1F bytes,
  // the inner checksum among them, so the inner one has to be final first. Each is the value that
  // brings its range's sum to 0 modulo 256.
  uint8_t sum = 0;
  for (size_t i = 0x10; i < 0x1F; ++i) sum = static_cast<uint8_t>(sum + ep[i]);
  ep[0x15] = static_cast<uint8_t>(-sum);
  sum = 0;
  for (size_t i = 0; i < 0x1F; ++i) sum = static_cast<uint8_t>(sum + ep[i]);
  ep[0x04] = static_cast<uint8_t>(-sum);
  return ep;
}

TEST(SmbiosSave, TableElsewhereInTheFileMovesTo0x20) {
  const Bytes table = SmallTable();
  Bytes image = Entry2(0x40, static_cast<uint16_t>(table.size()), 3);
  // Filler between entry point and table that is not zero, so that any of it carried into the save
  // would show.
  image.resize(0x40, 0xEE);
  image.insert(image.end(), table.begin(), table.end());
  image.insert(image.end(), 16, 0xCC);  // past the announced size: not the table's
  SmbiosTable t = LoadBytes(image);
  ASSERT_EQ(t.table_offset(), 0x40u);
  const std::string saved = Dump(t);
  ASSERT_EQ(saved.size(), 0x20 + table.size());
  EXPECT_EQ(Bytes(saved.begin() + 0x20, saved.end()), table);
  // In the image read this byte was 0xEE; the save must write zero there and not copy it.
  for (size_t i = 0x1F; i < 0x20; ++i) EXPECT_EQ(saved[i], 0);
  SmbiosTable again = Reload(saved);
  EXPECT_EQ(again.table_offset(), 0x20u);
  ExpectSameTable(t, again);
}

TEST(SmbiosSave, CutTableKeepsWhatItAnnouncesSoThatAReloadWarnsTheSame) {
  const Bytes table = SmallTable();
  // Announces 121 bytes where 81 follow, and a count of 0. The save has to repeat both numbers,
  // since the file is expected back byte for byte.
  Bytes image = Entry2(0x20, static_cast<uint16_t>(table.size() + 40), 0);
  image.resize(0x20, 0);
  image.insert(image.end(), table.begin(), table.end());
  SmbiosTable t = LoadBytes(image);
  ASSERT_EQ(t.warnings().size(), 1u);
  const std::string saved = Dump(t);
  EXPECT_EQ(Bytes(saved.begin(), saved.end()), image);
  ExpectSameTable(t, Reload(saved));
}

TEST(SmbiosSave, Errors) {
  SmbiosTable none;
  std::string error;
  const std::string path = TempPath("none.bin");
  EXPECT_FALSE(none.SaveDumpBin(path, &error));
  EXPECT_EQ(error, path + ": no SMBIOS table was read");
  struct stat st {};
  // The refusal must come before the file is created, so no empty file may be left behind.
  EXPECT_NE(::stat(path.c_str(), &st), 0);

  SmbiosTable t = LoadBytes(Raw(3, 0, SmallTable()));
  const std::string missing = TempPath("no-such-folder") + "/table.bin";
  EXPECT_FALSE(t.SaveDumpBin(missing, &error));
  // Only the beginning is checked, the path and a colon; what follows gives the reason and is left
  // open.
  EXPECT_EQ(error.rfind(missing + ": ", 0), 0u) << error;
}

TEST(SmbiosSave, ReplacesAnExistingFile) {
  const std::string path = TempPath("replaced.bin");
  // Far longer than the 113 bytes saved over it, so a file overwritten without being cut would
  // fail the size check.
  WriteBytes(path, Bytes(5000, 'x'));
  SmbiosTable t = LoadBytes(Raw(2, 4, SmallTable()));
  std::string error;
  ASSERT_TRUE(t.SaveDumpBin(path, &error)) << error;
  const Bytes saved = ReadBytes(path);
  EXPECT_EQ(saved.size(), 0x20 + SmallTable().size());
  SmbiosTable again;
  ASSERT_TRUE(again.Load(path).ok);
  ExpectSameTable(t, again);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace qelv::host
